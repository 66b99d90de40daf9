#!/usr/bin/env bash
# Runs the 32-bit product itself: builds the win32 preset and runs its suite under Debian's
# 32-bit Wine inside qemu-i386-static (cmake/wine32-qemu-run.sh). The integration tests load
# build/win32/bin/vexlo_extension.dll, the very file that ships, through LoadLibrary.
#
# The Wine prefix is made once per build tree. Wine starts helper processes while it makes the
# prefix, and those need a binfmt_misc entry that hands 32-bit programs to qemu; the entry exists
# only for that time, and binfmt_misc is left as it was found, on failure too.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
jobs=${VEXLO_JOBS:-2}
build=$PWD/build/win32
prefix=$build/wineprefix
binfmt=/proc/sys/fs/binfmt_misc
entry=vexlo-qemu-i386

cmake --preset win32 >/dev/null || exit 1
cmake --build "$build" -j "$jobs" || exit 1

mounted_here=0
registered=0
booting=
restore_binfmt() {
  if [ -n "$booting" ]; then
    # Interrupted: end what Wine runs for the prefix, which is made anew next time.
    kill "$booting" 2>/dev/null
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null
  fi
  if ((registered)); then
    echo -1 >"$binfmt/$entry" && registered=0
  fi
  if ((mounted_here)); then
    umount "$binfmt" && mounted_here=0
  fi
  if ((registered || mounted_here)); then
    echo "test-win32: could not restore binfmt_misc (entry $entry, mounted here: $mounted_here)" >&2
    exit 1
  fi
}

create_prefix() {
  # Taken system-wide, so that no two build trees register or unmount at once.
  exec 9</usr/bin/qemu-i386-static
  flock 9
  [ -f "$prefix/.complete" ] && return 0
  trap restore_binfmt EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  if ! mountpoint -q "$binfmt"; then
    mount -t binfmt_misc binfmt_misc "$binfmt" || return 1
    mounted_here=1
  fi
  if [ -e "$binfmt/$entry" ]; then
    echo "test-win32: $binfmt/$entry is not ours to replace; remove it first" >&2
    return 1
  fi
  # i386 executables and shared objects; F opens qemu now, so that every process can use it.
  local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":$entry:M::$magic:$mask:/usr/bin/qemu-i386-static:F" >"$binfmt/register" || return 1
  registered=1

  echo "test-win32: creating the 32-bit Wine prefix in $prefix"
  local started=$SECONDS log=$build/wineprefix-create.log
  rm -rf "$prefix"
  # In the background, so that a signal reaches the traps at once.
  (
    timeout 600 cmake/wine32-qemu-run.sh "$build" wineboot -i
    timeout 120 env WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w
  ) >"$log" 2>&1 &
  booting=$!
  wait "$booting"
  booting=
  if [ ! -f "$prefix/system.reg" ]; then
    echo "test-win32: the prefix was not created; Wine said:" >&2
    cat "$log" >&2
    WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null
    rm -rf "$prefix"
    return 1
  fi
  touch "$prefix/.complete"
  echo "test-win32: prefix created in $((SECONDS - started)) s"
}

if [ ! -f "$prefix/.complete" ]; then
  # In a subshell, whose exit restores binfmt_misc as soon as the prefix is made.
  (create_prefix) || { echo "0 passed, 1 failed"; exit 1; }
fi

# Left out: the generator's checks run natively, not under Wine; the linux and win64 suites run
# them already.
log=$build/ctest-win32.log
# One test at a time: the runner lets only one Wine program start at once anyway.
ctest --test-dir "$build" --output-on-failure -j 1 --timeout 600 -E '^database_generator_test$' \
  2>&1 | tee "$log"
status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
if [ -z "$summary" ]; then
  echo "0 passed, 1 failed"
  exit 1
fi
failed=$(sed -E 's/.* ([0-9]+) tests? failed out of .*/\1/' <<<"$summary")
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
echo "$((total - failed)) passed, $failed failed"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
