#!/usr/bin/env bash
# Stands in for Apple's toolchain, which these machines do not have: every .cpp
# file under src/ is compiled on its own, syntax only, by clang 19 against LLVM's
# libc++ 19 (the library family of Apple's clang), with the include paths,
# definitions and flags CMake gives it. Fails when any file does not compile.
#
# Left out, since Debian has none of Apple's SDK headers: the macOS files
# (*_macos.cpp, *.mm) and the __WXOSX__ branches, which wx's GTK headers leave
# out. Every other .cpp file under src/ is checked; one that CMake does not
# compile here fails the check rather than being skipped unseen.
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
python3 - "$build/compile_commands.json" "$PWD/src" "$jobs" <<'EOF'
import json, pathlib, shlex, sys

commands, src, jobs = sys.argv[1], pathlib.Path(sys.argv[2]).resolve(), pathlib.Path(sys.argv[3])
compiled = {}
for entry in json.load(open(commands)):
    path = pathlib.Path(entry["directory"], entry["file"]).resolve()
    if src in path.parents and path.suffix == ".cpp":
        compiled[path] = shlex.split(entry["command"])

unseen = [p for p in src.rglob("*.cpp") if p.resolve() not in compiled and not p.name.endswith("_macos.cpp")]
if unseen:
    sys.exit("libcxx-check: not compiled by this configuration: " + " ".join(map(str, sorted(unseen))))

for n, (path, args) in enumerate(sorted(compiled.items())):
    kept, skip = [], False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            kept.append(arg)
    kept.append("-fsyntax-only")
    (jobs / f"{n:04}.rsp").write_text("\n".join(shlex.quote(a) for a in kept) + "\n")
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
