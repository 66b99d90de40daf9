#!/usr/bin/env bash
# The Linux kernel's CAN stack as a test peer: boots Debian's kernel under qemu with vcan and the
# kernel's ISO-TP (scripts/can-vm.sh, prepared once in build/can-vm/) and runs the checks of
# tests/can_vm/ there. About 45 s from an empty cache, 30 s after.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/can-vm.sh prepare
bash tests/can_vm/test_kernel_peers.sh
