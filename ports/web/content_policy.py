#!/usr/bin/python3
"""Writes the web page's Content-Security-Policy into the page itself.

    content_policy.py PAGE.html

The page is one file: its scripts and its style are inline, and the
WebAssembly is inside a script. The policy allows exactly those, by the
SHA-256 of each, and WebAssembly compiled from the page's own bytes
('wasm-unsafe-eval', which allows no JavaScript eval); images only from
data: addresses (the icon) and the page's own address (where Firefox still
looks for /favicon.ico when a page comes back from its back/forward cache);
connections only to the page's own address; nothing else: no other script,
style, frame, font, base or form. The page carries the policy in a meta tag
whose content is SQUARE_CONTENT_SECURITY_POLICY until this replaces it; the
hashes change with every build, so the build writes them.
"""

import base64
import hashlib
import re
import sys

PLACEHOLDER = "SQUARE_CONTENT_SECURITY_POLICY"


def hashes(html, tag):
    sources = []
    for attributes, body in re.findall(rf"<{tag}(\s[^>]*)?>(.*?)</{tag}>", html, re.S):
        if tag == "script" and re.search(r"\ssrc\s*=", attributes or ""):
            raise SystemExit(f"ports/web/content_policy.py: the page loads a script from elsewhere: <script{attributes}>")
        # The browser hashes the text as its HTML parser reads it: line
        # breaks as LF, and NUL (in WebAssembly that Emscripten embeds as
        # bytes rather than base64) as U+FFFD.
        text = body.replace("\r\n", "\n").replace("\r", "\n").replace("\0", "\ufffd")
        digest = hashlib.sha256(text.encode("utf-8")).digest()
        sources.append("'sha256-" + base64.b64encode(digest).decode("ascii") + "'")
    return sources


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        print("usage: ports/web/content_policy.py PAGE.html", file=sys.stderr)
        sys.exit(2)
    path = sys.argv[1]
    with open(path, encoding="utf-8", newline="") as page:
        html = page.read()
    if html.count(PLACEHOLDER) != 1:
        raise SystemExit(f"ports/web/content_policy.py: {path} has no single {PLACEHOLDER} to replace")
    policy = "; ".join([
        "default-src 'none'",
        "script-src " + " ".join(hashes(html, "script") + ["'wasm-unsafe-eval'"]),
        "style-src " + " ".join(hashes(html, "style")),
        "img-src data: 'self'",
        # The page fetches nothing; auditors (Lighthouse) fetch its
        # /robots.txt from inside it, which 'none' would hide from them.
        "connect-src 'self'",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    with open(path, "w", encoding="utf-8", newline="") as page:
        page.write(html.replace(PLACEHOLDER, policy))


if __name__ == "__main__":
    main()
