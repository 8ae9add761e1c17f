#!/usr/bin/env python3
"""The values that tests/make_it_yours.sh puts in the page's commands in place
of the page's own examples, drawn from a seed, so that a failure can be
repeated: a title with characters beyond Latin-1 and a quote, a window size,
a background, a second picture whose name sorts before the first's, a key
that ends the program, and the port to drop, one of those in ports/ of the
folder it runs in (none where none is left); seed 0 keeps the page's examples. Prints them as shell
assignments; given the folder of the page's commands, one file a block, each
headed by its section's name, it also puts them in place of the examples
there, each of which must stand in its section. --size WxH takes that size
instead of the drawn one, to repeat a failure at a size of one's choosing.

    make_it_yours_values.py SEED [--size WxH] [STEPS_DIR]
"""

import json
import os
import random
import re
import shlex
import sys

arguments = sys.argv[1:]
size = None
if len(arguments) >= 3 and arguments[1] == "--size" and re.fullmatch(r"[1-9]\d*x[1-9]\d*", arguments[2]):
    size = tuple(int(side) for side in arguments[2].split("x"))
    del arguments[1:3]
if len(arguments) not in (1, 2) or not arguments[0].isdigit():
    print("usage: tests/make_it_yours_values.py SEED [--size WxH] [STEPS_DIR]", file=sys.stderr)
    sys.exit(2)
seed = int(arguments[0])
steps = arguments[1] if len(arguments) == 2 else None
draw = random.Random(seed)

# The page's own examples.
examples = {
    "title": 'My "game" \u2014 mine',
    "title_literal": 'My \\"game\\" \\xE2\\x80\\x94 mine',
    "width": "800",
    "height": "600",
    "background_c": "0.2f, 0.2f, 0.2f",
    "background_log": "0.2, 0.2, 0.2",
    "ending_key": "Escape",
    "ending_sdl": "SDLK_ESCAPE",
    "picture": "mirrored",
    "port": "web",
}

words = ["Mon", "jeu", "Ελλάδα", "Привет", "日本語", "ça", "Zoë", "œuvre", "café", "Ωmega",
         "naïve", "⭐", "3D", "A1", "b4", "ε"]
picked = draw.sample(words, 3)
if not any(ord(ch) > 0xFF for word in picked for ch in word):
    picked[0] = draw.choice(["Ελλάδα", "Привет", "日本語", "œuvre", "Ωmega", "⭐"])
picked.insert(draw.randrange(len(picked) + 1), '"' + draw.choice(["quoted", "ein", "x"]) + '"')
title = " ".join(picked)


def c_literal(text):
    """The title as the inside of a C string literal, as the page asks:
    UTF-8 bytes beyond ASCII as \\x escapes, a literal ended and another begun
    where a hex digit follows one."""
    out = ""
    after_escape = False
    for ch in text:
        if ord(ch) > 0x7F:
            out += "".join("\\x%02X" % byte for byte in ch.encode("utf-8"))
            after_escape = True
            continue
        if after_escape and ch in "0123456789abcdefABCDEF":
            out += '" "'
        out += {'"': '\\"', "\\": "\\\\"}.get(ch, ch)
        after_escape = False
    return out


def json_text(text):
    """The title as the inside of a JSON string, as description.json holds it."""
    return json.dumps(text, ensure_ascii=False)[1:-1]


# Any size from 320 x 200 to 960 x 680, landscape or portrait (200 x 320 and
# up), never the program's own 640 x 480, which its size section must change:
# 960 x 680 and its frame fit the smallest screen of the tests, 1024 x 768,
# below a shell's panel.
if draw.random() < 0.5:
    width = draw.randrange(320, 961)
    height = draw.randrange(200, min(width, 681))
else:
    height = draw.randrange(320, 681)
    width = draw.randrange(200, height)
if (width, height) == (640, 480):
    width += 1
if size:
    width, height = size
channels = [draw.choice([0.1, 0.15, 0.25, 0.3, 0.35, 0.45, 0.5, 0.55]) for _ in range(3)]
ending = draw.choice([("Escape", "SDLK_ESCAPE"), ("q", "SDLK_q")])
picture = draw.choice(["alternate", "b-side", "flipped", "mirror-image", "reversed"])
ports = sorted(name for name in os.listdir("ports") if os.path.isdir(os.path.join("ports", name))) \
    if os.path.isdir("ports") else []
port = draw.choice(ports) if ports else ""
if not seed:
    port = examples["port"] if examples["port"] in ports else port

values = {
    "title": title,
    "title_literal": c_literal(title),
    "width": str(width),
    "height": str(height),
    # As the program writes them, and as the call log writes them (%g).
    "background_c": ", ".join("%gf" % channel for channel in channels),
    "background_log": ", ".join("%g" % channel for channel in channels),
    "ending_key": ending[0],
    "ending_sdl": ending[1],
    "picture": picture,
} if seed else dict(examples)
values["port"] = port

if steps:
    # Where each example stands in the page's commands: the section, the text
    # there, and this run's text in its place.
    def sed(text):
        return text.replace("\\", "\\\\").replace("/", "\\/").replace("&", "\\&")

    def both(name, form="%s"):
        return (form % examples[name], form % values[name])

    changes = {
        "The title": [(sed(examples["title_literal"]), sed(values["title_literal"])),
                      (sed(json_text(examples["title"])), sed(json_text(values["title"]))),
                      ("the em dash is the three bytes 0xE2 0x80 0x94", "non-ASCII bytes as escapes")],
        "A background colour": [both("background_c"), both("background_log")],
        "Another size": [both("width", "= %s;"), both("height", "= %s;"),
                         ("(%s, %s, 32" % (examples["width"], examples["height"]),
                          "(%s, %s, 32" % (values["width"], values["height"]))],
        "A key that ends it": [both("ending_sdl"), both("ending_key", '"%s": ')],
        "A key that changes the picture": [both("picture", '"%s"')],
        "Drop a port": [both("port", "ports/%s"), both("port", "ports\\/%s\\/README")],
    }
    found = set()
    for name in sorted(os.listdir(steps)):
        path = os.path.join(steps, name)
        with open(path, encoding="utf-8") as step:
            text = step.read()
        section = text.splitlines()[0][2:]
        for example, value in changes.get(section, []):
            if example in text:
                found.add((section, example))
                text = text.replace(example, value)
        with open(path, "w", encoding="utf-8") as step:
            step.write(text)
    for section, pairs in changes.items():
        for example, _ in pairs:
            if (section, example) not in found:
                sys.exit(f'tests/make_it_yours_values.py: the example {example} is no longer in "{section}" '
                         "of docs/make-it-yours.md")

for name, value in values.items():
    print(f"{name}={shlex.quote(value)}")
