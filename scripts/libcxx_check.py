#!/usr/bin/env python3
"""Compiles the files under src/ and tests/ that a Mac build compiles, the way
the Mac build would, as far as this machine can: see libcxx-check.sh for what
it sees and what it does not.

Usage: libcxx_check.py ROOT WORK COMPILED [CONFIGURED...]

COMPILED is the compile_commands.json whose files are checked (src/, and the
tests a Mac test build compiles); each CONFIGURED one only names more files
that some configuration compiles (the Linux-only tests, the fuzzers' own).
"""
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

SOURCE_KINDS = {".c", ".cc", ".cpp", ".cxx", ".m", ".mm"}
HEADER_KINDS = {".h", ".hh", ".hpp", ".hxx", ".inc", ".inl", ".ipp", ".tpp"}

# The C library as Apple's headers show it: POSIX and the BSD extensions, none
# of glibc's own (pipe2, accept4, the GNU spawn actions...), plus the stand-ins.
# glibc settles what it shows once, in features.h: first, before wx's GTK
# set-up defines _GNU_SOURCE again.
APPLE_VIEW = ["-U_GNU_SOURCE", "-D_DEFAULT_SOURCE", "-include", "features.h"]
OBJECTIVE_CPP = ["-x", "objective-c++", "-fobjc-arc", "-fobjc-runtime=macosx-11.0", "-fblocks"]
# A function defined with no declaration before it: in src/, a definition left
# behind when its header changed, which the Mac build would only find at link
# time. Not for tests: every test file a Mac compiles is linked on Linux too.
STRICT = ["-Werror=missing-prototypes"]

# A preprocessor condition on the system the code is built for.
SYSTEM_CONDITION = re.compile(
    r"^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b.*"
    r"\b(__APPLE__|__MACH__|TARGET_OS_\w+|__linux__|__linux|__gnu_linux__|__GLIBC__|__unix__|__unix)\b")
# A test folder's CMake that asks the system itself rather than Q2_TESTS_SYSTEM.
CMAKE_SYSTEM_TEST = re.compile(r"\b(APPLE|LINUX|CMAKE_SYSTEM_NAME|CMAKE_HOST_\w+)\b")

# What a file defines that another file can use: not inline, not internal, and
# for variables not a declaration (external) of one defined elsewhere.
FUNCTION = re.compile(r'^define\s+([^@]*)@("?)([^"(]+)\2\(', re.MULTILINE)
VARIABLE = re.compile(r'^@(?:"([^"]+)"|([-\w$.]+))\s*=\s*((?:[\w.]+(?:\([^)]*\))?\s+)*?)(?:global|constant)\b', re.MULTILINE)
NOT_EXPORTED = {"internal", "private", "linkonce", "linkonce_odr", "weak", "weak_odr", "available_externally"}
DECLARATION = {"external", "extern_weak"}
# LLVM's own lists (llvm.used and the like) and the classes an Objective-C file
# defines for the Objective-C runtime: no C++ code declares them.
NOT_DECLARED = {"appending"}
OBJECTIVE_C_RUNTIME = ("OBJC_", "_OBJC_")


def is_macos(path):
    return path.name.endswith("_macos.cpp") or path.suffix == ".mm"


def is_other_os(path):
    return path.stem.endswith(("_linux", "_gtk"))


def is_per_system(path):
    return is_macos(path) or is_other_os(path)


def twin_of(path, compiled):
    """The file that defines for Linux what a macOS file defines for the Mac."""
    stem = path.name.removesuffix(path.suffix).removesuffix("_macos")
    candidates = [path.with_name(f"{stem}_{system}.cpp") for system in ("linux", "gtk")]
    return next((c for c in candidates if c in compiled), None)


def has_macos_twin(path):
    stem = path.stem.removesuffix("_linux").removesuffix("_gtk")
    return any(path.with_name(name).exists() for name in (f"{stem}_macos.cpp", f"{stem}_macos.mm", f"{stem}.mm"))


def read_commands(file):
    commands = {}
    for entry in json.load(open(file)):
        commands[pathlib.Path(entry["directory"], entry["file"]).resolve()] = shlex.split(entry["command"])
    return commands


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


