#!/usr/bin/python3
"""Serves the web page's folder on 127.0.0.1 for scripts/run --web.

    serve_page.py FOLDER

Refuses a FOLDER that does not exist or holds no index.html, so that a
failed build never serves whatever folder it was started from. Binds a free
port of 127.0.0.1 only (the page is for this machine's browser), then prints
the page's address, so that whoever reads the address can connect
at once; serves until interrupted (Ctrl-C), logging each request on stderr.
"""

import functools
import http.server
import os
import sys


def main():
    if len(sys.argv) != 2 or not sys.argv[1] or sys.argv[1].startswith("-"):
        print("usage: ports/web/serve_page.py FOLDER", file=sys.stderr)
        sys.exit(2)
    folder = sys.argv[1]
    if not os.path.isfile(os.path.join(folder, "index.html")):
        sys.exit("ports/web/serve_page.py: %r holds no index.html: nothing to serve" % folder)
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print("http://127.0.0.1:%d/" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
