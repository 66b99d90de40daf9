"""python-can 4.1 as a peer of vexlo_host's --can in the guest of scripts/can-vm.sh (run by
host_socketcan_guest.sh, with the host bridging vcan1 to a CAN FD network that its socketcand
server also serves as BUS): its socketcan interface sends a request that the module answers in a
48-byte CAN FD frame and a 29-bit CAN FD frame with the bit-rate switch; its socketcand client on
the same network and its socketcan interface each send a frame that the other must read. Prints
one line per exchange, what it read.

    python_can_peer.py PORT BUS
"""

import sys
import time

import can


def first(bus, ident):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        message = bus.recv(1)
        if message is not None and message.arbitration_id == ident:
            return message
    return None


def shown(message):
    return message and bytes(message.data).hex().upper()


bus = can.Bus(interface="socketcan", channel="vcan1", fd=True)
bus.send(can.Message(arbitration_id=0x6F0, is_extended_id=False, is_fd=True, data=[0, 48, 1]))
answer = first(bus, 0x6F1)
print("answer", answer is not None and answer.is_fd, shown(answer))
bus.send(can.Message(arbitration_id=0x18DA10F1, is_extended_id=True, is_fd=True,
                     bitrate_switch=True, data=bytes(range(20))))
client = can.Bus(interface="socketcand", host="127.0.0.1", port=int(sys.argv[1]),
                 channel=sys.argv[2])
client.send(can.Message(arbitration_id=0x222, is_extended_id=False, data=[1, 2, 3]))
print("to vcan1", shown(first(bus, 0x222)))
bus.send(can.Message(arbitration_id=0x223, is_extended_id=False, data=[4, 5]))
print("to socketcand", shown(first(client, 0x223)))
client.shutdown()
bus.shutdown()
