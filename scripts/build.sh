#!/usr/bin/env bash
# Configures (the first time only) and builds one variant: normal (build/), asan (build-asan/) or
# tsan (build-tsan/). Later runs leave configuring to ninja, which re-runs CMake itself when a
# build file has changed.
#   scripts/build.sh [normal|asan|tsan] [ninja targets...]
# JOBS=N runs N compile jobs at once (default: one per core, from nproc). QUIET=1 shows no
# progress lines, only the output of commands that fail or warn.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
variant=${1:-normal}
shift || true
case "$variant" in
  normal) dir=build; san="" ;;
  asan) dir=build-asan; san=address ;;
  tsan) dir=build-tsan; san=thread ;;
  *) echo "unknown variant $variant" >&2; exit 2 ;;
esac
jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a positive number, not \"$jobs\"" >&2
  exit 2
fi
if [ ! -f "$top/$dir/build.ninja" ]; then
  cmake -S "$top" -B "$top/$dir" -G Ninja -DQV_SANITIZE="$san" >/dev/null
fi
flags=(-j "$jobs")
if [ "${QUIET:-0}" = 1 ]; then flags+=(--quiet); fi
ninja -C "$top/$dir" "${flags[@]}" "$@"