def logical_lines(path):
    """The file's lines with those continued by a trailing backslash joined, each with its first line's number."""
    lines, pending, start = [], "", 0
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        if not pending:
            start = number
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        lines.append((start, pending + line))
        pending = ""
    if pending:
        lines.append((start, pending))
    return lines


def system_branches(paths):
    """The lines of these files that pick a system: one of their branches only a Mac build compiles."""
    found = []
    for path in sorted(paths):
        for number, line in logical_lines(path):
            if SYSTEM_CONDITION.match(line):
                found.append(f"{path}:{number}: {line.strip()}")
    return found


def cmake_system_tests(tests):
    found = []
    for cmake in sorted(tests.rglob("CMakeLists.txt")):
        for number, line in enumerate(cmake.read_text().splitlines(), 1):
            code = line.split("#", 1)[0]
            if CMAKE_SYSTEM_TEST.search(code) and not code.lstrip().startswith("set(Q2_TESTS_SYSTEM "):
                found.append(f"{cmake}:{number}: {line.strip()}")
    return found


def included_files(depfile):
    """The files a compile read, from the dependency file it wrote."""
    text = depfile.read_text().replace("\\\n", " ")
    return {pathlib.Path(word).resolve() for word in text.split(":", 1)[1].split()}


def definitions(ir):
    """The functions and variables a file's IR defines for other files, as (kind, symbol)."""
    found = set()
    for match in FUNCTION.finditer(ir):
        if not NOT_EXPORTED & set(match.group(1).split()):
            found.add(("function", match.group(3)))
    for match in VARIABLE.finditer(ir):
        name = match.group(1) or match.group(2)
        words = {word.split("(")[0] for word in match.group(3).split()}
        if not (NOT_EXPORTED | DECLARATION | NOT_DECLARED) & words and not name.startswith(OBJECTIVE_C_RUNTIME):
            found.add(("variable", name))
    return found


def demangled(definitions):
    ordered = sorted(definitions)
    if not ordered:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(symbol for _, symbol in ordered), capture_output=True, text=True)
    return [f"the {kind} {name}" for (kind, _), name in zip(ordered, out.stdout.split("\n"))]


def within(path, *folders):
    return any(folder in path.parents for folder in folders)


def layout_faults(src, tests, sources, configured):
    """What fails before anything is compiled: files left out, twins missing, the system asked or picked."""
    unseen = [p for p in sources if p not in configured and not (within(p, src) and is_macos(p))]
    if unseen:
        return "not compiled by any configuration: " + " ".join(map(str, sorted(unseen)))
    alone = [p for p in sources if within(p, src) and is_other_os(p) and not has_macos_twin(p)]
    if alone:
        return ("Linux files with no macOS twin (*_macos.cpp, *_macos.mm or *.mm of the same stem), whose "
                "definitions the Mac build would miss: " + " ".join(map(str, sorted(alone))))
    asking = cmake_system_tests(tests)
    if asking:
        return ("a test folder asks the system itself, so this check cannot configure the tests of a Mac; ask "
                "Q2_TESTS_SYSTEM:\n" + "\n".join(asking))
    branches = system_branches(p for p in src.rglob("*") if p.suffix in SOURCE_KINDS | HEADER_KINDS
                               and not is_per_system(p))
    if branches:
        return ("code that picks a system outside the per-system files, where a branch only the Mac build compiles "
                "is compiled nowhere here; move it to *_macos and *_linux files:\n" + "\n".join(branches))
    return None


def checks_of(compiled, src, tests, sdk):
    """Each file's compiler and flags, and each macOS file's Linux twin."""
    checks = {}
    for path, args in compiled.items():
        if within(path, tests):
            checks[path] = (args[0], ["-isystem", sdk] + APPLE_VIEW + flags_of(args, path))
        elif is_other_os(path):
            checks[path] = (args[0], flags_of(args, path) + STRICT)
        else:
            checks[path] = (args[0], ["-isystem", sdk] + APPLE_VIEW + flags_of(args, path) + STRICT)
    # A macOS file takes the command of a file in its folder (the include paths
    # and definitions of its library).
    twins = {}
    for path in sorted(p.resolve() for p in src.rglob("*") if is_macos(p)):
        sibling = next((c for c in sorted(compiled) if c.parent == path.parent), None)
        if sibling is None:
            sys.exit(f"libcxx-check: no compiled file beside {path} to take its command from")
        twins[path] = twin_of(path, compiled)
        if twins[path] is None:
            sys.exit(f"libcxx-check: {path} has no *_linux.cpp or *_gtk.cpp beside it to be compared with")
        language = OBJECTIVE_CPP if path.suffix == ".mm" else []
        flags = ["-isystem", sdk] + APPLE_VIEW + flags_of(compiled[sibling], sibling) + STRICT + language
        checks[path] = (compiled[sibling][0], flags)
    return checks, twins


