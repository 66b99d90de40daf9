#!/usr/bin/env bash
# Runs inside the guest of scripts/can-vm.sh (test_host_socketcan.sh starts it): vexlo_host's
# --can against the kernel's CAN stack, with can-utils, the kernel's ISO-TP and python-can's
# socketcan interface as its peers, on vcan0 (classic CAN), vcan1 (CAN FD) and a vcan2 made here.
# BIN holds vexlo_host and the modules (the build tree's bin/); WORK, a shared folder, receives
# the logs. Prints one line per check; the exit status is the number of failed checks.
#
#   host_socketcan_guest.sh WORK BIN
set -u
work=$1
bin=$2
source "$(dirname "$0")/guest_helpers.sh"
host=$bin/vexlo_host
module=$bin/libvexlo_socketcan_module.so
# The host's output line by line is slow through a share: it goes to the guest's memory, and to
# WORK at the end.
out=/tmp/socketcan
port=29536
mkdir -p "$out"
trap 'cp -r "$out/." "$work/"' EXIT

# The module's lines of received messages whose fields match: "NETWORK|ID|FLAGS|LENGTH" as
# extended regular expressions.
received() {
  grep -E "^rx\|$1\|" "$out/host.out"
}
hex_of() {
  pattern "$1" | tr -d ' '
}
# The sum of the frames that the host says were lost on an interface.
lost_on() {
  sed -n "s/^vexlo_host: $1 ([^)]*): \([0-9]*\) received frames were lost.*/\1/p" \
    "$out/host.err" | awk '{ n += $1 } END { print n + 0 }'
}

# An interface that cannot serve is refused before the module starts, with exit status 2 and a
# message that says why.
refused() {
  local name=$1 iface=$2 text=$3
  "$host" --log - --can "$iface" "$module" >"$out/$name.out" 2>"$out/$name.err"
  local status=$?
  if [ $status -eq 2 ] && grep -qF -- "$text" "$out/$name.err" &&
    ! grep -q '^rx' "$out/$name.out"; then
    pass "--can $iface refused: $text"
  else
    fail "--can $iface: exit status $status; it said: $(cat "$out/$name.err")"
  fi
}
ip link add dev vcan2 type vcan
refused missing vcan9 "this system has no network interface 'vcan9'"
refused not_can lo "'lo' is no CAN interface"
refused down vcan2 "vcan2 is down; bring it up first"
ip link set dev vcan2 up
# A classic interface, for a CAN FD network.
ip link add dev vcan3 type vcan
ip link set dev vcan3 mtu 16
ip link set dev vcan3 up
# For the socketcand server beside the interfaces.
ip link set dev lo up

# vcan0 classic CAN on a classic network, vcan1 CAN FD on a CAN FD one, vcan2 CAN FD on a classic
# one, vcan3 classic on a CAN FD one (HS CAN3).
"$host" --can vcan0 --can vcan1=can9 --can vcan2="MS CAN" --can vcan3=can10 --listen $port \
  --log "$out/host.log" "$module" >"$out/host.out" 2>"$out/host.err" &
host_pid=$!
await_text "$out/host.err" "SocketCAN interface vcan3 bridged" ||
  echo "the host did not bridge its interfaces within 60 s: $(cat "$out/host.err")"

# cangen's 10,000 frames, one every millisecond, 29-bit identifiers (the diagnostic ones are
# 11-bit) of random lengths and bytes: all reach the module, in order, each as sent.
timeout 120 cangen -e -g 1 -n 10000 -v vcan0 >"$out/cangen.sent"
await_count "$out/host.out" '^rx\|HS CAN\|[0-9A-F]{8}\|' 10000
awk '{ gsub(/\./, "", $2); print $2 }' "$out/cangen.sent" >"$out/cangen.sent.frames"
received 'HS CAN\|[0-9A-F]{8}\|20' | awk -F'|' '{ print $3 "#" $6 }' >"$out/cangen.received.frames"
sent=$(wc -l <"$out/cangen.sent.frames")
if [ "$sent" -eq 10000 ] && cmp -s "$out/cangen.sent.frames" "$out/cangen.received.frames"; then
  pass "cangen's 10,000 frames on vcan0 all reached the module, in order"
