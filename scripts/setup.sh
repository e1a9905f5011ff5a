#!/usr/bin/env bash
# Installs every Debian package the project needs (idempotent). Package lists live in
# scripts/packages/*.txt, one name per line, '#' starts a comment. With --bench it also installs
# the benchmark-only packages of scripts/packages/bench/*.txt (never needed to build or test);
# --quiet prints nothing when every package is present. The check reads dpkg's status without
# taking its lock, so it works while another process holds the package manager: apt runs only
# when a package is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here"/packages/*.txt)
quiet=0
for arg in "$@"; do
  case "$arg" in
    --bench) lists+=("$here"/packages/bench/*.txt) ;;
    --quiet) quiet=1 ;;
    *) echo "setup: unknown option $arg" >&2; exit 2 ;;
  esac
done
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | awk 'NF{print $1}' | sort -u)
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  if [ "$quiet" = 0 ]; then echo "setup: all ${#wanted[@]} packages present"; fi
  exit 0
fi
echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
