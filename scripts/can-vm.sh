#!/usr/bin/env bash
# Boots Debian's own Linux kernel under qemu, with software emulation, so that the kernel's CAN
# stack (vcan, can-raw, can-isotp, ...) and can-utils are test peers on machines whose kernel has
# no CAN support:
#
#   scripts/can-vm.sh prepare
#   scripts/can-vm.sh run [--share DIR]... [--timeout SECONDS] -- COMMAND [ARGS...]
#
# In the guest, COMMAND runs as root in the current directory (when the guest has it), with
# vcan0 (classic CAN) and vcan1 (CAN FD, MTU 72) up and can, can-raw, can-bcm, can-gw, can-isotp
# and can-j1939 loaded. The guest sees this machine's files read-only, under a throw-away layer of
# its own, so that the programs and libraries installed here (can-utils, python3 with python-can,
# programs built here) run there as they are; each --share DIR is mounted writable at its own path,
# for what COMMAND writes. COMMAND's output is this script's standard output, its exit status this
# script's. The guest is stopped after --timeout seconds (default 300): exit status 124 then; 125
# when the guest could not be set up (the kernel's messages then follow on standard error).
#
# `prepare` (idempotent; `run` needs it done) fetches the kernel package that linux-image-amd64
# depends on and busybox-static with `apt-get download` into build/can-vm/ (or $VEXLO_CAN_VM_CACHE)
# and unpacks them there, never installing them; it extracts the kernel's ELF image (the compressed
# one costs seconds of emulated decompression per boot) and makes an initramfs of busybox, the
# modules and an /init. It is done again when this script changes (without a new download).
#
# Measured on this 2-core machine with other builds running (load 5): preparation 22 s from an
# empty cache (a 71 MB download), 0.02 s once done; one run of `true` 7 to 9 s, boot to power-off.
# A program that loads much of this machine's files (python3 with python-can) starts in about 10 s
# more, as the guest reads them through emulated virtio.
set -eu
# No pipefail: `xz --single-stream` and `head` close their input early on purpose.

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VEXLO_CAN_VM_CACHE:-$root/build/can-vm}
parts=$cache/parts
python=/usr/bin/python3

# Loaded in this order; modprobe brings what each needs. virtio_pci first, so that the shares'
# devices exist when 9p looks for them.
guest_modules=(virtio_pci 9pnet_virtio 9p overlay can can_raw can_bcm can_gw can_isotp can_j1939
  can_dev vcan vxcan)

fail() {
  echo "can-vm: $*" >&2
  exit 2
}

need() {
  command -v "$1" >/dev/null 2>&1 || fail "$1 is missing: run scripts/setup.sh (it installs $2)"
}

usage() {
  sed -n '6,7p' "$0" | sed 's/^#  *//' >&2
  exit 2
}

# The newest .deb of a package in the cache; empty when there is none.
cached_deb() {
  local file
  file=$(ls -t "$cache/debs/$1"_*.deb 2>/dev/null | head -n 1) || true
  echo "$file"
}

download() {
  local package=$1
  if [ -n "$(cached_deb "$package")" ]; then return; fi
  mkdir -p "$cache/debs"
  # A package list older than the archive names a kernel the archive no longer has: update it
  # once and try again.
  if ! (cd "$cache/debs" && apt-get download -q "$package" >"$cache/download.log" 2>&1); then
    apt-get update -qq >>"$cache/download.log" 2>&1 || true
    (cd "$cache/debs" && apt-get download -q "$package" >>"$cache/download.log" 2>&1) ||
      fail "cannot download $package from Debian's archive (see $cache/download.log)"
  fi
}

