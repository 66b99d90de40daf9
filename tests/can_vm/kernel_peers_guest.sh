#!/usr/bin/env bash
# Runs inside the guest of scripts/can-vm.sh (test_kernel_peers.sh starts it): can-utils and the
# kernel's ISO-TP against each other on vcan0 and vcan1, and the program built on the host on a raw
# CAN socket with CAN FD frames. WORK is a shared folder that holds that program and receives the
# logs. Prints one line per check; the exit status is the number of failed checks.
#
#   kernel_peers_guest.sh WORK
set -u
work=$1
source "$(dirname "$0")/guest_helpers.sh"

# 1000 frames from cangen, one every millisecond, all seen by candump in the order sent.
timeout 120 candump -r 16000000 -L -n 1000 vcan0 >"$work/cangen_candump.log" &
dump=$!
await_receivers vcan0 raw 1
timeout 120 cangen -g 1 -n 1000 -v vcan0 >"$work/cangen_sent.log"
wait $dump
awk '{ gsub(/\./, "", $2); print $1, $2 }' "$work/cangen_sent.log" >"$work/cangen_sent.frames"
frames_of "$work/cangen_candump.log" >"$work/cangen_candump.frames"
sent=$(wc -l <"$work/cangen_sent.frames")
if [ "$sent" -eq 1000 ] && cmp -s "$work/cangen_sent.frames" "$work/cangen_candump.frames"; then
  pass "cangen's 1000 frames on vcan0 all reached candump, in order"
else
  fail "cangen sent $sent frames, candump read $(wc -l <"$work/cangen_candump.frames");" \
    "first difference: $(diff "$work/cangen_sent.frames" "$work/cangen_candump.frames" | head -3)"
fi

# One ISO-TP transfer, isotpsend to isotprecv, with the kernel's flow control between them.
# Arguments: name, interface, length, and the link layer options of both (empty for classic CAN).
isotp_transfer() {
  local name=$1 iface=$2 length=$3 link=$4
  local options=()
  [ -n "$link" ] && options=(-L "$link")
  pattern "$length" >"$work/$name.sent"
  # A large receive buffer: the segments come back to back, faster than candump runs on one
  # emulated processor.
  timeout 60 candump -r 16000000 -L "$iface" >"$work/$name.candump" &
  local dump=$!
  await_receivers "$iface" raw 1
  timeout 60 isotprecv "${options[@]}" -s 7e8 -d 7e0 "$iface" >"$work/$name.received" &
  local receiver=$!
  await_receivers "$iface" isotp 1
  timeout 60 isotpsend "${options[@]}" -s 7e0 -d 7e8 "$iface" <"$work/$name.sent"
  wait $receiver
  settled "$work/$name.candump"
  kill $dump
  wait $dump 2>/dev/null
  frames_of "$work/$name.candump" >"$work/$name.frames"
  if [ "$(words "$work/$name.received")" = "$(words "$work/$name.sent")" ]; then
    pass "isotpsend to isotprecv on $iface: $length bytes intact"
  else
    fail "isotpsend to isotprecv on $iface: $length bytes sent, $(words "$work/$name.received" |
      wc -l) received, or others"
  fi
}

isotp_transfer isotp20 vcan0 20 ""
# A first frame, the receiver's flow control, two consecutive frames.
if [ "$(awk '{ print $2 }' "$work/isotp20.frames" | cut -c1-6 | tr '\n' ' ')" = \
  "7E0#10 7E8#30 7E0#21 7E0#22 " ]; then
  pass "20 bytes as a first frame, the kernel's flow control and two consecutive frames"
else
  fail "the 20-byte transfer's frames: $(tr '\n' ' ' <"$work/isotp20.frames")"
fi
isotp_transfer isotp4095 vcan0 4095 ""
frames=$(grep -c ' 7E0#' "$work/isotp4095.frames")
if [ "$frames" -eq 586 ]; then
  pass "4095 bytes in a first frame and 585 consecutive frames"
else
  fail "4095 bytes in $frames frames, expected 586"
fi
isotp_transfer isotp_fd vcan1 300 72:64:0
# 300 bytes: a first frame of 64 bytes (62 of the message), three of 63 and a last one of 49
# bytes, padded to 64 (the kernel pads to the next CAN FD length).
lengths=$(awk -F'##' '/ 7E0##/ { printf "%d ", (length($2) - 1) / 2 }' "$work/isotp_fd.frames")
if [ "$lengths" = "64 64 64 64 64 " ]; then
  pass "300 bytes on CAN FD in frames of 64 bytes"
else
  fail "300 bytes on CAN FD in frames of $lengths bytes, expected five of 64"
fi

# The host's program on a raw socket with CAN FD frames: its 64-byte frame with the bit-rate
# switch reaches candump; cansend's 12-byte frame with the error state reaches it.
sixty_four=$(pattern 64 | tr -d ' ')
twelve=$(pattern 12 | tr -d ' ')
timeout 60 candump -L -n 2 vcan1 >"$work/raw_fd.candump" &
dump=$!
await_receivers vcan1 raw 1
timeout 60 "$work/fd_raw_peer" vcan1 "123##1$sixty_four" 30000 >"$work/raw_fd.received" &
peer=$!
await_receivers vcan1 raw 2
cansend vcan1 "18DAF110##2$twelve"
wait $peer
peer_status=$?
wait $dump
frames_of "$work/raw_fd.candump" >"$work/raw_fd.frames"
if [ "$(cat "$work/raw_fd.frames")" = "vcan1 123##1$sixty_four
vcan1 18DAF110##2$twelve" ]; then
  pass "a 64-byte CAN FD frame from the host's program reached candump"
else
  fail "candump read $(cat "$work/raw_fd.frames"), expected 123##1$sixty_four and cansend's"
fi
if [ $peer_status -eq 0 ] && [ "$(cat "$work/raw_fd.received")" = "18DAF110##2$twelve fd" ]; then
  pass "cansend's CAN FD frame reached the host's program"
else
  fail "the host's program received '$(cat "$work/raw_fd.received")' (status $peer_status)"
fi

exit $failures
