#!/usr/bin/env bash
# Runs a Windows test program under 64-bit Wine with a prefix kept in the build tree.
# Usage: wine-run.sh <build-dir> <program.exe> [arguments...]
set -euo pipefail
build=$1
shift
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Several tests may start at once; only one creates the prefix.
  mkdir -p "$build"
  (
    flock 9
    [ -f "$WINEPREFIX/system.reg" ] || /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w || true
  ) 9>"$build/wineprefix.lock"
fi
# The first Wine process would otherwise start the server with its own standard error, and the
# server's diagnostics would then land in that test's output. A running server makes this a no-op.
/usr/lib/wine/wineserver -p30 </dev/null >/dev/null 2>&1 || true
exec /usr/lib/wine/wine64 "$@"
