#!/usr/bin/env bash
# Builds the tests with a sanitizer in a build folder of its own and runs them.
#   scripts/sanitize.sh address [ctest -R regex]   # build/asan: AddressSanitizer, its leak checker and UBSan
#   scripts/sanitize.sh thread  [ctest -R regex]   # build/tsan: ThreadSanitizer
# Without a regex: every test but the kill tests (crash_kill_*: they check files
# after SIGKILL, not memory, and rerun the program hundreds of times; the normal
# suite runs them) and the page's own tests (the page against its fake bridge
# runs no native code); under ThreadSanitizer also none of the window's and the
# page's end-to-end tests (WebKitGTK and Chromium are not instrumented).
# JOBS sets the parallel build and test jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?"usage: scripts/sanitize.sh address|thread [ctest regex]"}
regex=${2:-}
jobs=${JOBS:-$(nproc)}
exclude=()
case "$kind" in
  address)
    build=build/asan
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
    [[ -z "$regex" ]] && exclude=(-E "^(crash_kill|page_browser_|page_unit|page_static)")
    ;;
  thread)
    build=build/tsan
    flags="-fsanitize=thread"
    [[ -z "$regex" ]] && exclude=(-E "^(page_|window_|Window|crash_kill)")
    ;;
  *)
    echo "scripts/sanitize.sh: the sanitizer is address or thread, not $kind" >&2
    exit 2
    ;;
esac
scripts/setup.sh
if command -v ccache >/dev/null; then export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache; fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS=$flags -fno-omit-frame-pointer" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 600 ${regex:+-R "$regex"} "${exclude[@]}"
