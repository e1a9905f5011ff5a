#!/usr/bin/env bash
# Configures and builds one variant: normal (build/), asan (build-asan/) or tsan (build-tsan/).
#   scripts/build.sh [normal|asan|tsan] [ninja targets...]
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
cmake -S "$top" -B "$top/$dir" -G Ninja -DQV_SANITIZE="$san" >/dev/null
ninja -C "$top/$dir" "$@"