def compile_all(checks, paired, tests, work):
    """Compiles every file: a paired one to IR, to compare what it defines, any
    other only for its syntax. Answers the results and, for each test file, the
    dependency file naming what it included."""
    order = list(enumerate(sorted(checks.items())))
    depfiles = {path: work / f"{n:04}.d" for n, (path, _) in order if within(path, tests)}

    def run(item):
        n, (path, (compiler, args)) = item
        mode = ["-S", "-emit-llvm", "-g0", "-o", "-"] if path in paired else ["-fsyntax-only"]
        if path in depfiles:
            mode += ["-MD", "-MF", str(depfiles[path])]
        response = work / f"{n:04}.rsp"  # kept, to run one check again by hand
        response.write_text("\n".join(shlex.quote(str(a)) for a in args + mode + [str(path)]) + "\n")
        return path, subprocess.run([compiler, f"@{response}"], capture_output=True, text=True)

    jobs = int(os.environ.get("JOBS") or os.cpu_count())
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return dict(pool.map(run, order)), depfiles


def twin_differences(twins, results):
    """What only one of a macOS file and its twin defines: a link error on the Mac, or a stale definition."""
    lines = []
    for mac, linux in sorted(twins.items()):
        mac_defines = definitions(results[mac].stdout)
        linux_defines = definitions(results[linux].stdout)
        lines += [f"{mac}: does not define {name}, which {linux.name} defines"
                  for name in demangled(linux_defines - mac_defines)]
        lines += [f"{mac}: defines {name}, which {linux.name} does not" for name in demangled(mac_defines - linux_defines)]
    return lines


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    work = pathlib.Path(sys.argv[2])
    src, tests, sdk = root / "src", root / "tests", root / "tests/macos-sdk"
    work.mkdir(parents=True, exist_ok=True)

    compiled = {p: args for p, args in read_commands(sys.argv[3]).items() if within(p, src, tests)}
    configured = set(compiled)
    for more in sys.argv[4:]:
        configured |= set(read_commands(more))
    sources = [p.resolve() for folder in (src, tests) for p in folder.rglob("*") if p.suffix in SOURCE_KINDS]
    fault = layout_faults(src, tests, sources, configured)
    if fault:
        sys.exit(f"libcxx-check: {fault}")

    checks, twins = checks_of(compiled, src, tests, sdk)
    results, depfiles = compile_all(checks, set(twins) | set(twins.values()), tests, work)
    failed = [path for path, done in results.items() if done.returncode != 0]
    for path in failed:
        print(results[path].stderr, end="", file=sys.stderr)
    if failed:
        sys.exit(f"libcxx-check: {len(failed)} of {len(checks)} files under src/ and tests/ do not compile "
                 "with clang 19 and libc++ 19")

    # The test files and the headers under tests/ that the Mac test build reads.
    read = set(depfiles)
    for depfile in depfiles.values():
        read |= {p for p in included_files(depfile) if within(p, tests) and not within(p, sdk)}
    branches = system_branches(read)
    if branches:
        sys.exit("libcxx-check: test code a Mac compiles picks a system, where a branch only the Mac compiles is "
                 "compiled nowhere here; move it to a file only the Linux tests build:\n" + "\n".join(branches))

    differences = twin_differences(twins, results)
    if differences:
        print("\n".join(differences), file=sys.stderr)
        sys.exit(f"libcxx-check: {len(differences)} definitions differ between the macOS files and their Linux twins")
    tested = sum(1 for path in checks if within(path, tests))
    print(f"libcxx-check: all {len(checks)} files ({len(checks) - tested} under src/, {tested} under tests/) compile "
          f"with clang 19 and libc++ 19, and the {len(twins)} macOS files define the functions and variables their "
          "Linux twins define")


if __name__ == "__main__":
    main()
