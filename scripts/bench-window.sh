#!/usr/bin/env bash
# Measures the window: time from starting the launcher to the first drawn page
# (the window's picture stops being blank), and the memory of the UI process and
# of its web view helpers once the page has settled. Runs under Xvfb with a
# temporary HOME. Not a test: prints numbers to compare between changes.
#   scripts/bench-window.sh [launcher executable] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--inside" ]]; then
  exe=$2 runs=$3 work=$4
  export HOME="$work/home" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
  mkdir -p "$HOME"
  now_ms() { date +%s%3N; }
  mem_of() {  # "RSS/PSS MB" of one process
    local pid=$1 rss pss
    rss=$(awk '/^Rss:/ {print int($2/1024)}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo "?")
    pss=$(awk '/^Pss:/ {print int($2/1024)}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo "?")
    echo "$rss/$pss"
  }
  printf '%-4s %10s %10s %14s %18s %18s\n' run window_ms paint_ms "ui RSS/PSS MB" "web RSS/PSS MB" "network RSS/PSS MB"
  for run in $(seq 1 "$runs"); do
    start=$(now_ms)
    "$exe" >/dev/null 2>"$work/err.txt" &
    pid=$!
    wid=$(timeout 60 xdotool search --sync --name '^quORVANE 2 recomp$' | head -n 1)
    window=$(($(now_ms) - start))
    paint=-1
    for _ in $(seq 1 600); do
      spread=$(import -window "$wid" png:- 2>/dev/null | convert - -format '%[fx:int(standard_deviation*10000)]' info: 2>/dev/null || echo 0)
      if ((spread > 50)); then
        paint=$(($(now_ms) - start))
        break
      fi
    done
    sleep 2
    web="-" network="-"
    for child in $(pgrep -P "$pid" || true); do
      case "$(cat "/proc/$child/comm" 2>/dev/null)" in
        WebKitWebProces*) web=$(mem_of "$child") ;;
        WebKitNetworkPr*) network=$(mem_of "$child") ;;
      esac
    done
    printf '%-4s %10s %10s %14s %18s %18s\n' "$run" "$window" "$paint" "$(mem_of "$pid")" "$web" "$network"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done
  exit 0
fi

exe=${1:-}
runs=${2:-5}
if [[ -z "$exe" ]]; then
  build=build/bench
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQ2_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target quorvane2-recomp -j "$(nproc)" >/dev/null
  exe=$(find "$build" -type f -name quorvane2-recomp -perm -u+x | head -n 1)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "launcher: $exe"
echo "paint_ms: start to the first non-blank picture of the window (polled with import, so a few tens of ms coarse)"
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" --inside "$exe" "$runs" "$work"
