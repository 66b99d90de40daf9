#!/usr/bin/env bash
# Builds the three presets and runs every test: the linux suite (ASan+UBSan), the win64 suite
# under Wine, the win32 export-table check, the fuzz targets for a bounded number of runs, the
# linux suite once under ThreadSanitizer and once under valgrind memcheck, and the win32 suite
# under emulated 32-bit Wine.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=${VEXLO_JOBS:-2}
failed=()
passed=0

started=$SECONDS
timings=()
step() {
  local name=$1
  shift
  echo "=== $name"
  local begun=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
  else
    failed+=("$name")
  fi
  timings+=("$(printf '%5d s  %s' $((SECONDS - begun)) "$name")")
}

# A step that runs beside the next one: its output is printed once it has ended.
step_beside() {
  beside_name=$1
  shift
  beside_log=build/$beside_name.log
  local begun=$SECONDS
  ("$@" >"$beside_log" 2>&1; echo "$? $((SECONDS - begun))" >"$beside_log.end") &
  beside_pid=$!
}
wait_beside() {
  wait "$beside_pid"
  echo "=== $beside_name"
  cat "$beside_log"
  local status seconds
  read -r status seconds <"$beside_log.end"
  if [ "$status" -eq 0 ]; then passed=$((passed + 1)); else failed+=("$beside_name"); fi
  timings+=("$(printf '%5d s  %s (beside the step after it)' "$seconds" "$beside_name")")
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build "build/$1" -j "$jobs"
}

step "build linux" build linux
step "build win64" build win64
step "build win32" build win32
step "test linux" ctest --test-dir build/linux --output-on-failure -j "$jobs"
step "test win64 (Wine)" ctest --test-dir build/win64 --output-on-failure -j "$jobs"
step "win32 exports" bash scripts/check-win32-exports.sh
# The kernel's CAN stack under qemu and the 32-bit product under qemu-i386 keep one core busy each
# with their emulated processor, so they run side by side, last.
for extra in scripts/test-*.sh; do
  case $extra in scripts/test-can-vm.sh | scripts/test-win32.sh) continue ;; esac
  step "$(basename "$extra" .sh)" bash "$extra"
done
step_beside test-can-vm bash scripts/test-can-vm.sh
step test-win32 bash scripts/test-win32.sh
wait_beside

echo "=== summary"
printf '%s\n' "${timings[@]}"
echo "$((SECONDS - started)) s in all"
for f in "${failed[@]}"; do echo "FAILED: $f"; done
echo "${passed} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
