#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's archive and builds the preload library
# that the emulated 32-bit Wine runs with; does nothing when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake ninja-build python3 g++ clang googletest libgtest-dev libgmock-dev libbenchmark-dev
  libclang-rt-14-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
  binutils-mingw-w64-x86-64 wine64 socat python3-can can-utils clang-format valgrind
  python3-canmatrix nlohmann-json3-dev
  # lld links the 64-bit Windows test programs (CMakeLists.txt says why).
  lld
  # zlib decompresses BLF captures, natively and in the Windows builds of the reference host.
  zlib1g-dev libz-mingw-w64-dev
  # The 32-bit product runs under Debian's 32-bit Wine, emulated by qemu (scripts/test-win32.sh).
  wine32:i386 wine32-preloader:i386 qemu-user-static gcc-i686-linux-gnu
  libc6-dev-i386-cross
  # The Linux kernel's CAN stack as a test peer: Debian's kernel booted under qemu
  # (scripts/can-vm.sh); xz unpacks its image, and the guest runs this machine's ip and can-utils.
  qemu-system-x86 xz-utils iproute2)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The preload library that lets Debian's 32-bit Wine run under qemu (see wine32_qemu_preload/):
# 32-bit where it does its work, and empty under the 64-bit name, so that one LD_PRELOAD with $LIB
# suits the 64-bit wineserver as well.
sources=(wine32_qemu_preload/*.c)
for target in i686-linux-gnu:lib/i386-linux-gnu x86_64-linux-gnu:lib/x86_64-linux-gnu; do
  out=build/wine32_qemu_preload/${target#*:}/wine32_qemu_preload.so
  stale=0
  [ -f "$out" ] || stale=1
  for source in "${sources[@]}"; do
    if [ "$source" -nt "$out" ]; then stale=1; fi
  done
  if ((stale)); then
    mkdir -p "$(dirname "$out")"
    "${target%%:*}-gcc" -O2 -Wall -Wextra -shared -fPIC -pthread -o "$out" "${sources[@]}" -ldl
  fi
done
