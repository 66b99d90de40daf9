/*
 * Splits a message into ISO 15765-2 frames and joins received ones again, with all progress kept
 * in the caller's IsoTpSender or IsoTpReceiver. A sender begins with the first frame, which resets
 * its counters, and then needs a flow control applied before consecutive frames may follow. Each
 * consecutive frame uses up the granted block until the message is finished or another flow
 * control is due. On the receiving side, one function takes the frames in turn and reports through
 * its result what the caller has to do next.
 */
#include "isotp/isotp.h"

#include <algorithm>
#include <cstring>

namespace {
enum { kSingleFrame = 0, kFirstFrame = 1, kConsecutiveFrame = 2, kFlowControl = 3 };
// Above this the first frame carries the length in 32 bits after a zero 12-bit length.
const size_t kLongestShortLength = 0xFFF;
// Wait frames a sender accepts in a row before it gives up on the message.
const int kMaxWaits = 16;

int frameSizeOf(const IsoTpSender& sender) {
  return sender.fd ? kFdMaxData : kClassicMaxData;
}

// The type is the high four bits of the first byte. An empty frame gives -1, which matches no
// type, so callers may read data[0] once a type has matched.
int pciType(const CanFrame& frame) {
  return frame.length > 0 ? frame.data[0] >> 4 : -1;
}
}  // namespace

CanFrame isoTpFlowControlFrame(uint32_t id, bool extended, bool fd, IsoTpFlowStatus status,
                               uint8_t blockSize, uint8_t separationTime) {
  const uint8_t bytes[3] = {static_cast<uint8_t>(kFlowControl << 4 | status), blockSize,
                            separationTime};
  return makeFrame(id, extended, fd, bytes, 3, kClassicMaxData);
}

bool isoTpParseFlowControl(const CanFrame& frame, int& status, uint8_t& blockSize,
                           uint8_t& separationTime) {
  if (pciType(frame) != kFlowControl || frame.length < 3) return false;
  status = frame.data[0] & 0x0F;
  blockSize = frame.data[1];
  separationTime = frame.data[2];
  return true;
}

uint32_t isoTpSeparationMicros(uint8_t separationTime) {
  if (separationTime <= 0x7F) return separationTime * 1000u;
  // For example, 0xF3 gives 3 * 100 = 300 microseconds.
  if (separationTime >= 0xF1 && separationTime <= 0xF9) return (separationTime - 0xF0) * 100u;
  return 0x7F * 1000u;
}

CanFrame isoTpFirstFrame(IsoTpSender& sender) {
  int frameSize = frameSizeOf(sender);
  size_t length = sender.message.size();
  uint8_t bytes[kFdMaxData];
  int header = 2;
  if (length <= kLongestShortLength) {
    // A length of 300 (0x12C) gives the bytes 0x11 0x2C: the type and the top four length bits,
    // then the low eight.
    bytes[0] = static_cast<uint8_t>(kFirstFrame << 4 | length >> 8);
    bytes[1] = static_cast<uint8_t>(length & 0xFF);
  } else {
    bytes[0] = kFirstFrame << 4;
    bytes[1] = 0;
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    header = 6;
  }
  size_t carried = std::min(length, static_cast<size_t>(frameSize - header));
  std::memcpy(bytes + header, sender.message.data(), carried);
  sender.sent = carried;
  sender.sequence = 1;
  // Zero makes isoTpAwaitsFlowControl hold the sender until the receiver has answered the first
  // frame.
  sender.blockLeft = 0;
  sender.waits = 0;
  return makeFrame(sender.id, sender.extended, sender.fd, bytes, header + static_cast<int>(carried),
                   frameSize);
}

bool isoTpFinished(const IsoTpSender& sender) {
  return sender.sent >= sender.message.size();
}

bool isoTpAwaitsFlowControl(const IsoTpSender& sender) {
  // A finished message waits for nothing, even when its last frame also used up the block.
  return !isoTpFinished(sender) && sender.blockLeft == 0;
}

