#!/usr/bin/env bash
# The Linux kernel's CAN stack as a test peer: boots Debian's kernel under qemu with vcan and the
# kernel's ISO-TP (scripts/can-vm.sh, prepared once in build/can-vm/) and runs the checks of
# tests/can_vm/ there: the kernel's peers among themselves (about 35 s), then vexlo_host's --can of
# the linux build tree against them (95 to 150 s under load). About 2.5 minutes in all; 45 s more
# when the guest's parts are prepared anew (a first run fetches 71 MB, or can-vm.sh changed).
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/can-vm.sh prepare
cmake --preset linux >/dev/null
cmake --build build/linux -j "${VEXLO_JOBS:-2}" --target vexlo_host vexlo_extension \
  vexlo_socketcan_module
status=0
bash tests/can_vm/test_kernel_peers.sh || status=1
bash tests/can_vm/test_host_socketcan.sh || status=1
exit $status
