#!/usr/bin/env bash
# Runs a Windows test program under 64-bit Wine with a prefix kept in the build tree.
# Usage: wine-run.sh <build-dir> <program.exe> [arguments...]
set -euo pipefail
build=$1
shift
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# wineboot writes system.reg long before the prefix is ready, so readiness has a marker of its own
# that is written only once the prefix has settled.
ready="$WINEPREFIX/.vexlo-ready"
if [ ! -f "$ready" ]; then
  # Several tests may start at once; only one creates the prefix, the others wait for it.
  mkdir -p "$build"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
      /usr/lib/wine/wineserver -w || true
      touch "$ready"
    fi
  ) 9>"$build/wineprefix.lock"
fi
# The first Wine process would otherwise start the server with its own standard error, and the
# server's diagnostics would then land in that test's output. A running server makes this a no-op.
/usr/lib/wine/wineserver -p30 </dev/null >/dev/null 2>&1 || true
exec /usr/lib/wine/wine64 "$@"
