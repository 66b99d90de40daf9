#!/usr/bin/env bash
# Builds the fuzz targets with clang under ASan+UBSan and runs each for a bounded number of runs
# from a fixed seed. Any crash, sanitizer report, leak or timeout fails the step.
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${VEXLO_FUZZ_DIR:-build/fuzz}
jobs=${VEXLO_JOBS:-2}
runs=${VEXLO_FUZZ_RUNS:-200000}
seconds=${VEXLO_FUZZ_SECONDS:-60}

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXLO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "-DVEXLO_SANITIZE=address;undefined" \
  >/dev/null || exit 1
# Every test that fuzz/CMakeLists.txt registers is a fuzz target of the same name.
mapfile -t targets < <(ctest --test-dir "$dir" -N -R '^fuzz_' | sed -n 's/^ *Test *#[0-9]*: *//p')
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets found"
  exit 1
fi
cmake --build "$dir" -j "$jobs" --target "${targets[@]}" || exit 1

artifacts="$dir/fuzz-findings"
mkdir -p "$artifacts"
failed=()
for target in "${targets[@]}"; do
  echo "--- $target"
  # Up to 8 KiB per input, so that messages longer than the long record are tried too.
  if ! "$dir/bin/$target" -runs="$runs" -max_total_time="$seconds" -seed=1 -max_len=8192 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    2>&1 | tail -n 12; then
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz findings in: ${failed[*]} (inputs in $artifacts)"
  exit 1
fi
echo "all ${#targets[@]} fuzz targets clean"
