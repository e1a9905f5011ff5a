#!/usr/bin/env bash
# Sets the machine up and runs the whole test suite: a normal build, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and the threaded suites under ThreadSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$top/scripts/setup.sh"
source "$top/scripts/test_env.sh"

run_ctest() {
  local dir=$1
  shift
  (cd "$top/$dir" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
}

echo "== format check"
bash "$top/scripts/check_format.sh"

echo "== layering check"
python3 "$top/scripts/check_layering.py"

echo "== normal build"
bash "$top/scripts/build.sh" normal
run_ctest build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
bash "$top/scripts/build.sh" asan
run_ctest build-asan

# Suites labelled "tsan" also run under ThreadSanitizer; only their targets are built.
tsan_targets=$(cd "$top/build" && ctest -N -L tsan | awk '/Test +#/{print $3}')
if [ -n "$tsan_targets" ]; then
  echo "== ThreadSanitizer build"
  bash "$top/scripts/build.sh" tsan $tsan_targets
  run_ctest build-tsan -L tsan
fi

# Extra stages (cross builds and the like), one script each.
for stage in "$top"/scripts/test.d/*.sh; do
  [ -e "$stage" ] || continue
  echo "== $(basename "$stage" .sh)"
  bash "$stage"
done