prepare() {
  need qemu-system-x86_64 qemu-system-x86
  need xz xz-utils
  need apt-get apt
  need dpkg-deb dpkg
  mkdir -p "$cache"
  exec 9>"$cache/prepare.lock"
  flock 9
  # Done before, by this version of the script.
  if [ -f "$parts/ready" ] && [ "$parts/ready" -nt "$root/scripts/can-vm.sh" ]; then return; fi
  local started=$SECONDS
  local kernel_package
  kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
  if [ -z "$kernel_package" ]; then
    apt-get update -qq >/dev/null 2>&1 || true
    kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null |
      sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
  fi
  [ -n "$kernel_package" ] || fail "apt-cache names no kernel for linux-image-amd64"
  download "$kernel_package"
  download busybox-static

  rm -rf "$parts"
  mkdir -p "$parts/kernel" "$parts/busybox"
  echo "can-vm: unpacking $kernel_package" >&2
  # Only the kernel and the module folders the guest may need: the whole package is 400 MB.
  dpkg-deb --fsys-tarfile "$(cached_deb "$kernel_package")" |
    tar -x -C "$parts/kernel" --wildcards './boot/vmlinuz-*' './lib/modules/*/modules.builtin' \
      './lib/modules/*/modules.order' './lib/modules/*/kernel/net/*' \
      './lib/modules/*/kernel/fs/*' './lib/modules/*/kernel/drivers/net/can/*' \
      './lib/modules/*/kernel/drivers/virtio/*'
  dpkg-deb -x "$(cached_deb busybox-static)" "$parts/busybox"
  local busybox=$parts/busybox/bin/busybox
  [ -x "$busybox" ] || fail "busybox-static holds no bin/busybox"
  local version
  version=$(ls "$parts/kernel/lib/modules")
  [ -n "$version" ] && [ -f "$parts/kernel/boot/vmlinuz-$version" ] ||
    fail "$kernel_package holds no kernel image"

  # The ELF kernel inside the compressed image: it starts at the xz stream's magic.
  local image=$parts/kernel/boot/vmlinuz-$version
  local offset
  offset=$("$python" -c 'import sys; print(open(sys.argv[1], "rb").read().find(b"\xfd7zXZ\x00"))' \
    "$image")
  [ "$offset" -ge 0 ] || fail "no xz stream in $image"
  tail -c +$((offset + 1)) "$image" | xz -dc --single-stream >"$parts/vmlinux"
  [ "$(head -c 4 "$parts/vmlinux")" = $'\x7fELF' ] || fail "$image holds no ELF kernel"

  # The modules the guest loads and those they need, from the dependencies that depmod finds.
  "$busybox" depmod -b "$parts/kernel" "$version"
  local tree=$parts/initrd
  local moddir=lib/modules/$version
  mkdir -p "$tree/bin" "$tree/etc" "$tree/$moddir"
  "$python" - "$parts/kernel/$moddir" "$tree/$moddir" "${guest_modules[@]}" <<'EOF'
import os, shutil, sys
source, target, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
deps, by_name = {}, {}
for line in open(os.path.join(source, "modules.dep")):
    module, _, needs = line.partition(":")
    deps[module] = needs.split()
    by_name[os.path.basename(module)[:-3].replace("-", "_")] = module
builtin = {os.path.basename(l.strip())[:-3].replace("-", "_")
           for l in open(os.path.join(source, "modules.builtin"))}
todo = []
for name in wanted:
    if name in builtin:
        continue
    if name not in by_name:
        sys.exit(f"can-vm: the kernel has no module {name}")
    todo.append(by_name[name])
seen = set()
while todo:
    module = todo.pop()
    if module in seen:
        continue
    seen.add(module)
    todo.extend(deps[module])
for module in seen:
    os.makedirs(os.path.join(target, os.path.dirname(module)), exist_ok=True)
    shutil.copy2(os.path.join(source, module), os.path.join(target, module))
for name in ("modules.builtin", "modules.order"):
    shutil.copy2(os.path.join(source, name), os.path.join(target, name))
EOF
  "$busybox" depmod -b "$tree" "$version"
  printf '%s\n' "${guest_modules[@]}" >"$tree/etc/can-vm-modules"
  cp "$busybox" "$tree/bin/busybox"
  for applet in $("$busybox" --list); do
    [ -e "$tree/bin/$applet" ] || ln -s busybox "$tree/bin/$applet"
  done
  write_init >"$tree/init"
  chmod 755 "$tree/init"
  (cd "$tree" && find . | "$busybox" cpio -o -H newc >"$parts/initrd.cpio" 2>/dev/null)
  echo "$kernel_package" >"$parts/ready"
  echo "can-vm: prepared $kernel_package in $((SECONDS - started)) s" >&2
}

# The guest's first program (busybox sh): modules, the host's files under a writable layer, the
# shares, then the job's script on the second serial port, and power-off.
write_init() {
  cat <<'EOF'
#!/bin/sh
export PATH=/bin
stop() {
  echo "can-vm: $*"
  echo "RC=125"
  poweroff -f
}
mkdir -p /proc /sys /dev /job /host /layer /guest
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in $(cat /etc/can-vm-modules); do
  modprobe "$module" || stop "cannot load $module"
done
shares=trans=virtio,version=9p2000.L,msize=262144
mount -t 9p -o "$shares" job /job || stop "cannot mount the job's folder"
mount -t 9p -o "$shares,ro" hostroot /host || stop "cannot mount the host's files"
mount -t tmpfs -o mode=0755 layer /layer
mkdir -p /layer/upper /layer/work
mount -t overlay overlay -o lowerdir=/host,upperdir=/layer/upper,workdir=/layer/work /guest ||
  stop "cannot lay a writable layer over the host's files"
mount -t proc proc /guest/proc
mount -t sysfs sysfs /guest/sys
mount -t devtmpfs devtmpfs /guest/dev
mkdir -p /guest/dev/pts /guest/dev/shm /guest/job
mount -t devpts devpts /guest/dev/pts
mount -t tmpfs shm /guest/dev/shm
for folder in /tmp /run /var/tmp; do mount -t tmpfs -o mode=1777 tmp "/guest$folder"; done
mount -o bind /job /guest/job
while read -r tag path; do
  mkdir -p "/guest$path" && mount -t 9p -o "$shares" "$tag" "/guest$path" ||
    stop "cannot mount the share $path"
done </job/shares
# The command's output alone on the second port; the kernel's messages stay on the first.
stty -F /dev/ttyS1 raw -echo
chroot /guest /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM=dumb /bin/bash /job/guest.sh </dev/null >/dev/ttyS1 2>&1
rc=$?
echo "$rc" >/job/rc
# Waits until the port has sent what it holds, so that power-off loses nothing.
stty -F /dev/ttyS1 raw -echo
sync
echo "RC=$rc"
poweroff -f
EOF
}

