#!/usr/bin/python3
"""Holds the docs to what the code says, wherever a script can read both.

    tests/docs_claims.py SOURCE_DIR BUILD_DIR

Each check names the doc and the code that disagree: the CMake options and
presets (docs/install.md, and each port's in its README), the test labels and
the tests the docs cite (docs/testing.md, each port's README and every page),
the folder map (HACKING.md) and the ports' rows (the README), the files
`cmake --install` puts in place (docs/install.md), the exit statuses (the
README, the manual page), the patch series (patches/README.md), the static
checks (the option's help text), the build packages (docs/install.md) and what
each cached build is keyed on.
"""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile


def read(root, name):
    with open(os.path.join(root, name), encoding="utf-8") as text:
        return text.read()


def ports(root):
    """The ports, the folders of ports/, by name."""
    folder = os.path.join(root, "ports")
    if not os.path.isdir(folder):
        return []
    return sorted(name for name in os.listdir(folder) if os.path.isdir(os.path.join(folder, name)))


def port_list(root, port, name):
    """A port's list file (its labels, its packages), but for comments and blanks."""
    path = os.path.join("ports", port, name)
    if not os.path.exists(os.path.join(root, path)):
        return []
    return [line.strip() for line in read(root, path).splitlines() if line.strip() and not line.startswith("#")]


def pages(root):
    """Every page of the docs: the README, docs/ and each port's README."""
    return ["README.md"] + sorted(glob.glob("docs/*.md", root_dir=root)) + \
        [f"ports/{port}/README.md" for port in ports(root) if os.path.exists(os.path.join(root, "ports", port, "README.md"))]


def check_options(root, problems):
    install = read(root, "docs/install.md")
    cmake = read(root, "CMakeLists.txt") + read(root, "tests/CMakeLists.txt")
    options = set(re.findall(r"^\s*option\((\w+)", cmake, re.M))
    options |= set(re.findall(r'^\s*set\((SQUARE_\w+) "[^"]*" CACHE (?:PATH|FILEPATH|STRING)', cmake, re.M))
    documented = set(re.findall(r"`-D(\w+)=", install))
    for name in sorted(options - documented):
        problems.append(f"docs/install.md: the CMake option {name} is not in the options table")
    for name in sorted(documented - options):
        problems.append(f"docs/install.md: -D{name} is in the options table, but no CMakeLists.txt has it")
    for port in ports(root):
        if not os.path.exists(os.path.join(root, "ports", port, "port.cmake")):
            continue
        own = set(re.findall(r'^\s*set\((SQUARE_\w+) "[^"]*" CACHE (?:PATH|FILEPATH)',
                             read(root, f"ports/{port}/port.cmake"), re.M))
        readme = read(root, f"ports/{port}/README.md")
        for name in sorted(own):
            if f"`-D{name}=" not in readme:
                problems.append(f"ports/{port}/README.md: the port's CMake option {name} is not named as -D{name}=…")
    # The static checks, as the option's help text and the table name them.
    checks = re.findall(r"add_test\(NAME static:([\w-]+)", read(root, "tests/CMakeLists.txt"))
    help_text = re.search(r'option\(SQUARE_STATIC_CHECKS "([^"]*)"', cmake).group(1)
    row = re.search(r"^\| `-DSQUARE_STATIC_CHECKS=ON` \|(.*)$", install, re.M).group(1)
    for check in checks:
        if check not in help_text:
            problems.append(f"CMakeLists.txt: the help text of SQUARE_STATIC_CHECKS leaves out {check}")
        if check not in row:
            problems.append(f"docs/install.md: the SQUARE_STATIC_CHECKS row leaves out {check}")


def check_presets(root, problems):
    install = read(root, "docs/install.md")
    presets = [preset["name"] for preset in json.loads(read(root, "CMakePresets.json"))["configurePresets"]]
    for preset in presets:
        if f"`cmake --preset {preset}`" not in install:
            problems.append(f"docs/install.md: the preset {preset} is not in the presets table")
    for preset in re.findall(r"`cmake --preset ([\w-]+)`", install):
        if preset not in presets:
            problems.append(f"docs/install.md: names the preset {preset}, which CMakePresets.json has not")


def label_lists(root):
    """The labels scripts/test runs, from its lists."""
    script = read(root, "scripts/test")
    labels = set()
    for name in ("every_build", "runtimes", "ci_only", "clang_only", "quick_labels"):
        found = re.search(r"^%s=\(([^)]*)\)" % name, script, re.M)
        labels |= set(found.group(1).split())
    # And the desktops, which scripts/test reads from their table.
    with open(os.path.join(root, "harness/desktops/desktops.json"), encoding="utf-8") as table:
        labels |= set(json.load(table)["desktops"])
    return labels


