#!/usr/bin/env bash
# The Linux kernel's CAN stack as a test peer, in the guest that scripts/can-vm.sh boots: cangen's
# frames all reach candump; the kernel's ISO-TP carries 20 and 4095 bytes on classic CAN and a
# transfer in 64-byte frames on CAN FD; a program built here (static) sends and receives CAN FD
# frames on a raw socket beside can-utils. The checks run in the guest
# (kernel_peers_guest.sh); their logs stay in WORK (default build/can-vm/kernel-peers).
#
#   tests/can_vm/test_kernel_peers.sh [WORK]
#
# Needs `scripts/can-vm.sh prepare` done; scripts/test-can-vm.sh does it and runs this.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$root/build/can-vm/kernel-peers}
rm -rf "$work"
mkdir -p "$work"
# Static, so that it needs nothing of the guest; the guest could run a program linked against
# this machine's libraries as well, as it sees them.
g++ -std=c++17 -static -O1 -Wall -Wextra -Werror -o "$work/fd_raw_peer" \
  "$root/tests/can_vm/fd_raw_peer.cpp" || exit 1
started=$SECONDS
"$root/scripts/can-vm.sh" run --share "$work" --timeout 600 -- \
  bash "$root/tests/can_vm/kernel_peers_guest.sh" "$work"
status=$?
echo "kernel peers: exit status $status after $((SECONDS - started)) s (logs in $work)"
exit $status
