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
# The first Wine program to find no server starts it and Wine's own background programs
# (services.exe, explorer.exe, ...), which inherit that program's standard output and error and
# live as long as the server: its test's output stayed open, and ctest waited for it, until the
# server had been idle for 30 s. So the server and those programs are started here, away from the
# test's output, before the test's program. The server must not inherit the lock.
(
  flock 9
  pid=$(cat "$build/wineserver.pid" 2>/dev/null || true)
  if [ -z "$pid" ] || ! grep -qs wineserver "/proc/$pid/comm"; then
    /usr/lib/wine/wineserver -f -p30 </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$build/wineserver.pid"
    /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$build/wineserver.lock"
exec /usr/lib/wine/wine64 "$@"