def check_labels(root, build, problems):
    listed = label_lists(root)
    testing = read(root, "docs/testing.md")
    for label in sorted(listed):
        if f"`{label}`" not in testing:
            problems.append(f"docs/testing.md: the label {label} of scripts/test is not described")
    # Each port's, in its README.
    for port in ports(root):
        for label in port_list(root, port, "labels"):
            if f"`{label}`" not in read(root, f"ports/{port}/README.md"):
                problems.append(f"ports/{port}/README.md: the port's label {label} is not described")
            listed.add(label)
    # And the other way: the labels the page lists, in the sentence that says
    # how -L picks them.
    sentence = re.search(r"`-L` picks a part by label:(.*?)\(a regular", testing, re.S)
    if not sentence:
        problems.append("docs/testing.md: no sentence lists the labels -L picks")
    else:
        for label in re.findall(r"`([\w-]+)`", sentence.group(1)):
            if label not in listed:
                problems.append(f"docs/testing.md: lists the label {label}, which scripts/test has not")
    out = subprocess.run(["ctest", "--print-labels"], cwd=build, capture_output=True, text=True, check=True)
    for label in re.findall(r"^\s+(\S+)$", out.stdout, re.M):
        if label not in listed:
            problems.append(f"scripts/test: the label {label} of {build} is in none of its lists")


def check_desktops(root, problems):
    """docs/desktops.md's table against harness/desktops/desktops.json, row by row."""
    with open(os.path.join(root, "harness/desktops/desktops.json"), encoding="utf-8") as table:
        rows = json.load(table)["desktops"]
    page = read(root, "docs/desktops.md")
    shown = {}
    for line in page.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) == 9 and re.fullmatch(r"`[\w-]+`", cells[1]):
            shown[cells[1].strip("`")] = cells[2:]
    for name, row in rows.items():
        if row["display"] == "wayland" or row["scale"] != 1:
            continue
        if row["runtimes"] != "all":
            problems.append(
                f"docs/desktops.md: every desktop with an X server at scale 1 runs on every runtime, and {name} runs on the default one")
        if name not in shown:
            problems.append(f"docs/desktops.md: the table has no row for the desktop {name}")
            continue
        close, move, maximise, fullscreen, resize, tile, covered = shown[name]
        said = {
            "close": close.startswith("taken"),
            "move": move.startswith("taken"),
            "maximise": "grants" if maximise.startswith("granted") else "keeps",
            "fullscreen": "grants" if fullscreen.startswith("granted") else "keeps",
            "resize": "grants" if resize.startswith("granted") else "keeps",
            "tile": "grants" if tile.startswith("granted") else "none",
            "composited": covered.startswith("composited"),
        }
        for field, value in said.items():
            if row[field] != value:
                problems.append(
                    f"docs/desktops.md: {name}'s {field} is {value}, harness/desktops/desktops.json says {row[field]}")
    for name in shown:
        if name not in rows:
            problems.append(f"docs/desktops.md: the table has {name}, which harness/desktops/desktops.json has not")
    slow = re.search(r"`slow_start` \((\d+) of the (\d+)\)", page)
    counted = (str(sum(row["slow_start"] for row in rows.values())), str(len(rows)))
    if not slow or slow.groups() != counted:
        problems.append("docs/desktops.md: the rows with slow_start are " + " of the ".join(counted) +
                        ", and the page says " + (" of the ".join(slow.groups()) if slow else "nothing"))


def code_spans(text):
    """The code spans of a Markdown text, a span wrapped over lines read as
    one line (as Markdown reads it); fenced blocks left out."""
    text = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)
    return [re.sub(r"\s*\n\s*", " ", span) for span in re.findall(r"`([^`]+)`", text)]


