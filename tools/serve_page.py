"""Serves the web page's folder on 127.0.0.1 for scripts/run --web.

    serve_page.py FOLDER

Binds a free port of 127.0.0.1 only (the page is for this machine's browser),
then prints the page's address, so that whoever reads the address can connect
at once; serves until interrupted (Ctrl-C), logging each request on stderr.
"""

import functools
import http.server
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: serve_page.py FOLDER")
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
