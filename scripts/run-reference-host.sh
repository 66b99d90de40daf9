#!/usr/bin/env bash
# Builds the module and the reference host and runs the module's main job for a few seconds:
# the module's output window on standard output, its transmissions in a candump log.
# Usage: scripts/run-reference-host.sh [--wine] [--seconds N] [-- host options...]
#   --wine       the 64-bit Windows DLL and host under Wine instead of the native build
#   --seconds N  how long to run (default 7)
# Host options (see build/linux/bin/vexlo_host --help): --trace, --replay FILE, --keys LIST, ...
set -euo pipefail
cd "$(dirname "$0")/.."

preset=linux
seconds=7
while (($#)); do
  case $1 in
    --wine) preset=win64 ;;
    --seconds)
      seconds=${2:?--seconds needs a value}
      shift
      ;;
    --) shift; break ;;
    *) echo "run-reference-host: unknown option $1 (see the comment at the top)" >&2; exit 1 ;;
  esac
  shift
done

bash scripts/setup.sh
build=build/$preset
echo "run-reference-host: building vexlo_extension and vexlo_host ($preset)"
cmake --preset "$preset" >/dev/null
cmake --build "$build" -j "${VEXLO_JOBS:-2}" --target vexlo_extension vexlo_host >/dev/null

bin=$build/bin
module=
for candidate in vexlo_extension.dll vexlo_extension.so libvexlo_extension.so; do
  [ -f "$bin/$candidate" ] && module=$bin/$candidate && break
done
[ -n "$module" ] || { echo "run-reference-host: no module in $bin" >&2; exit 1; }

mkdir -p "$build/reference-host"
log=$PWD/$build/reference-host/transmissions.log
if [ "$preset" = win64 ]; then
  host=(cmake/wine-run.sh "$PWD/$build" "$PWD/$bin/vexlo_host.exe")
else
  host=("$PWD/$bin/vexlo_host")
fi
echo "run-reference-host: running $module for $seconds s"
status=0
"${host[@]}" --seconds "$seconds" --log "$log" "$@" "$PWD/$module" || status=$?
echo "run-reference-host: transmissions (candump format) in $log:"
cat "$log"
exit "$status"
