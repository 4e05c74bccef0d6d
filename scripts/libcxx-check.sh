#!/usr/bin/env bash
# Stands in for Apple's toolchain, which these machines do not have: every .cpp
# file under src/ is compiled on its own, syntax only, by clang 19 against LLVM's
# libc++ 19 (the library family of Apple's clang), with the include paths,
# definitions and flags CMake gives it. Fails when any file does not compile.
#
# The macOS files (*_macos.cpp, *.mm), which CMake builds only on a Mac, are
# compiled the same way with the command of a file beside them, the .mm files as
# Objective-C++ with ARC, against tests/macos-sdk: stand-in declarations, from
# Apple's documented signatures, of the few parts of Apple's SDK they use:
#   spawn.h, stdio.h          the system's own headers plus Apple's extensions
#                             (POSIX_SPAWN_CLOEXEC_DEFAULT,
#                             posix_spawn_file_actions_addinherit_np,
#                             renamex_np, RENAME_SWAP)
#   mach-o/dyld.h             _NSGetExecutablePath
#   Foundation/Foundation.h   NSObject, NSString, NSData, NSError, basic types
#   AppKit/AppKit.h           NSImage, NSBitmapImageRep, NSApplication, NSWorkspace
#   WebKit/WebKit.h           WKWebView
# So a call into the project's own code with a wrong signature fails here, and
# so do a message that no stand-in class declares and a wrong argument type.
# Left out: the __WXOSX__ branches, which wx's GTK headers leave out. A .cpp
# file that CMake does not compile here fails the check rather than being
# skipped unseen.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/libcxx}

# File by file (no unity batches): each file must include what it uses.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_UNITY_BUILD=OFF -DQ2_BUILD_TESTS=OFF >/dev/null

# One response file per source: its compile command, syntax only.
jobs="$build/libcxx-check"
rm -rf "$jobs"
mkdir -p "$jobs"
python3 - "$build/compile_commands.json" "$PWD/src" "$PWD/tests/macos-sdk" "$jobs" <<'EOF'
import json, pathlib, shlex, sys

commands, src, sdk, jobs = sys.argv[1], pathlib.Path(sys.argv[2]).resolve(), sys.argv[3], pathlib.Path(sys.argv[4])
compiled = {}
for entry in json.load(open(commands)):
    path = pathlib.Path(entry["directory"], entry["file"]).resolve()
    if src in path.parents and path.suffix == ".cpp":
        compiled[path] = shlex.split(entry["command"])

def is_macos(path):
    return path.name.endswith("_macos.cpp") or path.suffix == ".mm"

unseen = [p for p in src.rglob("*.cpp") if p.resolve() not in compiled and not is_macos(p)]
if unseen:
    sys.exit("libcxx-check: not compiled by this configuration: " + " ".join(map(str, sorted(unseen))))

def syntax_only(args, source):
    """The compile command's flags without its output, its source and -c."""
    kept, skip = [], False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c" and pathlib.Path(arg).resolve() != source:
            kept.append(arg)
    return kept + ["-fsyntax-only"]

checks = {path: syntax_only(args, path) + [str(path)] for path, args in compiled.items()}

# A macOS file takes the command of a file compiled in its folder: the include
# paths and definitions of its library.
objective_cpp = ["-x", "objective-c++", "-fobjc-arc", "-fobjc-runtime=macosx-11.0", "-fblocks"]
for path in sorted(p.resolve() for p in src.rglob("*") if is_macos(p)):
    sibling = next((c for c in sorted(compiled) if c.parent == path.parent), None)
    if sibling is None:
        sys.exit(f"libcxx-check: no compiled file beside {path} to take its command from")
    language = objective_cpp if path.suffix == ".mm" else []
    checks[path] = ["-isystem", sdk] + syntax_only(compiled[sibling], sibling) + language + [str(path)]

for n, (path, args) in enumerate(sorted(checks.items())):
    (jobs / f"{n:04}.rsp").write_text("\n".join(shlex.quote(a) for a in args) + "\n")
EOF

total=$(find "$jobs" -name '*.rsp' | wc -l)
# Each failing file leaves its errors beside its response file.
find "$jobs" -name '*.rsp' -print0 |
  xargs -0 -n 1 -P "$(nproc)" sh -c 'clang++-19 "@$1" 2>"$1.errors" || : >"$1.failed"' check || true
failed=$(find "$jobs" -name '*.failed' | wc -l)
if ((failed > 0)); then
  for mark in "$jobs"/*.failed; do
    cat "${mark%.failed}.errors"
  done
  echo "libcxx-check: $failed of $total files under src/ do not compile with clang 19 and libc++ 19" >&2
  exit 1
fi
echo "libcxx-check: all $total files under src/ compile with clang 19 and libc++ 19"
