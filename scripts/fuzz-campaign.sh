#!/usr/bin/env bash
# Fuzzes every target for SECONDS seconds each, starting from the seeds kept in
# fuzz/corpus/<target>/ (what the fuzzer adds stays in the build tree), optimised under ASan+UBSan,
# VEXLO_JOBS targets at a time; a target stops early after VEXLO_FUZZ_CAMPAIGN_RUNS runs when
# that is set. Prints runs, seconds and findings per target; any finding fails. TARGETS, a regular
# expression, picks some of the targets (all by default).
#   scripts/fuzz-campaign.sh SECONDS [TARGETS]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: scripts/fuzz-campaign.sh SECONDS (per target) [TARGETS (regular expression)]"
  exit 1
fi
dir=${VEXLO_FUZZ_CAMPAIGN_DIR:-build/fuzz-campaign}
jobs=${VEXLO_JOBS:-2}
runs=${VEXLO_FUZZ_CAMPAIGN_RUNS:--1}

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "-DVEXLO_SANITIZE=address;undefined" \
  >/dev/null || exit 1
pick=${2:-.}
mapfile -t targets < <(ctest --test-dir "$dir" -N -R '^fuzz_' | sed -n 's/^ *Test *#[0-9]*: *//p' |
  grep -E -- "$pick")
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets found${2:+ matching $2}"
  exit 1
fi
cmake --build "$dir" -j "$jobs" --target "${targets[@]}" >/dev/null || exit 1
for target in "${targets[@]}"; do
  if [[ ! -d fuzz/corpus/$target ]]; then
    echo "no seeds in fuzz/corpus/$target"
    exit 1
  fi
done

findings="$dir/findings"
mkdir -p "$findings" "$dir/logs"
run_target() {
  local target=$1 start end
  mkdir -p "$dir/corpus/$target"
  start=$(date +%s)
  # The grown corpus comes first, so that new inputs go there and the seeds stay as they are.
  "$dir/bin/$target" -max_total_time="$seconds" -runs="$runs" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target-" \
    "$dir/corpus/$target" "fuzz/corpus/$target" >"$dir/logs/$target.log" 2>&1
  end=$(date +%s)
  echo "$((end - start))" >"$dir/logs/$target.seconds"
}
export -f run_target
export dir seconds runs findings
rm -f "$findings"/*
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'

total=0
printf '%-28s %14s %8s %9s\n' target runs seconds findings
for target in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$target.log" | tail -n 1)
  found=$(find "$findings" -name "$target-*" | wc -l)
  total=$((total + found))
  printf '%-28s %14s %8s %9s\n' "$target" "${runs:-?}" "$(cat "$dir/logs/$target.seconds")" "$found"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; logs in $dir/logs"
if ((total)); then
  echo "$total findings (inputs in $findings)"
  exit 1
fi
echo "no findings"
