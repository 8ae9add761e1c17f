#!/usr/bin/python3
"""Names the groups of tests whose tests all skipped in a run, and why.

    skipped_groups.py TESTS.json RESULTS.xml

TESTS.json is what `ctest --show-only=json-v1` printed for the run (the
tests and their labels), RESULTS.xml what `ctest --output-junit` wrote. For
each label whose every test was skipped, prints one line: the label and the
reason the first of its tests gave (its "skipped: ..." line, or the message
of a GoogleTest skip). A run where a whole group skipped still passes; these
lines keep it from being mistaken for one that ran the group.
"""

import json
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.startswith("skipped: "):
            return line[len("skipped: "):]
        # GoogleTest: "file:line: Skipped", then the message.
        if line.endswith(": Skipped") and number + 1 < len(lines):
            return lines[number + 1]
    return "no reason given"


def main():
    if len(sys.argv) != 3 or sys.argv[1].startswith("-"):
        print("usage: tools/skipped_groups.py TESTS.json RESULTS.xml", file=sys.stderr)
        sys.exit(2)
    with open(sys.argv[1], encoding="utf-8") as listing:
        tests = json.load(listing)["tests"]
    results = {}
    for case in ElementTree.parse(sys.argv[2]).getroot().iter("testcase"):
        skipped = case.find("skipped") is not None
        results[case.get("name")] = (skipped, case.findtext("system-out") or "")
    groups = {}
    for test in tests:
        if test["name"] not in results:
            continue
        for prop in test.get("properties", []):
            if prop["name"] == "LABELS":
                for label in prop["value"]:
                    groups.setdefault(label, []).append(results[test["name"]])
    for label, cases in sorted(groups.items()):
        if all(skipped for skipped, _ in cases):
            print(f"all {len(cases)} tests labelled {label} skipped: {reason(cases[0][1])}")


if __name__ == "__main__":
    main()
