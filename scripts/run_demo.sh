#!/usr/bin/env bash
# Sets the machine up, builds what the demo runs (the ninja target "demo": the three HDR
# transform deliverables, the libraries they load and the sample host, not the tests or
# benchmarks) and runs the sample host through each deliverable's entry table on the built-in
# synthetic HLG scene: one request of every kind, its status, its first and steady times and
# megapixels per second, and the outputs as PNG files under build/demo_out/<library>/. The build
# is quiet: one line when it is done, its whole output when it fails. JOBS=N sets the number of
# compile jobs (default: one per core). Options are passed on to the sample host, e.g.
#   bash scripts/run_demo.sh --scene 4000x3000 --repeat 3
#   bash scripts/run_demo.sh --p010 picture.p010 --size 4000x3000 [--stride 4032]
#   bash scripts/run_demo.sh --help
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh" --quiet
if [ ! -f "$top/build/build.ninja" ]; then
  echo "run_demo: building the libraries and the sample host in build/ (the first time takes a minute or so)"
fi
start=$(date +%s)
if ! log=$(QUIET=1 bash "$top/scripts/build.sh" normal demo 2>&1); then
  printf '%s\n' "$log" >&2
  echo "run_demo: the build failed" >&2
  exit 1
fi
echo "run_demo: build ready ($(($(date +%s) - start)) s)"
source "$top/scripts/test_env.sh"
export LD_LIBRARY_PATH="$top/build/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# Device paths (program cache, AITM curve files, dumps) under a folder of the build tree.
export HOST_DEVICE_ROOT="${HOST_DEVICE_ROOT:-$top/build/device_root}"
mkdir -p "$HOST_DEVICE_ROOT/data/data/com.tavon.camera"
# PoCL keeps its compiled kernels here, so later runs skip the first compile.
export POCL_CACHE_DIR="${POCL_CACHE_DIR:-$top/build/pocl_cache}"
libs=()
for lib in QuorvelHDRTransformCamera QuorvelHDRTransformQuick QuorvelPortraitHDRTransform; do
  libs+=("$top/build/lib/lib$lib.so")
done
exec "$top/build/bin/sample_host" --out "$top/build/demo_out" "$@" "${libs[@]}"