# A -virtfs value: qemu's option syntax doubles commas.
virtfs() {
  echo "local,path=${1//,/,,},mount_tag=$2,security_model=none,multidevs=remap$3"
}

run() {
  local limit=300
  local shares=()
  while [ $# -gt 0 ]; do
    case $1 in
      --share)
        [ $# -ge 2 ] && [ -d "$2" ] || fail "--share needs an existing folder"
        shares+=("$(cd "$2" && pwd)")
        shift 2
        ;;
      --timeout)
        [ $# -ge 2 ] && [[ $2 =~ ^[0-9]+$ ]] || fail "--timeout needs whole seconds"
        limit=$2
        shift 2
        ;;
      --)
        shift
        break
        ;;
      *) usage ;;
    esac
  done
  [ $# -gt 0 ] || usage
  need qemu-system-x86_64 qemu-system-x86
  [ -f "$parts/ready" ] && [ -f "$parts/vmlinux" ] && [ -f "$parts/initrd.cpio" ] ||
    fail "the guest's parts are not prepared: run scripts/can-vm.sh prepare"

  mkdir -p "$cache/runs"
  local dir
  dir=$(mktemp -d "$cache/runs/run.XXXXXX")
  local reader=""
  # shellcheck disable=SC2064
  trap "[ -n \"\$reader\" ] && kill \$reader 2>/dev/null; rm -rf '$dir'" EXIT
  mkdir "$dir/job"
  local options=(-virtfs "$(virtfs "$dir/job" job "")" -virtfs "$(virtfs / hostroot ,readonly=on)")
  : >"$dir/job/shares"
  local i
  for i in "${!shares[@]}"; do
    echo "share$i ${shares[$i]}" >>"$dir/job/shares"
    options+=(-virtfs "$(virtfs "${shares[$i]}" "share$i" "")")
  done
  {
    cat <<'EOF'
set -e
ip link add dev vcan0 type vcan
# A vcan carries CAN FD unless told otherwise; its MTU changes only while it is down.
ip link set dev vcan0 mtu 16
ip link set dev vcan0 up
ip link add dev vcan1 type vcan
ip link set dev vcan1 mtu 72
ip link set dev vcan1 up
set +e
EOF
    printf 'cd %q 2>/dev/null || cd /\n' "$PWD"
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
  } >"$dir/job/guest.sh"

  # The command's output goes through a FIFO as it comes (qemu's pipe backend would read its own
  # output back).
  mkfifo "$dir/output"
  cat "$dir/output" &
  reader=$!
  local status=0
  timeout -k 5 "$limit" qemu-system-x86_64 -accel tcg -m 1024 -smp 1 -nodefaults -display none \
    -no-reboot -nic none -kernel "$parts/vmlinux" -initrd "$parts/initrd.cpio" \
    -append 'console=ttyS0 quiet panic=-1 cryptomgr.notests' \
    -serial "file:$dir/console" -serial "file:$dir/output" "${options[@]}" \
    </dev/null >"$dir/qemu.log" 2>&1 || status=$?
  # The reader ends when qemu closes the FIFO; one that never opened it leaves the reader waiting.
  for i in $(seq 50); do
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.1
  done
  kill "$reader" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
  reader=""
  if [ -f "$dir/job/rc" ]; then
    exit "$(cat "$dir/job/rc")"
  fi
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "can-vm: the guest was stopped after $limit s" >&2
    status=124
  else
    echo "can-vm: the guest ended without the command's exit status (qemu: $status)" >&2
    status=125
  fi
  tail -n 20 "$dir/qemu.log" "$dir/console" >&2 2>/dev/null || true
  exit "$status"
}

case ${1:-} in
  prepare) prepare ;;
  run)
    shift
    run "$@"
    ;;
  *) usage ;;
esac
