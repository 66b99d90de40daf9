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

source scripts/fuzz-targets.sh
build_fuzz_targets "$dir" RelWithDebInfo "$jobs" "${2:-}" || exit 1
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
  source scripts/fuzz-targets.sh  # arrays are not exported to the jobs
  mkdir -p "$dir/corpus/$target"
  start=$(date +%s)
  # The grown corpus comes first, so that new inputs go there and the seeds stay as they are.
  "$dir/bin/$target" -max_total_time="$seconds" -runs="$runs" "${fuzz_options[@]}" \
    -artifact_prefix="$findings/$target-" "$dir/corpus/$target" "fuzz/corpus/$target" \
    >"$dir/logs/$target.log" 2>&1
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
