#!/usr/bin/env bash
# Runs a 32-bit Windows program under Debian's 32-bit Wine, all of it emulated by
# qemu-i386-static (32-bit code does not run natively here). The prefix in the build tree is
# made once by scripts/test-win32.sh; a run needs no binfmt entry, so it must not start child
# processes.
# Usage: wine32-qemu-run.sh <build-dir> <program.exe> [arguments...]
set -euo pipefail
build=$1
shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="$build/wineprefix"
export WINEARCH=win32
# Else the loader re-executes itself, which fails under qemu.
export WINELOADERNOEXEC=1
export WINEDEBUG=-all
# Under emulation explorer and winedevice crash when winedbg and wineboot may start, and a run
# can hang. Only the prefix creation runs wineboot.
overrides=mscoree,mshtml,winemenubuilder.exe,winedbg.exe
if [ "${1:-}" = wineboot ]; then
  export WINEDLLOVERRIDES="$overrides="
else
  if [ ! -f "$WINEPREFIX/.complete" ]; then
    echo "wine32-qemu-run: no 32-bit Wine prefix in $build (scripts/test-win32.sh makes it)" >&2
    exit 1
  fi
  export WINEDLLOVERRIDES="$overrides,wineboot.exe="
fi
# Mends what qemu does differently from the kernel (see wine32_qemu_preload/); the 64-bit
# wineserver gets the empty library of the same name.
preload=$source_dir/build/wine32_qemu_preload
if [ ! -f "$preload/lib/i386-linux-gnu/wine32_qemu_preload.so" ]; then
  echo "wine32-qemu-run: $preload is not built (scripts/setup.sh builds it)" >&2
  exit 1
fi
export LD_PRELOAD="$preload/\$LIB/wine32_qemu_preload.so"
# As in wine-run.sh: a server started here keeps its diagnostics out of the test's output. It is
# started before the lock below, so that it never holds the lock.
/usr/lib/wine/wineserver -p30 </dev/null >/dev/null 2>&1 || true
# Every program started from here tries to run the disabled wineboot, and one that starts while
# another is trying waits five minutes for a boot that never comes: one program at a time.
# Without the preloader Wine spends a minute placing its memory and then fails.
exec flock -o "$build/wine32-run.lock" \
  qemu-i386-static /usr/lib/wine/wine-preloader /usr/lib/wine/wine "$@"
