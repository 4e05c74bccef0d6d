#!/usr/bin/env bash
# Runs inside xvfb-run: starts the probe in its dialog mode and answers each
# dialog with the key its title names (Xvfb has no window manager, so the
# dialog is focused by hand). Prints the probe's output.
#   dialogs.sh <probe>
set -uo pipefail
probe=$1
"$probe" --dialogs &
pid=$!
answer() {  # <title> <key>
  local wid
  wid=$(timeout 60 xdotool search --sync --name "^$1\$" | head -n 1)
  [[ -n "$wid" ]] || { echo "no dialog titled $1" >&2; return; }
  sleep 0.5
  # Focus, then a real key press: keys sent to one window (--window) are synthetic,
  # and their release reaching a closed dialog cancels the next one.
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  sleep 0.3
  xdotool key "$2"
}
answer "Probe question Return" Return
answer "Probe question Escape" Escape
answer "Probe save Return" Return
answer "Probe open Escape" Escape
wait "$pid"
