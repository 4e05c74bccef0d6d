#!/usr/bin/env bash
# Fuzzes the launcher's file readers with libFuzzer (build folder build/fuzz).
#   scripts/fuzz.sh TARGET [seconds]   # one target, 60 s by default
#   scripts/fuzz.sh ci                 # every target for 30 s, one per core
#   scripts/fuzz.sh list               # the target names
# The corpus grows in build/fuzz/corpus/TARGET, seeded by our own writers. A
# crash, a sanitizer report, more than 512 MB or an input taking over a second
# is a finding: its input is minimised into tests/fuzz/regressions/TARGET/,
# which CTest replays.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build/fuzz
targets=$(sed -n 's/^  \([a-z_0-9]*\):q2_.*/\1/p' tests/fuzz/CMakeLists.txt)

what=${1:?"usage: scripts/fuzz.sh TARGET [seconds] | ci | list"}
if [[ "$what" == list ]]; then
  echo "$targets"
  exit 0
fi

if [[ "$what" != ci ]] && ! grep -qx "$what" <<<"$targets"; then
  echo "scripts/fuzz.sh: no target $what (see scripts/fuzz.sh list)" >&2
  exit 2
fi

scripts/setup.sh
if command -v ccache >/dev/null; then export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache; fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ2_FUZZ=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target fuzz_all
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Runs one target for the given seconds; on a finding keeps the minimised input.
fuzz_one() {
  local name=$1 seconds=$2
  local bin=$root/$build/tests/fuzz/fuzz_$name
  local corpus=$root/$build/corpus/$name
  local work=$root/$build/findings/$name
  mkdir -p "$corpus" "$work"
  Q2_FUZZ_WRITE_SEEDS=$corpus "$bin"
  if (cd "$work" && "$bin" -use_value_profile=1 -rss_limit_mb=512 -timeout=1 -max_total_time="$seconds" \
      -print_final_stats=0 -artifact_prefix="$work/" "$corpus" >"$work/log" 2>&1); then
    echo "fuzz $name: clean ($(ls "$corpus" | wc -l) inputs)"
    return 0
  fi
  local kept=$root/tests/fuzz/regressions/$name
  mkdir -p "$kept"
  for finding in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [[ -e "$finding" ]] || continue
    local small=$work/min-$(basename "$finding")
    "$bin" -minimize_crash=1 -runs=2000 -exact_artifact_path="$small" "$finding" >/dev/null 2>&1 || true
    [[ -s "$small" ]] || cp "$finding" "$small"
    cp "$small" "$kept/$(basename "$finding")"
    echo "fuzz $name: FINDING kept in tests/fuzz/regressions/$name/$(basename "$finding")"
  done
  grep -m 20 -E "ERROR|SUMMARY|runtime error|fuzz property" "$work/log" || tail -20 "$work/log"
  return 1
}

if [[ "$what" == ci ]]; then
  slots=$(nproc)
  for name in $targets; do
    while (($(jobs -rp | wc -l) >= slots)); do wait -n || true; done
    (status=0; fuzz_one "$name" 30 >"$build/fuzz-$name.out" 2>&1 || status=$?; echo $status >"$build/fuzz-$name.rc") &
  done
  wait
  failed=0
  for name in $targets; do
    cat "$build/fuzz-$name.out"
    [[ "$(cat "$build/fuzz-$name.rc" 2>/dev/null)" == 0 ]] || failed=1
  done
  exit $failed
fi

fuzz_one "$what" "${2:-60}"
