#!/usr/bin/python3
"""Runs a command and holds every program it runs to what the project installs.

    setup_check.py DIR -- COMMAND [ARGUMENT...]

Runs COMMAND (scripts/test) with SQUARE_SETUP_RECORD=DIR in its
environment, under which tools/install_packages.sh writes each package name
it is asked for to DIR/requested. Meanwhile every file that COMMAND or any
process it starts runs (a program, a script, an interpreter, a compiler's
own passes) is recorded, from the kernel's own notice of each execution
(fanotify), into DIR/programs. When COMMAND has ended, each recorded file is
mapped to the Debian package that holds it (dpkg -S), and that package must
be one that a new machine has (essential, required or important, and git,
with which the project was cloned), one that was asked for, or one that
these depend on. A program from any other package came from this machine
alone: a new machine would fail there. Each is named on stderr, with the
package to install, and the exit status is 1 (COMMAND's own if it failed).
Files of no package outside the project, the temporary folders and dpkg's
maintainer scripts (of the packages being installed) are listed as not
checked: a pyenv's Python, say.

Without root (fanotify needs it), COMMAND runs unrecorded, and one line says
that the set-up was not checked.
"""

import ctypes
import os
import signal
import subprocess
import sys
import threading

FAN_CLASS_NOTIF = 0x0
FAN_CLOEXEC = 0x1
FAN_UNLIMITED_QUEUE = 0x10
FAN_MARK_ADD = 0x1
FAN_MARK_FILESYSTEM = 0x100
FAN_OPEN_EXEC = 0x1000
FAN_Q_OVERFLOW = 0x4000
PR_SET_CHILD_SUBREAPER = 36
# struct fanotify_event_metadata: event_len, vers, reserved, metadata_len,
# mask, fd, pid.
METADATA_SIZE = 24

libc = ctypes.CDLL(None, use_errno=True)
libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                               ctypes.c_char_p]


def name(line):
    return "tools/setup_check.py: " + line


def start_watch():
    """A fanotify descriptor told of every execution on the file systems
    that hold the machine's programs, or None and the reason."""
    fd = libc.fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_UNLIMITED_QUEUE, os.O_RDONLY)
    if fd < 0:
        return None, os.strerror(ctypes.get_errno())
    devices = set()
    for folder in ("/", "/usr", "/opt", "/etc"):
        if not os.path.isdir(folder) or os.stat(folder).st_dev in devices:
            continue
        devices.add(os.stat(folder).st_dev)
        if libc.fanotify_mark(fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, FAN_OPEN_EXEC, -1,
                              folder.encode()) < 0:
            error = os.strerror(ctypes.get_errno())
            os.close(fd)
            return None, f"{folder}: {error}"
    return fd, None


