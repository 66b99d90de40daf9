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
# Each target runs on one core: they run $jobs at a time, each one's output kept until it ends.
outputs="$dir/fuzz-outputs"
rm -rf "$outputs"
mkdir -p "$outputs"
run_target() {
  local target=$1
  if "$dir/bin/$target" -runs="$runs" -max_total_time="$seconds" -seed=1 "${fuzz_options[@]}" \
    -artifact_prefix="$artifacts/$target-" >"$outputs/$target.log" 2>&1; then
    touch "$outputs/$target.clean"
  fi
}
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait
failed=()
for target in "${targets[@]}"; do
  echo "--- $target"
  tail -n 12 "$outputs/$target.log"
  [ -f "$outputs/$target.clean" ] || failed+=("$target")
done
if ((${#failed[@]})); then
  echo "fuzz findings in: ${failed[*]} (inputs in $artifacts)"
  exit 1
fi
echo "all ${#targets[@]} fuzz targets clean"
