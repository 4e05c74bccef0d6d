#!/usr/bin/env python3
"""Compiles every source file under src/ the way the Mac build would, as far as
this machine can: see libcxx-check.sh for what it sees and what it does not.

Usage: libcxx_check.py COMPILE_COMMANDS SRC SDK WORK
"""
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

COMPILER = "clang++-19"

# The C library as Apple's headers show it: POSIX and the BSD extensions, none
# of glibc's own (pipe2, accept4, the GNU spawn actions...), plus the stand-ins.
# glibc settles what it shows once, in features.h: first, before wx's GTK
# set-up defines _GNU_SOURCE again.
APPLE_VIEW = ["-U_GNU_SOURCE", "-D_DEFAULT_SOURCE", "-include", "features.h"]
OBJECTIVE_CPP = ["-x", "objective-c++", "-fobjc-arc", "-fobjc-runtime=macosx-11.0", "-fblocks"]
# A function defined with no declaration before it: a definition left behind
# when its header changed, which the Mac build would only find at link time.
STRICT = ["-Werror=missing-prototypes"]

# The definitions of a file that another file can call (not inline, not internal).
DEFINE = re.compile(r'^define\s+([^@]*)@("?)([^"(]+)\2\(', re.MULTILINE)
NOT_EXPORTED = {"internal", "private", "linkonce", "linkonce_odr", "weak", "weak_odr", "available_externally"}


def is_macos(path):
    return path.name.endswith("_macos.cpp") or path.suffix == ".mm"


def is_other_os(path):
    return path.stem.endswith(("_linux", "_gtk"))


def twin_of(path, compiled):
    """The file that defines for Linux what a macOS file defines for the Mac."""
    stem = path.name.removesuffix(path.suffix).removesuffix("_macos")
    candidates = [path.with_name(f"{stem}_{system}.cpp") for system in ("linux", "gtk")]
    return next((c for c in candidates if c in compiled), None)


def flags_of(args, source):
    """The compile command's flags without the compiler, its output, its source and -c."""
    kept, skip = [], False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c" and pathlib.Path(arg).resolve() != source:
            kept.append(arg)
    return kept


def system_branches(src):
    """Lines outside the per-system files that pick a system: one of their branches only a Mac build compiles."""
    condition = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(__APPLE__|__MACH__|TARGET_OS_\w+|__linux__|__gnu_linux__|__GLIBC__)")
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".mm") or is_macos(path) or is_other_os(path):
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if condition.match(line):
                found.append(f"{path}:{number}: {line.strip()}")
    return found


def exported_definitions(ir):
    names = set()
    for match in DEFINE.finditer(ir):
        if not NOT_EXPORTED & set(match.group(1).split()):
            names.add(match.group(3))
    return names


def demangled(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(sorted(names)), capture_output=True, text=True).stdout
    return out.split("\n")[: len(names)]


def main():
    commands, src, sdk, work = sys.argv[1], pathlib.Path(sys.argv[2]).resolve(), sys.argv[3], pathlib.Path(sys.argv[4])
    work.mkdir(parents=True, exist_ok=True)
    compiled = {}
    for entry in json.load(open(commands)):
        path = pathlib.Path(entry["directory"], entry["file"]).resolve()
        if src in path.parents and path.suffix == ".cpp":
            compiled[path] = shlex.split(entry["command"])

    unseen = [p for p in src.rglob("*.cpp") if p.resolve() not in compiled and not is_macos(p)]
    if unseen:
        sys.exit("libcxx-check: not compiled by this configuration: " + " ".join(map(str, sorted(unseen))))
    branches = system_branches(src)
    if branches:
        sys.exit("libcxx-check: code that picks a system outside the per-system files, where a branch only the Mac "
                 "build compiles is compiled nowhere here; move it to *_macos and *_linux files:\n" + "\n".join(branches))

    # Every file with its own command; a macOS file with that of a file in its
    # folder (the include paths and definitions of its library).
    checks = {}
    for path, args in compiled.items():
        apple = [] if is_other_os(path) else ["-isystem", sdk] + APPLE_VIEW
        checks[path] = apple + flags_of(args, path) + STRICT
    twins = {}
    for path in sorted(p.resolve() for p in src.rglob("*") if is_macos(p)):
        sibling = next((c for c in sorted(compiled) if c.parent == path.parent), None)
        if sibling is None:
            sys.exit(f"libcxx-check: no compiled file beside {path} to take its command from")
        twins[path] = twin_of(path, compiled)
        if twins[path] is None:
            sys.exit(f"libcxx-check: {path} has no *_linux.cpp or *_gtk.cpp beside it to be compared with")
        language = OBJECTIVE_CPP if path.suffix == ".mm" else []
        checks[path] = ["-isystem", sdk] + APPLE_VIEW + flags_of(compiled[sibling], sibling) + STRICT + language

    # A macOS file and its twin are compiled to IR, to compare what they define;
    # every other file only for its syntax.
    paired = set(twins) | set(twins.values())

    def run(item):
        n, (path, args) = item
        mode = ["-S", "-emit-llvm", "-g0", "-o", "-"] if path in paired else ["-fsyntax-only"]
        response = work / f"{n:04}.rsp"  # kept, to run one check again by hand
        response.write_text("\n".join(shlex.quote(a) for a in args + mode + [str(path)]) + "\n")
        return path, subprocess.run([COMPILER, f"@{response}"], capture_output=True, text=True)

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        results = dict(pool.map(run, enumerate(sorted(checks.items()))))

    failed = [path for path, done in results.items() if done.returncode != 0]
    for path in failed:
        print(results[path].stderr, end="", file=sys.stderr)
    if failed:
        sys.exit(f"libcxx-check: {len(failed)} of {len(checks)} files under src/ do not compile with clang 19 and libc++ 19")

    # What only one of the two defines is a link error on the Mac (or a stale definition).
    differ = 0
    for mac, linux in sorted(twins.items()):
        mac_names = exported_definitions(results[mac].stdout)
        linux_names = exported_definitions(results[linux].stdout)
        for name in demangled(linux_names - mac_names):
            print(f"{mac}: does not define {name}, which {linux.name} defines", file=sys.stderr)
            differ += 1
        for name in demangled(mac_names - linux_names):
            print(f"{mac}: defines {name}, which {linux.name} does not", file=sys.stderr)
            differ += 1
    if differ:
        sys.exit(f"libcxx-check: {differ} definitions differ between the macOS files and their Linux twins")
    print(f"libcxx-check: all {len(checks)} files under src/ compile with clang 19 and libc++ 19, "
          f"and the {len(twins)} macOS files define what their Linux twins define")


if __name__ == "__main__":
    main()