def check_cited_tests(root, problems):
    # The suites, and the ones their kit holds for several of them.
    names = glob.glob("tests/**/*.cpp", root_dir=root, recursive=True) + \
        glob.glob("harness/gtest/*.h", root_dir=root) + \
        glob.glob("ports/*/tests/*.cpp", root_dir=root)
    sources = "".join(read(root, name) for name in names)
    defined = {f"{suite}.{name}" for suite, name in
               re.findall(r"^TEST(?:_P|_F)?\((\w+), (\w+)\)", sources, re.M)}
    for page in pages(root):
        for quoted in code_spans(read(root, page)):
            # A test as the docs cite it: Suite.Name, perhaps with its
            # parameter's suite before it and a group's prefix, perhaps with
            # its parameter after it, and perhaps a pattern (`*`, `.*` or
            # `…`, for the name or for `.Name` whole), which must match at
            # least one. What a span wrapped over lines has after a space is
            # the parameter's, or no part of a name.
            head = quoted.split(" ", 1)[0]
            found = re.fullmatch(r"(?:[\w-]+:)*(?:\w+/)?([A-Z]\w*(?:\*|…)?)\.((?:[A-Z]|\*|…)[^/]*)(?:/.*)?",
                                 head)
            elided = re.fullmatch(r"(?:[\w-]+:)*(?:\w+/)?([A-Z]\w*)…(?:/.*)?", head)
            if found:
                cited = f"{found.group(1)}.{found.group(2)}"
            elif elided:
                cited = f"{elided.group(1)}…"
            else:
                continue
            wildcard = re.escape(cited).replace(r"\.\*", ".*").replace(r"\*", ".*").replace("…", ".*")
            if not any(re.fullmatch(wildcard, test) for test in defined):
                problems.append(f"{page}: cites the test {quoted}, which no suite defines")


def program_messages(root):
    """The program's messages: each fprintf(stderr, ...) format of
    src/main.cpp, its adjacent literals joined, without its newline."""
    source = read(root, "src/main.cpp")
    messages = []
    for call in re.findall(r"std::fprintf\(stderr,\s*((?:\"(?:[^\"\\]|\\.)*\"\s*)+)", source):
        literal = "".join(re.findall(r"\"((?:[^\"\\]|\\.)*)\"", call))
        messages.append(literal.replace('\\"', '"').replace("\\n", ""))
    return messages


def check_messages(root, problems):
    """Each message in docs/errors.md's table is one the program prints, its
    variable parts (%s) written as …, and each the program prints is in the
    table; each message the pages quote whole is one of them."""
    messages = program_messages(root)
    if not messages:
        problems.append("src/main.cpp: no fprintf(stderr, ...) message found")
        return
    errors = read(root, "docs/errors.md")
    table = errors.split("## Error messages", 1)[1].split("\n## ", 1)[0]
    listed = re.findall(r"^\| `([^`]+)` \|", table, re.M)
    documented = {message.replace("%s", "…") for message in messages}
    for message in sorted(set(listed) - documented):
        problems.append(f"docs/errors.md: the message {message} is not one that src/main.cpp prints")
    for message in sorted(documented - set(listed)):
        problems.append(f"docs/errors.md: the table leaves out the message {message}")
    patterns = [re.escape(message).replace("%s", ".*") for message in messages]
    starts = tuple(sorted({message.split(":")[0] + ":" for message in messages}))
    for page in ("docs/errors.md", "docs/troubleshooting.md", "README.md"):
        text = read(root, page)
        quoted = code_spans(text) + [line.strip() for line in re.findall(r"^    (\S.*)$", text, re.M)]
        for line in quoted:
            if line.startswith(starts) and "…" not in line and \
                    not any(re.fullmatch(pattern, line) for pattern in patterns):
                problems.append(f"{page}: quotes the message {line}, which src/main.cpp does not print")


def check_cited_ctest_names(root, build, problems):
    """CTest's own names (install:layout, fresh:package) as the pages cite
    them: each must be one that a CMakeLists.txt adds, and one of this build's
    wherever this build has tests of every add_test that could make it."""
    cmake = read(root, "tests/CMakeLists.txt") + read(root, "bench/CMakeLists.txt") + \
        "".join(read(root, name) for name in glob.glob("ports/*/port.cmake", root_dir=root)) + \
        "".join(read(root, name) for name in glob.glob("ports/*/runtimes.cmake", root_dir=root))
    word = r"[a-z0-9]+(?:-[a-z0-9]+)*"
    # A variable that a foreach gives literal values takes only those.
    values = {}
    for variable, items in re.findall(r"foreach\((\w+) ([^)$]*)\)", cmake):
        values.setdefault(variable, set()).update(items.split())

    def pattern(name):
        pieces = re.split(r"\$\{(\w+)\}", name)
        regex = ""
        for index, piece in enumerate(pieces):
            if index % 2 == 0:
                regex += re.escape(piece)
            elif piece in values:
                regex += "(?:%s)" % "|".join(re.escape(value) for value in sorted(values[piece]))
            else:
                regex += word
        return re.compile(regex)

    patterns = [pattern(name) for name in set(re.findall(r"add_test\(NAME (\S+)", cmake))]
    listing = subprocess.run(["ctest", "-N"], cwd=build, capture_output=True, text=True, check=True).stdout
    built = set(re.findall(r"^\s*Test\s+#\d+: (\S+)", listing, re.M))
    for page in pages(root):
        for quoted in sorted(set(re.findall(r"`([a-z0-9-]+(?::[a-z0-9-]+)+)`", read(root, page)))):
            makers = [each for each in patterns if each.fullmatch(quoted)]
            if not makers:
                problems.append(f"{page}: cites the test {quoted}, which no CMakeLists.txt adds")
            elif quoted not in built and all(any(each.fullmatch(name) for name in built) for each in makers):
                problems.append(f"{page}: cites the test {quoted}, which this build, {build}, has not")


