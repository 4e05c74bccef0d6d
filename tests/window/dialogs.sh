#!/usr/bin/env bash
# Runs inside xvfb-run: starts the probe in its dialog mode and answers each
# dialog with the key its title names (Xvfb has no window manager, so the
# dialog is focused by hand). While a dialog is open it prints the window's
# icon as "ICON <title>: <size>". Prints the probe's output.
#   dialogs.sh <probe>
set -uo pipefail
probe=$1
"$probe" --dialogs &
pid=$!

icon() {  # <title>: the size of the launcher window's icon
  local main
  main=$(xdotool search --name '^quORVANE 2 recomp$' | head -n 1)
  echo "ICON $1: $(xprop -id "$main" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | head -n 1)"
}

answer() {  # <title> <key>
  local wid
  wid=$(timeout 60 xdotool search --sync --name "^$1\$" | head -n 1)
  [[ -n "$wid" ]] || { echo "no dialog titled $1" >&2; return; }
  [[ "$1" == *question\ Return || "$1" == *save\ Return ]] && icon "$1"
  # A slow machine may not take the first key yet: press again while the dialog stays.
  for _ in 1 2 3 4 5; do
    sleep 0.5
    # Focus, then a real key press: keys sent to one window (--window) are synthetic,
    # and their release reaching a closed dialog cancels the next one.
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    sleep 0.3
    xdotool key "$2"
    for _ in $(seq 1 25); do
      xdotool search --name "^$1\$" >/dev/null 2>&1 || return 0
      sleep 0.2
    done
  done
}
answer "Probe question Return" Return
answer "Probe question Escape" Escape
answer "Probe save Return" Return
answer "Probe open Escape" Escape
wait "$pid"