def descends_from(pid, ancestor):
    """Whether process `pid` is `ancestor` or one of its descendants (this
    process is their subreaper, so orphans stay under it)."""
    for _ in range(4096):
        if pid == ancestor:
            return True
        if pid <= 1:
            return False
        try:
            with open(f"/proc/{pid}/stat", "rb") as stat:
                # The field after the command's name, which may hold spaces.
                pid = int(stat.read().rsplit(b")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            return False
    return False


def watch(fd, programs, lock, overflowed):
    me = os.getpid()
    while True:
        try:
            buffer = os.read(fd, 4096 * METADATA_SIZE)
        except OSError:
            return
        offset = 0
        while offset + METADATA_SIZE <= len(buffer):
            length = int.from_bytes(buffer[offset:offset + 4], sys.byteorder)
            mask = int.from_bytes(buffer[offset + 8:offset + 16], sys.byteorder)
            event_fd = int.from_bytes(buffer[offset + 16:offset + 20], sys.byteorder, signed=True)
            pid = int.from_bytes(buffer[offset + 20:offset + 24], sys.byteorder, signed=True)
            if length < METADATA_SIZE:
                break
            offset += length
            if mask & FAN_Q_OVERFLOW:
                overflowed.set()
            if event_fd < 0:
                continue
            try:
                path = os.readlink(f"/proc/self/fd/{event_fd}")
                if path not in programs and descends_from(pid, me):
                    # Only a file that this path reaches: not one run in a
                    # chroot or another mount namespace.
                    held, there = os.fstat(event_fd), os.stat(path)
                    if (held.st_dev, held.st_ino) == (there.st_dev, there.st_ino):
                        with lock:
                            programs.add(path)
            except OSError:
                pass
            finally:
                os.close(event_fd)


def packages_of(paths):
    """Each path's package, where dpkg knows one; a path of a merged /usr is
    looked up under its old name too (/usr/bin/dash as /bin/dash)."""
    aliases = {}
    for path in paths:
        aliases[path] = path
        for merged in ("/usr/bin/", "/usr/sbin/", "/usr/lib/", "/usr/lib64/", "/usr/libx32/"):
            if path.startswith(merged):
                aliases["/" + path[len("/usr/"):]] = path
    result = subprocess.run(["dpkg-query", "-S", *sorted(aliases)], capture_output=True,
                            text=True, check=False)
    owners = {}
    for line in result.stdout.splitlines():
        if line.startswith("diversion by") or ": " not in line:
            continue
        packages, path = line.rsplit(": ", 1)
        if path in aliases:
            owners.setdefault(aliases[path], set()).update(
                package.strip().split(":")[0] for package in packages.split(","))
    return owners


def installed():
    """Each installed package's fields: its name, with the names it
    provides, and whether a new machine has it."""
    result = subprocess.run(
        ["dpkg-query", "-W", "-f", "${db:Status-Abbrev}|${Package}|${Provides}|${Essential}|${Priority}\n"],
        capture_output=True, text=True, check=True)
    packages = {}
    for line in result.stdout.splitlines():
        status, package, provides, essential, priority = line.split("|")
        if status.startswith("ii"):
            names = {package} | {part.strip().split(" ")[0].split(":")[0]
                                 for part in provides.split(",") if part.strip()}
            packages[package] = (names, essential == "yes" or priority in ("required", "important"))
    return packages


def closure(roots):
    """The installed packages that `roots` are, and all that they depend on."""
    if not roots:
        return set()
    result = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
         "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *sorted(roots)],
        capture_output=True, text=True, check=False)
    return {line.split(":")[0] for line in result.stdout.splitlines()
            if line and not line[0].isspace() and not line.startswith("<")} | set(roots)


def check(record, project):
    packages = installed()
    requested = set()
    try:
        with open(os.path.join(record, "requested"), encoding="utf-8") as lines:
            for line in lines:
                requested.update(line.split("|"))
    except FileNotFoundError:
        pass
    requested = {name.strip() for name in requested if name.strip()}
    roots = {"git"} | {package for package, (names, base) in packages.items()
                       if base or names & requested}
    known = closure(roots & set(packages))
    with open(os.path.join(record, "programs"), encoding="utf-8") as lines:
        programs = sorted(line.rstrip("\n") for line in lines)
    owners = packages_of(programs)
    missing, unchecked = [], []
    temporary = tuple(folder.rstrip("/") + "/" for folder in
                      {"/tmp", "/var/tmp", os.environ.get("TMPDIR", "/tmp"), project})
    for path in programs:
        if path in owners:
            if not owners[path] & known:
                missing.append((path, sorted(owners[path])))
        elif not path.startswith(temporary + ("/proc/", "/memfd:", "/var/lib/dpkg/info/")):
            unchecked.append(path)
    for path in unchecked:
        print(name(f"not checked, as no package holds it: {path}"), file=sys.stderr)
    for path, owner in missing:
        print(name(f"{path} comes from {' or '.join(owner)}, which nothing of the project's "
                   "installs: a new machine would not have it"), file=sys.stderr)
    if missing:
        print(name("add " + " ".join(sorted({owner[0] for _, owner in missing})) +
                   " to what scripts/test installs"), file=sys.stderr)
    return not missing


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--" or sys.argv[1].startswith("-"):
        print("usage: tools/setup_check.py DIR -- COMMAND [ARGUMENT...]", file=sys.stderr)
        return 2
    record, command = os.path.abspath(sys.argv[1]), sys.argv[3:]
    project = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.makedirs(record, exist_ok=True)
    for file in ("requested", "programs"):
        if os.path.exists(os.path.join(record, file)):
            os.remove(os.path.join(record, file))
    environment = dict(os.environ, SQUARE_SETUP_RECORD=record)
    fd, why = start_watch() if os.geteuid() == 0 else (None, "it needs root")
    if fd is None:
        print(name(f"the programs run are not recorded, so the set-up is not checked ({why})"),
              file=sys.stderr)
        return subprocess.run(command, env=environment, check=False).returncode
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    programs, lock, overflowed = set(), threading.Lock(), threading.Event()
    threading.Thread(target=watch, args=(fd, programs, lock, overflowed), daemon=True).start()
    child = subprocess.Popen(command, env=environment)
    # Forwarded, as a shell would: an interrupt or a stop reaches the command.
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda received, _: child.send_signal(received))
    status = None
    while status is None:
        # The command, and every orphan of its that was left to this process.
        pid, code = os.waitpid(-1, 0)
        if pid == child.pid:
            status = os.waitstatus_to_exitcode(code)
            child.returncode = status
    with lock:
        programs = set(programs)
    with open(os.path.join(record, "programs"), "w", encoding="utf-8") as out:
        out.writelines(path + "\n" for path in sorted(programs))
    if overflowed.is_set():
        print(name("the kernel lost notices of programs run: the set-up check is incomplete"),
              file=sys.stderr)
    passed = check(record, project)
    if status < 0:
        return 128 - status
    return status or (0 if passed else 1)


if __name__ == "__main__":
    sys.exit(main())