def check_folder_map(root, problems):
    """HACKING.md's table has a row for every folder that git holds, and no
    other; its list of the files of tests/ names every one of them."""
    hacking = read(root, "HACKING.md")
    rows = set(re.findall(r"^\| `([^`]+)/` \|", hacking, re.M))
    tracked = subprocess.run(["git", "-C", root, "ls-files"], check=True, capture_output=True,
                             text=True).stdout.splitlines()
    folders = {os.path.dirname(name) for name in tracked} - {""}
    folders |= {os.path.dirname(folder) for folder in folders} - {""}
    # A port's folders are its own, which its README maps; ports/ is theirs,
    # whether or not one is left.
    folders = {folder for folder in folders if not re.match(r"ports/[^/]+(/|$)", folder)} | {"ports"}
    for folder in sorted(folders - rows):
        problems.append(f"HACKING.md: the folder map has no row for {folder}/")
    for folder in sorted(rows - folders):
        problems.append(f"HACKING.md: the folder map has a row for {folder}/, which git does not hold")
    listed = hacking.split("## The files of tests/", 1)[-1]
    for name in sorted(os.listdir(os.path.join(root, "tests"))):
        if name == "CMakeLists.txt" or os.path.isdir(os.path.join(root, "tests", name)):
            continue
        if f"`{name}`" not in listed:
            problems.append(f"HACKING.md: the files of tests/ leave out {name}")


def check_port_rows(root, problems):
    """The README's table has a row for each port, linking its README, and
    links no port that is not there."""
    readme = read(root, "README.md")
    linked = set(re.findall(r"^\|.*\]\(ports/([^/)]+)/README\.md\) \|$", readme, re.M))
    for port in sorted(set(ports(root)) - linked):
        problems.append(f"README.md: the table of where it runs has no row for ports/{port}/")
    for port in sorted(linked - set(ports(root))):
        problems.append(f"README.md: the table of where it runs links ports/{port}/, which is not there")


def check_installed_files(root, build, problems):
    install = read(root, "docs/install.md")
    section = install.split("From a build, with CMake", 1)[1].split("\n## ", 1)[0]
    # The docs name the program as it comes; a copy renamed installs its
    # files under its own name.
    name = re.search(r"^CMAKE_PROJECT_NAME:STATIC=(.*)$", read(build, "CMakeCache.txt"), re.M).group(1)
    documented = {
        re.sub(r"\bsquare\b", name, listed) for listed in re.findall(r"^- `([^`]+)`", section, re.M)
    }
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
        installed = {
            os.path.relpath(os.path.join(folder, name), prefix)
            for folder, _, names in os.walk(prefix)
            for name in names
        }
    for name in sorted(installed - documented):
        problems.append(f"docs/install.md: cmake --install puts {name} in place, and the list leaves it out")
    for name in sorted(documented - installed):
        problems.append(f"docs/install.md: lists {name}, which cmake --install does not put in place")


