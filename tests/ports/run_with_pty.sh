#!/usr/bin/env bash
# Runs a serial-port test program against a socat pseudo-terminal pair. The program's port is
# one end (VEXLO_TEST_PTY_DEVICE; under Wine also COM<port>), its peer the other end
# (VEXLO_TEST_PTY_PEER; under Wine also COM<port+1>). Creating VEXLO_TEST_STOP_FILE ends socat,
# which hangs both ends up. Creating VEXLO_TEST_REMOVE_FILE removes the names of the program's
# end (the link and the COM link); the file is deleted once that is done.
# Usage: run_with_pty.sh <native|wine|wine32> <build-dir> <port> <program> [arguments...]
set -euo pipefail
mode=$1 build=$2 port=$3 program=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
socat_pid= watcher_pids=() links=()
cleanup() {
  for pid in "${watcher_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  for link in "${links[@]}"; do rm -f "$link"; done
  rm -rf "$dir"
}
trap cleanup EXIT

socat -d -d "pty,raw,echo=0,link=$dir/a" "pty,raw,echo=0,link=$dir/b" 2>"$dir/socat.log" &
socat_pid=$!
for _ in $(seq 100); do
  [ -e "$dir/a" ] && [ -e "$dir/b" ] && break
  sleep 0.05
done
[ -e "$dir/a" ] && [ -e "$dir/b" ] || { cat "$dir/socat.log" >&2; exit 1; }
if [ "$mode" = wine ] || [ "$mode" = wine32 ]; then
  links=("$build/wineprefix/dosdevices/com$port" "$build/wineprefix/dosdevices/com$((port + 1))")
fi
(while [ ! -e "$dir/stop-peer" ]; do sleep 0.05; done; kill "$socat_pid") &
watcher_pids+=($!)
(
  while [ ! -e "$dir/remove-device" ]; do sleep 0.05; done
  rm -f "$dir/a" ${links[0]:+"${links[0]}"}
  rm -f "$dir/remove-device"
) &
watcher_pids+=($!)

export VEXLO_TEST_PTY_DEVICE=$dir/a VEXLO_TEST_PTY_PEER=$dir/b VEXLO_TEST_COM_PORT=$port
export VEXLO_TEST_STOP_FILE=$dir/stop-peer VEXLO_TEST_REMOVE_FILE=$dir/remove-device
if [ "$mode" = wine ] || [ "$mode" = wine32 ]; then
  runner=$here/../../cmake/wine-run.sh
  # The 32-bit prefix is made before the suite runs (scripts/test-win32.sh).
  [ "$mode" = wine32 ] && runner=$here/../../cmake/wine32-qemu-run.sh
  # The prefix must exist before its COM links can be made.
  [ -f "$build/wineprefix/system.reg" ] || "$runner" "$build" cmd.exe /c exit 0 >/dev/null 2>&1
  ln -sfn "$(readlink -f "$dir/a")" "${links[0]}"
  ln -sfn "$(readlink -f "$dir/b")" "${links[1]}"
  "$runner" "$build" "$program" "$@"
else
  "$program" "$@"
fi