else
  fail "cangen sent $sent frames, the module got $(wc -l <"$out/cangen.received.frames");" \
    "first difference: $(diff "$out/cangen.sent.frames" "$out/cangen.received.frames" | head -3)"
fi
backwards=$(received 'HS CAN\|[0-9A-F]{8}\|' | awk -F'|' '$7 < last { n++ } { last = $7 } END { print n + 0 }')
lost_before=$(lost_on vcan0)
if [ "$backwards" -eq 0 ] && [ "$lost_before" -eq 0 ]; then
  pass "their times never go backwards, and none was lost"
else
  fail "$backwards frames earlier than the one before; $lost_before lost"
fi

# The module's answer to a request reaches candump; the host does not read it back.
timeout 60 candump -L -n 1 vcan0,6F1:7FF >"$out/answer.candump" &
dump=$!
await_receivers vcan0 raw 2
cansend vcan0 6F0#000500
wait $dump
cansend vcan0 126#01
await_text "$out/host.out" '^rx\|HS CAN\|126\|'
if [ "$(frames_of "$out/answer.candump")" = "vcan0 6F1#0001020304" ] &&
  [ "$(received 'HS CAN\|6F1' | wc -l)" -eq 0 ]; then
  pass "the module's answer on vcan0 reached candump, and not the module"
else
  fail "candump read '$(cat "$out/answer.candump")'; the module read $(received 'HS CAN\|6F1')"
fi

# An error frame reaches the module's error entry point: class, bytes 0-3 and 4-7 (here the
# controller's warning and the error counters, 0x10 sending and 0x80 receiving).
cansend vcan0 20000204#0004000000001080
if await_text "$out/host.out" '^errorframe\|HS CAN\|204\|400\|80100000$' 30; then
  pass "an error frame on vcan0 reached the module's error entry point whole"
else
  fail "the module's error frames: $(grep '^errorframe' "$out/host.out")"
fi
# A remote frame is skipped, and told.
cansend vcan0 127#R
cansend vcan0 127#02
await_text "$out/host.out" '^rx\|HS CAN\|127\|'
if [ "$(received 'HS CAN\|127' | cut -d'|' -f6)" = "02" ] &&
  grep -q 'vcan0 (HS CAN): remote frames are skipped' "$out/host.err"; then
  pass "a remote frame was skipped with a note"
else
  fail "after a remote frame the module read $(received 'HS CAN\|127'); notes: $(cat "$out/host.err")"
fi

# The kernel's receive time: two frames a second apart, read together after the host was held,
# are a second apart for the module.
kill -STOP $host_pid
cansend vcan0 128#01
sleep 1
cansend vcan0 128#02
kill -CONT $host_pid
await_count "$out/host.out" '^rx\|HS CAN\|128\|' 2
gap=$(received 'HS CAN\|128' | awk -F'|' 'NR == 1 { first = $7 } NR == 2 { print $7 - first }')
if [ -n "$gap" ] && [ "$gap" -ge 900000 ] && [ "$gap" -lt 30000000 ]; then
  pass "frames carry the kernel's receive time: $gap us apart"
else
  fail "two frames sent 1 s apart reached the module '$gap' us apart"
fi

# Frames lost to a full receive buffer while the host was held are told, with their count (which
# the kernel tells with the next frame): those told lost and those received make all sent.
kill -STOP $host_pid
timeout 60 cangen -g 0 -n 3000 -I 129 -L 8 -D i vcan0
kill -CONT $host_pid
cansend vcan0 12A#01
await_text "$out/host.out" '^rx\|HS CAN\|12A\|'
await_text "$out/host.err" 'vcan0 \(HS CAN\): [0-9]+ received frames were lost' 10
got=$(received 'HS CAN\|129' | wc -l)
lost=$(($(lost_on vcan0) - lost_before))
if [ "$lost" -gt 0 ] && [ $((got + lost)) -eq 3000 ]; then
  pass "of 3000 frames sent while the host was held, $got reached the module and $lost were told lost"
else
  fail "of 3000 frames sent while the host was held, $got reached the module and $lost were told lost"
fi

