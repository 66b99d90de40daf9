#!/usr/bin/env bash
# vexlo_host's --can against the Linux kernel's CAN stack, in the guest that scripts/can-vm.sh
# boots: can-utils, the kernel's ISO-TP and python-can's socketcan interface as its peers, with the
# host and the modules of the linux build tree (ASan+UBSan). The checks run in the guest
# (host_socketcan_guest.sh); their logs stay in WORK (default build/can-vm/host-socketcan).
# Measured on this 2-core machine with other builds running (load 6 to 7): 95 to 150 s, of which
# the 10,000 frames of cangen take about 35 s and python-can's start about 20 s.
#
#   tests/can_vm/test_host_socketcan.sh [WORK]
#
# Needs `scripts/can-vm.sh prepare` done and vexlo_host, vexlo_extension and
# vexlo_socketcan_module built in build/linux; scripts/test-can-vm.sh does both and runs this.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$root/build/can-vm/host-socketcan}
bin=$root/build/linux/bin
for file in vexlo_host libvexlo_extension.so libvexlo_socketcan_module.so; do
  [ -f "$bin/$file" ] || {
    echo "host socketcan: $bin/$file is not built"
    exit 1
  }
done
rm -rf "$work"
mkdir -p "$work"
started=$SECONDS
"$root/scripts/can-vm.sh" run --share "$work" --timeout 900 -- \
  bash "$root/tests/can_vm/host_socketcan_guest.sh" "$work" "$bin"
status=$?
echo "host socketcan: exit status $status after $((SECONDS - started)) s (logs in $work)"
exit $status
