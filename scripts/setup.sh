#!/usr/bin/env bash
# Installs what the launcher needs on Debian, only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done < scripts/packages.txt
# Node.js may come from elsewhere than Debian; install Debian's only when there is none.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci takes a while even when nothing changed: it runs only when the
# installed packages were not made from this lock file.
if [[ -f ui/package.json ]]; then
  lock_sum=$(sha256sum ui/package-lock.json | cut -d' ' -f1)
  stamp=ui/node_modules/.installed-from-lock
  if [[ "$(cat "$stamp" 2>/dev/null)" != "$lock_sum" ]]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lock_sum" >"$stamp"
  fi
fi
