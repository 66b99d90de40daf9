// ISO 15765-2 reassembly on frames a peer may send, and segmentation of any message: received
// frames never make a message longer than announced or than the module takes, nor one with padding
// in place of its bytes, and every message the host segments (classic CAN or CAN FD) is
// reassembled unchanged. Input: 1 byte of options (bit 0: CAN FD), then frames, each a length byte
// (modulo 65) and its bytes; the same bytes are also sent as one message of up to 4096 bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "isotp/isotp.h"

namespace {
const size_t kMaxMessage = 4096;

void check(bool condition) {
  if (!condition) std::abort();
}

void receiveFrames(const uint8_t* data, size_t size, bool fd) {
  IsoTpReceiver receiver;
  size_t at = 0;
  while (at < size) {
    int length = data[at++] % (kFdMaxData + 1);
    if (at + static_cast<size_t>(length) > size) length = static_cast<int>(size - at);
    CanFrame frame = makeFrame(0x7E0, false, fd, data + at, length, length);
    at += static_cast<size_t>(length);
    IsoTpReceived result = isoTpReceive(receiver, frame, kMaxMessage);
    check(receiver.expected <= kMaxMessage || !receiver.active);
    // No first frame of what a single frame carries; no consecutive frame shorter than the first
    // but the last.
    if (result == kIsoTpStarted) check(receiver.expected > isoTpSingleFrameCapacity(length));
    if (result == kIsoTpMore) check(length >= receiver.frameLength);
    if (receiver.active) check(receiver.message.size() < receiver.expected);
    if (result == kIsoTpComplete) check(receiver.message.size() == receiver.expected);
  }
}

void segmentAndReassemble(const uint8_t* data, size_t size, bool fd) {
  size_t frameSize = fd ? kFdMaxData : kClassicMaxData;
  if (size <= frameSize) return;
  IsoTpSender sender;
  sender.message.assign(data, data + (size < kMaxMessage ? size : kMaxMessage));
  sender.fd = fd;
  IsoTpReceiver receiver;
  check(isoTpReceive(receiver, isoTpFirstFrame(sender), kMaxMessage) == kIsoTpStarted);
  check(isoTpApplyFlowControl(sender, kIsoTpContinue, 0, 0) == kIsoTpFlowGo);
  IsoTpReceived last = kIsoTpStarted;
  while (!isoTpFinished(sender)) {
    CanFrame frame = isoTpNextConsecutiveFrame(sender);
    check(fd ? isFdLength(frame.length) && frame.length >= 8 : frame.length == 8);
    last = isoTpReceive(receiver, frame, kMaxMessage);
  }
  check(last == kIsoTpComplete && receiver.message == sender.message);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool fd = (data[0] & 1) != 0;
  receiveFrames(data + 1, size - 1, fd);
  segmentAndReassemble(data + 1, size - 1, fd);
  return 0;
}
