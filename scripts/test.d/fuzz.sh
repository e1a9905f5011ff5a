#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang-15 (-DQV_FUZZ=ON) and runs each for a
# bounded time from a scratch copy of its committed seed corpus (the committed corpus never
# grows). Any crash, leak, timeout or sanitizer report fails the stage; the input that caused it
# is printed and kept in the scratch folder named in the message.
#   QV_FUZZ_BUILD_DIR  build folder (default: build-fuzz at the top of the tree)
#   QV_FUZZ_SECONDS    time per target (default: 20)
#   QV_NINJA_JOBS      build jobs (default: ninja's)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=${QV_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${QV_FUZZ_SECONDS:-20}
for tool in clang-15 clang++-15; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
source "$top/scripts/test_env.sh"

CC=clang-15 CXX=clang++-15 cmake -S "$top" -B "$dir" -G Ninja -DQV_FUZZ=ON >/dev/null
ninja -C "$dir" ${QV_NINJA_JOBS:+-j "$QV_NINJA_JOBS"} fuzz_targets

scratch=$(mktemp -d /tmp/qv_fuzz_run_XXXXXX)
failed=0
while IFS='|' read -r program corpus dict; do
  [ -n "$program" ] || continue
  name=$(basename "$program")
  work=$scratch/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -r "$corpus"/. "$work/corpus/"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/artifacts/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  echo "-- $name: ${seconds}s from $(ls "$corpus" | wc -l) seed inputs"
  if ! "$program" "${args[@]}" "$work/corpus" >"$work/log" 2>&1; then
    failed=1
    echo "fuzz: $name found a fault; log and input in $work" >&2
    tail -n 60 "$work/log" >&2
    for a in "$work"/artifacts/*; do
      [ -e "$a" ] || continue
      echo "input $a:" >&2
      od -c "$a" | head -n 40 >&2
    done
  else
    grep -E "^(stat::number_of_executed_units|Done)" "$work/log" || true
  fi
done <"$dir/fuzz_targets.txt"

if [ "$failed" -ne 0 ]; then exit 1; fi
rm -rf "$scratch"
echo "fuzz: no findings"
