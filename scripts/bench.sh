#!/usr/bin/env bash
# Builds the benchmarks in the linux-release preset and runs them: each benchmark beside its
# floor, then the start-delay overshoot and the main loop's drift on the real clock (about 35 s),
# then the reference host's socketcand throughput and how late python-can's frames reach it
# (about 25 s), then round trips through the module on --listen beside a plain-socket echo (a few
# seconds), then the host idle for 10 s and under the load of a timed replay far behind and of
# eight flooding clients: its stop, its ticks and a quiet client's frames (about 25 s; the log is
# made once under build/linux-release/responsive-bench), then a soak of its socketcand server:
# sessions that come and go, 64 clients at once and a 65th turned away, malformed floods beside a
# well-behaved client, memory and descriptors against their baseline (about 45 s), then its
# replay of a generated 2,000,000-frame candump log beside python-can's LogReader (about a
# minute; the logs are made once under build/linux-release/replay-bench), then its replay of
# the same frames as a BLF file beside python-can's BLFReader loop on that file
# (about 40 s; made once there by python-can's BLFWriter, about a minute more the first time),
# then the BLF reader alone beside python-can's BLFReader on a 400,000-frame file (about half a
# minute; made once under build/linux-release/blf-bench), then the frames per second that
# vexlo_host takes through --can vcan0 beside candump's own rate, in the qemu guest of
# scripts/can-vm.sh (about 15 s; the guest's parts are fetched once, see its header), then round
# trips through --can vcan0 beside a raw-socket echo in the guest (about 30 s).
# Not part of the test command. Options are passed to the benchmark program, e.g.
# --benchmark_filter=EveryMessage. VEXLO_BENCH_CYCLES=0 skips the main-loop measurement.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${VEXLO_JOBS:-2}
cycles=${VEXLO_BENCH_CYCLES:-10}

cmake --preset linux-release >/dev/null || exit 1
cmake --build build/linux-release -j "$jobs" --target vexlo_bench vexlo_bench_timing vexlo_host \
  vexlo_bench_echo_module vexlo_bench_counting_module vexlo_bench_capture_read \
  vexlo_bench_can_module vexlo_bench_plain_echo vexlo_bench_load_module vexlo_bench_can_echo ||
  exit 1

# Other work on the machine shows in the numbers.
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# Repetitions interleaved at random, so that a burst of load hits benchmark and floor alike.
build/linux-release/bin/vexlo_bench --benchmark_repetitions=7 \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --benchmark_report_aggregates_only=true "$@" || exit 1
echo
build/linux-release/bin/vexlo_bench_timing --waits=200 --cycles="$cycles" || exit 1
echo
mkdir -p build/linux-release/socketcand-bench
/usr/bin/python3 bench/socketcand/throughput.py --host build/linux-release/bin/vexlo_host \
  --module build/linux-release/bin/libvexlo_bench_echo_module.so \
  --work-dir build/linux-release/socketcand-bench || exit 1
echo
/usr/bin/python3 bench/socketcand/latency.py --host build/linux-release/bin/vexlo_host \
  --module build/linux-release/bin/libvexlo_bench_echo_module.so \
  --floor build/linux-release/bin/vexlo_bench_plain_echo || exit 1
echo
mkdir -p build/linux-release/responsive-bench
/usr/bin/python3 bench/responsive/responsive.py --host build/linux-release/bin/vexlo_host \
  --module build/linux-release/bin/libvexlo_bench_load_module.so \
  --work-dir build/linux-release/responsive-bench || exit 1
echo
mkdir -p build/linux-release/soak-bench
/usr/bin/python3 bench/soak/campaign.py --host "$PWD/build/linux-release/bin/vexlo_host" \
  --module "$PWD/build/linux-release/bin/libvexlo_bench_echo_module.so" \
  --work-dir "$PWD/build/linux-release/soak-bench" || exit 1
echo
mkdir -p build/linux-release/replay-bench
/usr/bin/python3 bench/replay/replay_rate.py --host build/linux-release/bin/vexlo_host \
  --module build/linux-release/bin/libvexlo_bench_counting_module.so \
  --work-dir build/linux-release/replay-bench || exit 1
echo
/usr/bin/python3 bench/replay/replay_rate.py --format blf --host build/linux-release/bin/vexlo_host \
  --module build/linux-release/bin/libvexlo_bench_counting_module.so \
  --work-dir build/linux-release/replay-bench || exit 1
echo
mkdir -p build/linux-release/blf-bench
/usr/bin/python3 bench/capture_formats/blf_read_rate.py \
  --reader build/linux-release/bin/vexlo_bench_capture_read \
  --work-dir build/linux-release/blf-bench || exit 1
echo
bash scripts/can-vm.sh prepare || exit 1
bash scripts/can-vm.sh run --timeout 600 -- \
  bash bench/socketcan/can_rate_guest.sh "$PWD/build/linux-release/bin" || exit 1
echo
bash scripts/can-vm.sh run --timeout 600 -- \
  bash bench/socketcan/latency_guest.sh "$PWD/build/linux-release/bin" || exit 1
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
