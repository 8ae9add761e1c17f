#!/usr/bin/env python3
"""The page's sizes that the port's README gives against the page built,
where the page was built by the Emscripten release the README names (a
page of another release says nothing of them).

    size_claim.py README PAGE_FOLDER
"""

import gzip
import os
import re
import subprocess
import sys


def main():
    if len(sys.argv) != 3 or any(argument.startswith("-") for argument in sys.argv[1:]):
        print("usage: ports/web/tests/size_claim.py README PAGE_FOLDER", file=sys.stderr)
        sys.exit(2)
    readme, folder = sys.argv[1:]
    with open(readme, encoding="utf-8") as text:
        said = re.search(r"about (\d+) KB, (\d+) KB gzipped \(`gzip -9`\), as Emscripten ([\d.]+)",
                         " ".join(text.read().split()))
    if not said:
        sys.exit(f"{readme}: does not give the page's size as \"about N KB, N KB gzipped (`gzip -9`), "
                 "as Emscripten V\"")
    version = subprocess.run(["emcc", "--version"], capture_output=True, text=True,
                             env=dict(os.environ, NODE_PATH="/usr/share/nodejs")).stdout
    if not re.search(r"\) %s \(" % re.escape(said.group(3)), version):
        print(f"skipped: the page was not built by Emscripten {said.group(3)}, whose sizes the README gives")
        sys.exit(77)
    with open(os.path.join(folder, "index.html"), "rb") as built:
        data = built.read()
    problems = []
    for what, figure, size in (("size", said.group(1), len(data)),
                               ("gzipped size", said.group(2), len(gzip.compress(data, 9)))):
        if abs(int(figure) * 1000 - size) > 0.05 * size:
            problems.append(f"{readme}: gives the page's {what} as about {figure} KB, the built page's is {size} bytes")
    if problems:
        sys.exit("\n".join(problems))
    print(f"the page is {len(data)} bytes, {len(gzip.compress(data, 9))} gzipped, as the README says")


if __name__ == "__main__":
    main()
