#!/usr/bin/env bash
# The product executable under Xvfb with a temporary HOME: its window has the
# launcher's title, size, minimum size and icon, the page is drawn (the
# screenshot is not blank), the page's script runs its start-up to the end (on a
# fresh home it shows the Advanced view), and closing the window ends the process
# with status 0.
# Without a display it stops with status 101.
#   smoke.sh <launcher executable> <close_window tool> <screenshot to write>
set -euo pipefail

# The middle row of the navigation highlight (the accent bar on the window's left
# edge) in a screenshot; 0 when there is none.
highlight_row() {
  convert "$1" -crop 1x10000+0+0 +repage txt:- 2>/dev/null |
    awk -F'[,:() ]+' 'NR > 1 && $3 < 120 && $4 > 180 && $5 > 220 {sum += $2; n++} END {print n ? int(sum / n) : 0}'
}

# Runs inside xvfb-run.
inside() {
  export HOME="$work/home" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1
  mkdir -p "$HOME"
  "$exe" >"$work/out.txt" 2>"$work/err.txt" &
  local pid=$!
  local wid
  wid=$(timeout 60 xdotool search --sync --name '^quORVANE 2 recomp$' | head -n 1) || true
  if [[ -z "$wid" ]]; then
    echo "no window with the launcher's title yet"
    kill "$pid" 2>/dev/null || true
    return 2
  fi
  local geometry
  geometry=$(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  echo "title ok; size $geometry"
  [[ "$geometry" == "1100x740" ]] || { echo "FAIL size $geometry"; kill "$pid"; return 3; }

  # The page draws some time after the window maps: retry until the picture has content.
  local spread=0
  for _ in $(seq 1 90); do
    import -window "$wid" "$shot" 2>/dev/null || true
    spread=$(convert "$shot" -format '%[fx:int(standard_deviation*10000)]' info: 2>/dev/null || echo 0)
    ((spread > 50)) && break
    sleep 0.5
  done
  echo "screenshot spread $spread"
  ((spread > 50)) || { echo "FAIL blank screenshot"; kill "$pid"; return 3; }
  # Only the page's script moves the highlight: as loaded it is beside the first
  # navigation button (Home, near 100 px), after the start-up on a fresh home
  # beside the sixth (Advanced, near 300 px).
  local row=0
  for _ in $(seq 1 120); do
    import -window "$wid" "$shot" 2>/dev/null || true
    row=$(highlight_row "$shot")
    ((row > 200)) && break
    sleep 0.5
  done
  import -window root "$shot"
  echo "navigation highlight at row $row"
  ((row > 200)) || { echo "FAIL the page's start-up never showed the Advanced view"; kill "$pid"; return 3; }
  # No window manager here to enforce it: the hint the window gives one is checked.
  local hints
  hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
  grep -q "program specified minimum size: 880 by 600" <<<"$hints" || { echo "FAIL size hints: $hints"; kill "$pid"; return 3; }
  # The default window icon (the Dock icon's stand-in) is set.
  xprop -id "$wid" _NET_WM_ICON | grep -q "Icon (32 x 32)" || { echo "FAIL no 32x32 window icon"; kill "$pid"; return 3; }

  "$closer" "$wid"
  local status=0
  for _ in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL still running after its window was closed"
    kill "$pid"
    return 3
  fi
  wait "$pid" || status=$?
  echo "exit status $status"
  [[ $status -eq 0 ]] || { echo "FAIL exit status $status"; cat "$work/err.txt"; return 3; }
  echo "PASS"
}

if [[ "${1:-}" == "--inside" ]]; then
  exe=$2 closer=$3 shot=$4 work=$5
  inside
  exit
fi

exe=$1 closer=$2 shot=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Without a display the shell cannot run: start-up stops with its message and 101.
mkdir -p "$work/home"
status=0
HOME="$work/home" timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY "$exe" >/dev/null 2>"$work/err.txt" || status=$?
if [[ $status -ne 101 ]] || ! grep -q "^error while running the launcher: " "$work/err.txt"; then
  echo "FAIL without a display: status $status"
  cat "$work/err.txt"
  exit 1
fi
# Status 3 is a failed check. Anything else but 0 is a start that went wrong (a
# display number taken by another run, a window that never came): try again.
for attempt in 1 2 3; do
  status=0
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" --inside "$exe" "$closer" "$shot" "$work" || status=$?
  ((status == 0)) && exit 0
  ((status == 3)) && exit 1
  echo "attempt $attempt did not start (status $status)"
  if [[ -s "$work/err.txt" ]]; then tail -n 20 "$work/err.txt"; fi
done
exit 1
