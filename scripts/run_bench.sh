#!/usr/bin/env bash
# Builds the benchmark programs (normal build) and runs each of them, then writes the summary
# tables they print to bench/RESULTS.md. Benchmarks are never part of the test command. The
# soak (build/bench/soak_bench: 2,000 requests at 12 MP, about twenty minutes) measures memory,
# not speed, and is run on its own.
#   scripts/run_bench.sh [extra Google Benchmark flags...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" --bench
source "$top/scripts/test_env.sh"
mapfile -t programs < <(cmake -S "$top" -B "$top/build" -G Ninja >/dev/null &&
  ninja -C "$top/build" -t targets all |
  awk -F': ' '$1 ~ /_bench$/ && $1 !~ /soak_bench$/ && $2 ~ /EXECUTABLE_LINKER/ {print $1}' | sort -u)
ninja -C "$top/build" "${programs[@]}"
out="$top/bench/RESULTS.md"
tmp=$(mktemp)
{
  echo "# Benchmark results"
  echo
  echo "Made by scripts/run_bench.sh on $(date -u +%Y-%m-%d), $(nproc) cores"
  echo "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')), load average at the start"
  echo "$(cut -d' ' -f1 /proc/loadavg). Ratios compare each implementation with the reference beside it"
  echo "in the same run."
} >"$tmp"
for p in "${programs[@]}"; do
  exe="$top/build/$p"
  echo "== $p"
  "$exe" "$@" | tee "$tmp.run"
  { echo; sed -n '/^### /,$p' "$tmp.run"; } >>"$tmp"
done
mv "$tmp" "$out"
rm -f "$tmp.run"
echo "bench: summary in $out"
