#!/usr/bin/env bash
# Runs inside the guest of scripts/can-vm.sh (scripts/bench.sh starts it): how fast vexlo_host
# --can vcan0 takes frames from the kernel, file descriptor to user logic, beside candump on the
# same interface. In each round the reader is held (SIGSTOP) while cangen queues a burst of BURST
# frames and one more on 0x101 in its receive buffer (half a MiB asked by both, which holds them),
# then let go; the round lasts until the last frame has been read: the module says when it reached
# user logic, candump ends after it. Prints the median rate of ROUNDS rounds of each.
#
#   can_rate_guest.sh BIN [BURST] [ROUNDS]
#
# BIN holds vexlo_host and libvexlo_bench_can_module.so (the linux-release build tree's bin/).
set -u
bin=$1
burst=${2:-1000}
rounds=${3:-5}
source "$(dirname "$0")/../../tests/can_vm/guest_helpers.sh"
frames=$((burst + 1))

# Microseconds of the wall clock, without starting a program.
now_us() {
  local now=${EPOCHREALTIME/./}
  echo $((10#$now))
}

fill() {
  kill -STOP "$1"
  cangen -g 0 -n "$burst" -I 100 -L 8 -D i vcan0
  cansend vcan0 101#00
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

host_rates=()
"$bin/vexlo_host" --can vcan0 --log /dev/null "$bin/libvexlo_bench_can_module.so" \
  >/tmp/host.out 2>/tmp/host.err &
host=$!
await_receivers vcan0 raw 1 || exit 1
for round in $(seq "$rounds"); do
  fill $host
  start=$(now_us)
  kill -CONT $host
  await_count /tmp/host.out '^burst of' "$round" 60 || {
    echo "the host read no burst within 60 s: $(cat /tmp/host.err)"
    exit 1
  }
  read -r count end <<<"$(sed -n "${round}s/^burst of \([0-9]*\) messages, its last at \([0-9]*\) us$/\1 \2/p" \
    /tmp/host.out)"
  if [ "$count" -ne "$frames" ]; then
    echo "the host read $count of $frames frames: $(cat /tmp/host.err)"
    exit 1
  fi
  host_rates+=($((frames * 1000000 / (end - start))))
done
kill -TERM $host
wait $host

dump_rates=()
for round in $(seq "$rounds"); do
  timeout 60 candump -r 524288 -n "$frames" vcan0 >/dev/null &
  dump=$!
  await_receivers vcan0 raw 1 || exit 1
  fill $dump
  start=$(now_us)
  kill -CONT $dump
  wait $dump || {
    echo "candump did not read the $frames frames within 60 s"
    exit 1
  }
  end=$(now_us)
  dump_rates+=($((frames * 1000000 / (end - start))))
done

host_rate=$(printf '%s\n' "${host_rates[@]}" | median)
dump_rate=$(printf '%s\n' "${dump_rates[@]}" | median)
echo "SocketCAN in the qemu guest (one emulated processor), bursts of $frames frames on vcan0" \
  "drained from the receive buffer, median of $rounds:"
printf '  vexlo_host --can vcan0 to user logic: %8d frames/s (rounds: %s)\n' "$host_rate" \
  "${host_rates[*]}"
printf '  candump vcan0 to /dev/null:           %8d frames/s (rounds: %s)\n' "$dump_rate" \
  "${dump_rates[*]}"
awk -v h="$host_rate" -v d="$dump_rate" 'BEGIN { printf "  ratio: %.2fx candump'"'"'s rate\n", h / d }'
