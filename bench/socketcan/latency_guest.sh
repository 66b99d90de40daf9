#!/usr/bin/env bash
# Runs inside the guest of scripts/can-vm.sh (scripts/bench.sh starts it): round trips on vcan0
# through vexlo_host --can vcan0 and the bench's echo module (0x300 answered on 0x301), beside the
# same round trip through a raw-socket echo there (the floor), each timed by a raw CAN socket
# (bench/socketcan/round_trip.py).
#
#   latency_guest.sh BIN [ROUND_TRIPS]
#
# BIN holds vexlo_host, libvexlo_bench_echo_module.so and vexlo_bench_can_echo (the linux-release
# build tree's bin/).
set -u
bin=$1
count=${2:-10000}
here=$(dirname "$0")
source "$here/../../tests/can_vm/guest_helpers.sh"

"$bin/vexlo_host" --can vcan0 --log /dev/null "$bin/libvexlo_bench_echo_module.so" \
  >/tmp/host.out 2>/tmp/host.err &
host=$!
await_receivers vcan0 raw 1 || exit 1
through_host=$(/usr/bin/python3 "$here/round_trip.py" vcan0 "$count") || {
  echo "no round trips through the host: $(cat /tmp/host.err)"
  exit 1
}
kill -TERM $host
wait $host

"$bin/vexlo_bench_can_echo" vcan0 &
echo_pid=$!
await_receivers vcan0 raw 1 || exit 1
through_echo=$(/usr/bin/python3 "$here/round_trip.py" vcan0 "$count") || exit 1
kill $echo_pid
wait $echo_pid 2>/dev/null

echo "round trip on vcan0 in the qemu guest (one emulated processor), $count each, us:"
echo "  vexlo_host --can vcan0: $through_host"
echo "  raw-socket echo:        $through_echo"
awk -v h="$through_host" -v e="$through_echo" 'BEGIN {
  split(h, a, " "); split(e, b, " ")
  printf "  host / floor: p50 %.1fx  p99 %.1fx\n", a[2] / b[2], a[4] / b[4]
}'
