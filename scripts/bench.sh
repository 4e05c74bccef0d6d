#!/usr/bin/env bash
# Benchmarks: builds bench/ (Release, in build/bench) and prints one table of
# what we measure, our time, the reference tool's time taken in the same run,
# the ratio and the goal. Numbers on a shared machine are noisy: compare ratios.
#   scripts/bench.sh [--repetitions N] [extra Google Benchmark flags]
#   scripts/bench.sh --window   also runs scripts/bench-window.sh
set -euo pipefail
cd "$(dirname "$0")/.."

window=0
repetitions=3
args=()
while (($#)); do
  case "$1" in
    --window) window=1 ;;
    --repetitions) repetitions=$2; shift ;;
    *) args+=("$1") ;;
  esac
  shift
done

scripts/setup.sh
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQ2_BUILD_TESTS=OFF -DQ2_BENCH=ON >/dev/null
cmake --build "$build" --target q2_bench -j "${JOBS:-3}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# python3-vdf writes the shortcuts file both sides read, and times itself.
/usr/bin/python3 bench/vdf_reference.py "$work/shortcuts.vdf" 5 >"$work/python.json"
Q2_BENCH_SHORTCUTS="$work/shortcuts.vdf" "$build/bench/q2_bench" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json "${args[@]}" >&2
echo
/usr/bin/python3 bench/table.py "$work/bench.json" "$work/python.json"

if ((window)); then
  echo
  scripts/bench-window.sh
fi
