#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang-15 (-DQV_FUZZ=ON) and runs each for a
# bounded time from a scratch copy of its committed seed corpus (the committed corpus never
# grows). Any crash, leak, timeout or sanitizer report fails the stage; the input that caused it
# is printed and kept in the scratch folder named in the message.
#   QV_FUZZ_BUILD_DIR  build folder (default: build-fuzz at the top of the tree)
#   QV_FUZZ_SECONDS    time per target (default: 20)
#   QV_NINJA_JOBS      build jobs (default: ninja's)
#   QV_FUZZ_PARALLEL   targets run at once (default: half the cores)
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

# Runs one target from a scratch copy of its corpus; the outcome goes to $work/status.
run_target() {
  local program=$1 corpus=$2 dict=$3
  local work=$scratch/$(basename "$program")
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -r "$corpus"/. "$work/corpus/"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$work/artifacts/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  if "$program" "${args[@]}" "$work/corpus" >"$work/log" 2>&1; then
    echo ok >"$work/status"
  else
    echo fault >"$work/status"
  fi
}

# Targets run side by side, half as many at a time as there are cores.
parallel=${QV_FUZZ_PARALLEL:-$(( $(nproc) / 2 ))}
[ "$parallel" -ge 1 ] || parallel=1
names=()
while IFS='|' read -r program corpus dict; do
  [ -n "$program" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  names+=("$(basename "$program")")
  echo "-- $(basename "$program"): ${seconds}s from $(ls "$corpus" | wc -l) seed inputs"
  run_target "$program" "$corpus" "$dict" &
done <"$dir/fuzz_targets.txt"
wait

failed=0
for name in "${names[@]}"; do
  work=$scratch/$name
  if [ "$(cat "$work/status" 2>/dev/null)" != ok ]; then
    failed=1
    echo "fuzz: $name found a fault; log and input in $work" >&2
    tail -n 60 "$work/log" >&2
    for a in "$work"/artifacts/*; do
      [ -e "$a" ] || continue
      echo "input $a:" >&2
      od -c "$a" | head -n 40 >&2
    done
  else
    echo "-- $name: $(grep -E '^stat::number_of_executed_units' "$work/log" || echo 'no stats')"
  fi
done

if [ "$failed" -ne 0 ]; then exit 1; fi
rm -rf "$scratch"
echo "fuzz: no findings"
