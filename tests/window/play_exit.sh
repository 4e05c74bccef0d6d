#!/usr/bin/env bash
# The launcher started with "--play" and "--exit-with-game" under Xvfb, with a
# temporary HOME holding a built install whose game leaves a mark and exits 0:
# the page takes the play request, the game runs, and the launcher quits by
# itself with status 0.
#   play_exit.sh <launcher executable>
set -euo pipefail

# Runs inside xvfb-run.
inside() {
  export HOME="$work/home" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1
  unset RECOMPLAUNCHER
  local status=0
  timeout 240 "$exe" --play --exit-with-game >"$work/out.txt" 2>"$work/err.txt" || status=$?
  echo "exit status $status"
  if ((status == 124)); then
    echo "FAIL the launcher did not quit by itself"
    [[ -e "$work/game-ran" ]] && echo "(the game ran)"
    tail -n 20 "$work/err.txt"
    return 3
  fi
  # A window that could not start is worth another try; a run that got as far as the game is not.
  if ((status != 0)); then
    tail -n 20 "$work/err.txt"
    [[ -e "$work/game-ran" ]] && { echo "FAIL the game ran but the launcher ended with $status"; return 3; }
    return 2
  fi
  [[ -e "$work/game-ran" ]] || { echo "FAIL the launcher quit without starting the game"; return 3; }
  grep -qx "the game ran" "$data/logs/game.log" || { echo "FAIL the game's output is not in its log"; return 3; }
  echo "PASS"
}

if [[ "${1:-}" == "--inside" ]]; then
  exe=$2 work=$3 data=$4
  inside
  exit
fi

exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The built install, as the port's install step leaves it: install.json and a
# start script that runs the game program.
data="$work/home/Library/Application Support/quorvane2-recomp"
install="$data/install"
mkdir -p "$install/port" "$install/Quorvane2Recomp.app/Contents/MacOS"
game="$install/Quorvane2Recomp.app/Contents/MacOS/Quorvane2Recomp"
printf '#!/bin/sh\necho "the game ran"\n: > "%s/game-ran"\nexit 0\n' "$work" >"$game"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$game" >"$install/run.sh"
chmod +x "$game" "$install/run.sh"
python3 - "$install" <<'PY'
import json, sys
d = sys.argv[1]
json.dump({"title": "quORVANE 2", "app_ver": "01.03", "port_dir": f"{d}/port", "run_sh": f"{d}/run.sh",
           "executable": f"{d}/Quorvane2Recomp.app/Contents/MacOS/Quorvane2Recomp", "vfs": f"{d}/vfs",
           "dev_flash": f"{d}/dev_flash", "icon": "", "background": "", "toolkit_commit": "", "port_commit": "",
           "built_at": "2025-03-01 10:20:30"}, open(f"{d}/install.json", "w"))
json.dump({"installDir": d, "uiLang": "en"}, open(f"{d}/../launcher.json", "w"))
PY

# Status 3 is a failed check. Anything else but 0 is a start that went wrong (a
# display number taken by another run, a window that never came): try again.
for attempt in 1 2 3; do
  rm -f "$work/game-ran"
  status=0
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" --inside "$exe" "$work" "$data" || status=$?
  ((status == 0)) && exit 0
  ((status == 3)) && exit 1
  echo "attempt $attempt did not start (status $status)"
done
exit 1
