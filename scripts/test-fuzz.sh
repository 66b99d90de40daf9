#!/usr/bin/env bash
# Builds the fuzz targets with clang under ASan+UBSan and runs each for a bounded number of runs
# from a fixed seed. Any crash, sanitizer report, leak or timeout fails the step.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${VEXLO_FUZZ_DIR:-build/fuzz}
jobs=${VEXLO_JOBS:-2}
runs=${VEXLO_FUZZ_RUNS:-200000}
seconds=${VEXLO_FUZZ_SECONDS:-60}

source scripts/fuzz-targets.sh
build_fuzz_targets "$dir" Debug "$jobs" || exit 1

artifacts="$dir/fuzz-findings"
mkdir -p "$artifacts"
failed=()
for target in "${targets[@]}"; do
  echo "--- $target"
  if ! "$dir/bin/$target" -runs="$runs" -max_total_time="$seconds" -seed=1 "${fuzz_options[@]}" \
    -artifact_prefix="$artifacts/$target-" 2>&1 | tail -n 12; then
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz findings in: ${failed[*]} (inputs in $artifacts)"
  exit 1
fi
echo "all ${#targets[@]} fuzz targets clean"