# The kernel's ISO-TP into the host's reassembly: 4095 bytes reach the module whole, once.
pattern 4095 >"$out/isotp4095.sent"
timeout 60 isotpsend -s 7e0 -d 7e8 vcan0 <"$out/isotp4095.sent"
sender=$?
await_text "$out/host.out" '^rx\|HS CAN\|7E0\|1000\|4095\|'
settled "$out/host.out"
if [ $sender -eq 0 ] && [ "$(received 'HS CAN\|7E0\|1000\|4095' | wc -l)" -eq 1 ] &&
  [ "$(received 'HS CAN\|7E0\|1000\|4095' | cut -d'|' -f6)" = "$(hex_of 4095)" ]; then
  pass "isotpsend's 4095 bytes on vcan0 reached the module whole, once"
else
  fail "isotpsend (exit status $sender) of 4095 bytes: the module read" \
    "$(received 'HS CAN\|7E0\|1000' | cut -c1-80)"
fi

# The host's segments into the kernel's ISO-TP, which paces them: blocks of 2 consecutive frames,
# 5 ms apart at least.
# Arguments: name, interface, network, length, link layer options (empty for classic CAN), the
# request frame as cansend takes it.
segmented_response() {
  local name=$1 iface=$2 length=$3 link=$4 request=$5
  local options=()
  [ -n "$link" ] && options=(-L "$link")
  timeout 60 candump -L "$iface" >"$out/$name.candump" &
  local dump=$!
  await_receivers "$iface" raw 2
  timeout 60 isotprecv "${options[@]}" -s 7e0 -d 7e8 -b 2 -m 5 "$iface" >"$out/$name.received" &
  local receiver=$!
  await_receivers "$iface" isotp 1
  cansend "$iface" "$request"
  wait $receiver
  settled "$out/$name.candump"
  kill $dump
  wait $dump 2>/dev/null
  frames_of "$out/$name.candump" | awk '{ print $2 }' | grep -E '^7E[08]#' >"$out/$name.frames"
  if [ "$(tr -d ' \n' <"$out/$name.received")" = "$(hex_of "$length")" ]; then
    pass "the module's $length-byte response on $iface reached isotprecv intact"
  else
    fail "isotprecv on $iface read '$(cut -c1-80 "$out/$name.received")', expected $length bytes"
  fi
  # Between two flow controls of the receiver, two consecutive frames; within a block, 5 ms.
  local kinds='function kind(frame, data) {
                 data = substr(frame, index(frame, "#") + 1)
                 if (substr(data, 1, 1) == "#") data = substr(data, 3)
                 return substr(frame, 1, 3) substr(data, 1, 1)
               }'
  local blocks
  blocks=$(awk "$kinds"' kind($1) == "7E03" { if (n) printf "%d\n", n; n = 0 }
                         kind($1) == "7E82" { n++ }
                         END { printf "%d\n", n }' "$out/$name.frames" | sort -u | tr '\n' ' ')
  local gaps
  gaps=$(awk "$kinds"' kind($3) == "7E03" { last = 0 }
                       kind($3) == "7E82" { t = substr($1, 2, length($1) - 2) * 1000000
                                            if (last && t - last < 4500) short++; last = t }
                       END { print short + 0 }' "$out/$name.candump")
  if [ "$blocks" = "2 " ]; then
    if [ "$gaps" -eq 0 ]; then
      pass "its consecutive frames came in blocks of 2, at least 5 ms apart"
    else
      fail "$gaps consecutive frames came less than 5 ms after the one before"
    fi
  else
    fail "consecutive frames between flow controls: $blocks (frames in $out/$name.frames)"
  fi
}
segmented_response response300 vcan0 300 "" 7E0#043101012C

# CAN FD on vcan1 (HS CAN2, a CAN FD network): 64-byte frames both ways.
sixty_four=$(printf '%02X' $(seq 0 63))
cansend vcan1 "123##1$sixty_four"
if await_text "$out/host.out" "^rx\|HS CAN2\|123\|1000\|64\|$sixty_four\|" 30; then
  pass "a 64-byte CAN FD frame on vcan1 reached the module"
else
  fail "the module read on vcan1: $(received 'HS CAN2' | cut -c1-100)"
fi
timeout 60 candump -L -n 1 vcan1,6F1:7FF >"$out/fd_answer.candump" &
dump=$!
await_receivers vcan1 raw 2
cansend vcan1 6F0##0004001
wait $dump
if [ "$(frames_of "$out/fd_answer.candump")" = "vcan1 6F1##0$sixty_four" ]; then
  pass "the module's 64-byte CAN FD frame reached candump on vcan1"
else
  fail "candump read on vcan1: $(cat "$out/fd_answer.candump")"
fi
pattern 1000 >"$out/isotp_fd.sent"
timeout 60 isotpsend -L 72:64:0 -s 7e0 -d 7e8 vcan1 <"$out/isotp_fd.sent"
sender=$?
await_text "$out/host.out" '^rx\|HS CAN2\|7E0\|1000\|1000\|'
if [ $sender -eq 0 ] && [ "$(received 'HS CAN2\|7E0\|1000\|1000' | wc -l)" -eq 1 ] &&
  [ "$(received 'HS CAN2\|7E0\|1000\|1000' | cut -d'|' -f6)" = "$(hex_of 1000)" ]; then
  pass "isotpsend's 1000 bytes in CAN FD frames on vcan1 reached the module whole, once"
else
  fail "isotpsend (exit status $sender) of 1000 bytes on vcan1: the module read" \
    "$(received 'HS CAN2\|7E0' | cut -c1-80)"
fi
segmented_response response_fd vcan1 400 72:64:0 7E0##00431010190
# 400 bytes: a first frame of 62, five consecutive frames of 63 and the last 23 bytes padded to 24.
lengths=$(awk -F'##' '/^7E8##/ { printf "%d ", (length($2) - 1) / 2 }' "$out/response_fd.frames")
if [ "$lengths" = "64 64 64 64 64 64 24 " ]; then
  pass "the host's 400 bytes on CAN FD left in frames of 64 bytes, the last padded to 24"
else
  fail "the host's 400 bytes on CAN FD left in frames of $lengths bytes"
fi

# python-can's socketcan interface as a peer on vcan1: its request is answered in a CAN FD frame,
# and its 29-bit CAN FD frame with the bit-rate switch reaches the module. Its socketcand client
# on the host's server, on the same network, is bridged to vcan1 both ways.
timeout 120 /usr/bin/python3 "$(dirname "$0")/python_can_peer.py" $port can9 >"$out/python.out" 2>&1
twenty=$(printf '%02X' $(seq 0 19))
forty_eight=$(printf '%02X' $(seq 0 47))
if [ "$(head -n 1 "$out/python.out")" = "answer True $forty_eight" ] &&
  await_text "$out/host.out" "^rx\|HS CAN2\|18DA10F1\|1020\|20\|$twenty\|" 30; then
  pass "python-can's socketcan interface on vcan1 got the module's answer, and the module its frame"
else
  fail "python-can printed '$(cat "$out/python.out")'; the module read $(received 'HS CAN2\|18DA10F1')"
fi
if [ "$(tail -n 2 "$out/python.out")" = "to vcan1 010203
to socketcand 0405" ]; then
  pass "a socketcand client of the same network and vcan1 each got the other's frame"
else
  fail "python-can's socketcand client and vcan1: $(tail -n 2 "$out/python.out")"
fi

# A CAN FD frame on an interface bridged to a classic network is skipped, told once.
cansend vcan2 124##011223344
cansend vcan2 124#03
await_text "$out/host.out" '^rx\|MS CAN\|124\|'
if [ "$(received 'MS CAN\|124' | cut -d'|' -f6)" = "03" ] &&
  grep -q 'vcan2 (MS CAN): a frame is skipped: a CAN FD frame does not travel on classic CAN' \
    "$out/host.err"; then
  pass "a CAN FD frame on vcan2, bridged to a classic network, was skipped with a note"
else
  fail "on vcan2 the module read $(received 'MS CAN\|124'); notes: $(cat "$out/host.err")"
fi
# A classic interface serves a CAN FD network as classic CAN: the module's 20 bytes leave as
# segments of 8 (without flow control, on an identifier that has no diagnostic partner).
timeout 60 candump -L -n 3 vcan3,6F1:7FF >"$out/classic_fd.candump" &
dump=$!
await_receivers vcan3 raw 2
cansend vcan3 6F0#001401
wait $dump
if [ "$(frames_of "$out/classic_fd.candump" | awk '{ print $2 }' | tr '\n' ' ')" = \
  "6F1#1014000102030405 6F1#21060708090A0B0C 6F1#220D0E0F10111213 " ] &&
  grep -q 'vcan3 carries classic CAN only.*is served as classic CAN' "$out/host.err"; then
  pass "vcan3, classic CAN, served a CAN FD network as classic CAN, told at the start"
else
  fail "on vcan3 candump read $(tr '\n' ' ' <"$out/classic_fd.candump")"
fi

# An interface that goes down, comes up, is removed and made again: told each time, and served
# again.
ip link set dev vcan2 down
down=$(await_text "$out/host.err" 'vcan2 \(MS CAN\): the interface is down' 30 && echo yes)
ip link set dev vcan2 up
cansend vcan2 12B#01
await_text "$out/host.out" '^rx\|MS CAN\|12B\|' 30
again=$(await_text "$out/host.err" 'vcan2 \(MS CAN\) passes frames again' 10 && echo yes)
ip link delete dev vcan2
removed=$(await_text "$out/host.err" 'vcan2 \(MS CAN\): the interface was removed' 30 && echo yes)
ip link add dev vcan2 type vcan
ip link set dev vcan2 up
back=$(await_text "$out/host.err" 'vcan2 is back' 30 && echo yes)
cansend vcan2 12C#02
if [ -n "$down" ] && [ -n "$again" ] && [ -n "$removed" ] && [ -n "$back" ] &&
  await_text "$out/host.out" '^rx\|MS CAN\|12C\|0\|1\|02\|' 30 &&
  [ "$(received 'MS CAN\|12B' | wc -l)" -eq 1 ]; then
  pass "vcan2 down, up, removed and made again: told each time, and read again"
else
  fail "vcan2 down ($down), up ($again), removed ($removed), back ($back); the module read" \
    "$(received 'MS CAN' | cut -c1-60)"
fi

kill -TERM $host_pid
wait $host_pid
status=$?
if [ $status -eq 0 ] && grep -q '^vexlo_host: ran ' "$out/host.err" &&
  ! grep -q '^vexlo_host: fault' "$out/host.err"; then
  pass "the host stopped at SIGTERM with exit status 0"
else
  fail "the host ended with exit status $status: $(tail -3 "$out/host.err")"
fi

# The default module's main job through --can vcan0: its 10-, 20- and 10-byte responses reach
# isotprecv intact, with the receiver's block size and gap, and candump reads on vcan0 the frames
# that the host logs.
timeout 60 candump -L vcan0 >"$out/default.candump" &
dump=$!
await_receivers vcan0 raw 1
# Line-buffered: it is stopped, and would lose what its buffer holds.
timeout 60 stdbuf -oL isotprecv -l -s 7e0 -d 7e8 -b 2 -m 5 vcan0 >"$out/default.received" &
receiver=$!
await_receivers vcan0 isotp 1
"$host" --can vcan0 --seconds 3.5 --log "$out/default.log" "$bin/libvexlo_extension.so" \
  >"$out/default.out" 2>"$out/default.err"
status=$?
settled "$out/default.candump"
kill $receiver $dump
wait $receiver $dump 2>/dev/null
# The project's response bytes, the first set to 1 by the main job; the 20-byte one ends in the
# zeros that its record starts with.
ten="01 02 FF C1 23 08 09 C0 73 00"
twenty_bytes="$ten 08 C1 00 00 08 00 00 00 00 00"
if [ $status -eq 0 ] && [ "$(head -n 3 "$out/default.received" | sed 's/ *$//')" = "$ten
$twenty_bytes
$ten" ]; then
  pass "the default module's 10-, 20- and 10-byte responses reached isotprecv intact"
else
  fail "the default module (exit status $status): isotprecv read $(head -n 3 "$out/default.received")"
fi
awk '{ print $3 }' "$out/default.log" >"$out/default.logged"
frames_of "$out/default.candump" | awk '$2 ~ /^7E8#/ { print $2 }' >"$out/default.seen"
if [ -s "$out/default.logged" ] && cmp -s "$out/default.logged" "$out/default.seen"; then
  pass "candump read on vcan0 the $(wc -l <"$out/default.logged") frames that the host logged"
else
  fail "the host logged $(tr '\n' ' ' <"$out/default.logged"), candump read" \
    "$(tr '\n' ' ' <"$out/default.seen")"
fi

exit $failures
