#!/usr/bin/env bash
# Measures the window against a bare wxWebView window (bench/bare_window.cpp)
# that loads an almost empty page, run by turns under one Xvfb with a temporary
# HOME: start to first paint (the window's picture stops being blank; fastest
# of the runs) and memory (PSS of the window process and its web view helpers
# once the page has settled; median of the runs). Prints the rows of the
# scripts/bench.sh table. Not a test.
#   scripts/bench-window.sh [runs]          (default 10)
#   VERBOSE=1 also prints every run; LAUNCHER=path measures that executable.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" == "--inside" ]]; then
  launcher=$2 bare=$3 runs=$4 work=$5
  export HOME="$work/home" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
  mkdir -p "$HOME"
  now_ms() { date +%s%3N; }
  pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
  # One start of one program: "paint_ms ui_kb web_kb network_kb".
  measure() {
    local exe=$1 title=$2 start pid wid paint spread web=0 network=0 ui
    start=$(now_ms)
    "$exe" >/dev/null 2>>"$work/err.txt" &
    pid=$!
    wid=""
    # A window can vanish while xdotool looks at it (BadWindow): look again.
    for _ in $(seq 1 600); do
      wid=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
      [[ -n "$wid" ]] && break
      sleep 0.01
    done
    paint=-1
    for _ in $(seq 1 600); do
      [[ -n "$wid" ]] || break  # import without a window would wait for a click
      spread=$(import -window "$wid" png:- 2>/dev/null | convert - -format '%[fx:int(standard_deviation*10000)]' info: 2>/dev/null || echo 0)
      if ((spread > 50)); then
        paint=$(($(now_ms) - start))
        break
      fi
    done
    sleep 3
    ui=$(pss_kb "$pid")
    for child in $(pgrep -P "$pid" || true); do
      case "$(cat "/proc/$child/comm" 2>/dev/null)" in
        WebKitWebProces*) web=$(pss_kb "$child") ;;
        WebKitNetworkPr*) network=$(pss_kb "$child") ;;
      esac
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$paint $ui $web $network"
  }
  for run in $(seq 1 "$runs"); do
    echo "launcher $(measure "$launcher" 'quORVANE 2 recomp')" >>"$work/runs.txt"
    echo "bare $(measure "$bare" 'bare webview window')" >>"$work/runs.txt"
  done
  exit 0
fi

runs=${1:-10}
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQ2_BUILD_TESTS=OFF -DQ2_BENCH=ON >/dev/null
cmake --build "$build" --target quorvane2-recomp q2_bare_window -j "${JOBS:-3}" >/dev/null
launcher=${LAUNCHER:-$(find "$build" -type f -name quorvane2-recomp -perm -u+x | head -n 1)}
bare=$(find "$build" -type f -name q2_bare_window -perm -u+x | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" --inside "$launcher" "$bare" "$runs" "$work"
if [[ -n "${VERBOSE:-}" ]]; then
  echo "who      paint_ms ui_kB web_kB network_kB"
  cat "$work/runs.txt"
fi
/usr/bin/python3 - "$work/runs.txt" <<'PY'
import statistics, sys
runs = {"launcher": [], "bare": []}
for line in open(sys.argv[1]):
    who, paint, ui, web, net = line.split()
    runs[who].append((int(paint), int(ui), int(web), int(net)))

def paint(who):
    painted = [r[0] for r in runs[who] if r[0] >= 0]
    return min(painted) if painted else None

def mb(who, pick):
    return statistics.median(pick(r) for r in runs[who]) / 1024

rows = [
    ("window: first paint (fastest of %d)" % len(runs["launcher"]), paint("launcher"), paint("bare"), "ms", True),
    ("window: memory, PSS of all processes (median)", mb("launcher", lambda r: r[1] + r[2] + r[3]),
     mb("bare", lambda r: r[1] + r[2] + r[3]), "MB", True),
    ("window: web process PSS (median)", mb("launcher", lambda r: r[2]), mb("bare", lambda r: r[2]), "MB", False),
    ("window: window process PSS (median)", mb("launcher", lambda r: r[1]), mb("bare", lambda r: r[1]), "MB", False),
]
table = []
for what, ours, ref, unit, goal in rows:
    ratio = ours / ref if ours and ref else None
    met = ("ok" if ratio is not None and ratio <= 1.1 else "MISSED") if goal else ""
    table.append((what, "%.0f %s" % (ours, unit) if ours is not None else "-",
                  "bare window %.0f %s" % (ref, unit) if ref is not None else "-",
                  "%.2fx" % ratio if ratio else "-", "<= 1.1x" if goal else "-", met))
widths = [max(len(r[i]) for r in table) for i in range(6)]
for r in table:
    print("  ".join("%-*s" % (w, c) for w, c in zip(widths, r)).rstrip())
PY