def check_statuses(root, problems):
    readme = read(root, "README.md")
    capture = read(root, "capture/capture_headless.cpp")
    # What each status means, as the code names it: the capture's own (the
    # last word of its name: picture, window), the usage status that
    # tests/script_usage.sh holds every command to (an argument), and the
    # program's 0 and 1. The words from a status of the capture's or the
    # usage's up to the next status or the sentence's end say what it is.
    capture_statuses = re.findall(r"constexpr int (\w+_status) = (\d+);", capture)
    meanings = {int(status): name[:-len("_status")].split("_")[-1] for name, status in capture_statuses}
    for name, status in capture_statuses:
        if f"status {status}" not in readme:
            problems.append(f"README.md: the capture's {name} ({status}) is not among scripts/run's statuses")
    usage = re.search(r"expect_usage (\d+) stderr", read(root, "tests/script_usage.sh"))
    if usage:
        meanings[int(usage.group(1))] = "argument"
    known = set(meanings) | {0, 1}
    pages = ["README.md"] + sorted(glob.glob("docs/*.md", root_dir=root))
    for page in pages:
        sentences = [sentence for paragraph in re.split(r"\n\s*\n", read(root, page))
                     for sentence in re.split(r"(?<=[.;])\s", re.sub(r"\s+", " ", paragraph))]
        for sentence in sentences:
            # Each status with the words after it, the first with those
            # before it as well.
            pieces = re.split(r"\bstatus(?:es)? (?=\d)", sentence)
            numbers = [int(re.match(r"\d+", piece).group(0)) for piece in pieces[1:]]
            clauses = [pieces[0] + piece if index == 0 else piece
                       for index, piece in enumerate(pieces[1:])]
            for status, clause in zip(numbers, clauses):
                if status not in known:
                    problems.append(f"{page}: gives status {status}, which nothing here exits with: "
                                    f"\"{sentence.strip()[:120]}\"")
                elif status in meanings and meanings[status] not in clause.lower():
                    problems.append(f"{page}: gives status {status} without its meaning "
                                    f"({meanings[status]}): \"{sentence.strip()[:120]}\"")
    program = set(re.findall(r"\breturn (\d+);", read(root, "src/main.cpp")))
    manual = re.search(r"^\.SH EXIT STATUS\n(?:.*\n)*?\.SH", read(root, "data/manual.1.in"), re.M)
    listed = set(re.findall(r"^\.B (\d+)$", manual.group(0) if manual else "", re.M))
    if program != listed:
        problems.append(
            f"data/manual.1.in: EXIT STATUS lists {sorted(listed)}, src/main.cpp returns {sorted(program)}")


def check_patches(root, problems):
    page = "patches/README.md"
    text = read(root, page)
    for series in sorted(glob.glob("patches/*/series", root_dir=root)):
        folder = os.path.basename(os.path.dirname(series))
        for patch in re.findall(r"^([^#\s]\S*)$", read(root, series), re.M):
            if f"{folder}/{patch}" not in text:
                problems.append(f"{page}: does not name {folder}/{patch}, which {series} applies")


def check_build_packages(root, problems):
    helper = read(root, "tools/install_packages.sh")
    wanted = set(re.search(r"@build\) packages\+=\(([^)]*)\)", helper).group(1).split())
    line = re.search(r"^    sudo apt-get install (cmake .*)$", read(root, "docs/install.md"), re.M).group(1)
    if set(line.split()) != wanted:
        problems.append(
            f"docs/install.md: the build's packages are {sorted(line.split())}, @build installs {sorted(wanted)}")


def check_cache_keys(root, problems):
    # A cached build is built again when anything it is made from changes:
    # the key of each is made of its own script, among the rest (a port's
    # scripts too).
    scripts = ["tools/fetch_classic_sdl.sh"]
    scripts += [name for name in sorted(glob.glob("ports/*/*.sh", root_dir=root))
                if "tools/build_key.sh" in read(root, name)]
    for script in scripts:
        text = read(root, script)
        keys = re.findall(r"key=\$\(.*tools/build_key\.sh((?:[^\n]|\\\n)*)", text)
        if not keys:
            problems.append(f"{script}: its cache has no key from tools/build_key.sh")
        for key in keys:
            if script not in key:
                problems.append(f"{script}: its cache key leaves out the script itself")


def main():
    if len(sys.argv) != 3 or sys.argv[1].startswith("-"):
        print("usage: tests/docs_claims.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        sys.exit(2)
    root, build = sys.argv[1], sys.argv[2]
    problems = []
    check_options(root, problems)
    check_presets(root, problems)
    check_labels(root, build, problems)
    check_cited_tests(root, problems)
    check_cited_ctest_names(root, build, problems)
    check_folder_map(root, problems)
    check_port_rows(root, problems)
    check_desktops(root, problems)
    check_installed_files(root, build, problems)
    check_statuses(root, problems)
    check_messages(root, problems)
    check_patches(root, problems)
    check_build_packages(root, problems)
    check_cache_keys(root, problems)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        sys.exit(1)
    print("the docs say what the code does, wherever a script can read both")


if __name__ == "__main__":
    main()