CanFrame isoTpNextConsecutiveFrame(IsoTpSender& sender) {
  int frameSize = frameSizeOf(sender);
  uint8_t bytes[kFdMaxData];
  bytes[0] = static_cast<uint8_t>(kConsecutiveFrame << 4 | sender.sequence);
  // With 10 bytes on classic CAN, the first frame carries 6 and this one the remaining 4, so 5
  // bytes are used and the rest is padding.
  size_t carried =
      std::min(sender.message.size() - sender.sent, static_cast<size_t>(frameSize - 1));
  std::memcpy(bytes + 1, sender.message.data() + sender.sent, carried);
  sender.sent += carried;
  // After 15 the number wraps to 0, not back to the 1 it started from.
  sender.sequence = static_cast<uint8_t>((sender.sequence + 1) & 0x0F);
  // The -1 of an unlimited block must stay as it is; counting it down would lose its meaning.
  if (sender.blockLeft > 0) --sender.blockLeft;
  int used = 1 + static_cast<int>(carried);
  // The last frame is padded to 8 bytes, or to the next length a CAN FD frame can have.
  int frameLength = sender.fd ? std::max<int>(fdLengthFor(used), kClassicMaxData) : frameSize;
  return makeFrame(sender.id, sender.extended, sender.fd, bytes, used, frameLength);
}

IsoTpFlowResult isoTpApplyFlowControl(IsoTpSender& sender, int status, uint8_t blockSize,
                                      uint8_t separationTime) {
  if (status == kIsoTpContinue) {
    // A block size of 0 means no limit. It is stored as -1 because 0 here already means that the
    // block is used up.
    sender.blockLeft = blockSize == 0 ? -1 : blockSize;
    sender.separationMicros = isoTpSeparationMicros(separationTime);
    sender.waits = 0;
    return kIsoTpFlowGo;
  }
  // The count rises only for wait frames: 16 in a row are accepted and the 17th aborts. Overflow
  // and undefined statuses fall through to the abort at once.
  if (status == kIsoTpWait && ++sender.waits <= kMaxWaits) return kIsoTpFlowWait;
  return kIsoTpFlowAbort;
}

size_t isoTpSingleFrameCapacity(int frameLength) {
  return frameLength <= kClassicMaxData ? kClassicMaxData - 1
                                        : static_cast<size_t>(frameLength - 2);
}

IsoTpReceived isoTpReceive(IsoTpReceiver& receiver, const CanFrame& frame, size_t maxLength) {
  int type = pciType(frame);
  if (type == kFirstFrame) {
    // Cleared before the checks, so a first frame that is then refused still ends the message
    // under way.
    receiver.active = false;
    if (frame.length < kClassicMaxData) return kIsoTpStray;
    size_t length = static_cast<size_t>(frame.data[0] & 0x0F) << 8 | frame.data[1];
    int header = 2;
    if (length == 0) {
      length = 0;
      for (int i = 0; i < 4; ++i) length = length << 8 | frame.data[2 + i];
      header = 6;
      // The 32-bit form is valid only for lengths that do not fit in 12 bits, so 4095 is refused
      // here and 4096 accepted.
      if (length <= kLongestShortLength) return kIsoTpStray;
    }
    // A length that a single frame of this size carries makes no first frame.
    if (length <= isoTpSingleFrameCapacity(frame.length)) return kIsoTpStray;
    if (length > maxLength) return kIsoTpTooLong;
    // The length check above ensures that this frame holds less than the whole message, so
    // `expected` stays above the stored size while the receiver is active and the subtraction for
    // `missing` cannot wrap.
    receiver.message.assign(frame.data + header, frame.data + frame.length);
    receiver.expected = length;
    receiver.sequence = 1;
    receiver.frameLength = frame.length;
    receiver.active = true;
    return kIsoTpStarted;
  }
  if (type == kConsecutiveFrame) {
    if (!receiver.active) return kIsoTpStray;
    if ((frame.data[0] & 0x0F) != receiver.sequence) {
      receiver.active = false;
      return kIsoTpOutOfSequence;
    }
    size_t missing = receiver.expected - receiver.message.size();
    // Cuts off padding: with 4 bytes missing, an 8-byte frame offers 7 and only the first 4 are
    // kept.
    size_t carried = std::min(missing, static_cast<size_t>(frame.length - 1));
    // Only the last frame may be shorter than the first: after a short one, the message's end
    // would be filled from padding.
    if (carried < missing && frame.length < receiver.frameLength) {
      receiver.active = false;
      return kIsoTpShortSegment;
    }
    receiver.message.insert(receiver.message.end(), frame.data + 1, frame.data + 1 + carried);
    receiver.sequence = static_cast<uint8_t>((receiver.sequence + 1) & 0x0F);
    if (receiver.message.size() < receiver.expected) return kIsoTpMore;
    receiver.active = false;
    return kIsoTpComplete;
  }
  // A single frame ends a message under way, as a new first frame does.
  if (type == kSingleFrame) receiver.active = false;
  // Flow control and empty frames also end up here, and they leave a message under way untouched.
  return kIsoTpNoSegment;
}
