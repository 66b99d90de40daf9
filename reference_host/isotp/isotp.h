// ISO 15765-2: a message longer than one frame leaves as a first frame and consecutive frames,
// paced by the receiver's flow control; the receiver puts it back together. These are the frames
// alone; who waits for what, and when, is the live bus's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bus/can_frame.h"

// Flow status of a flow control frame.
enum IsoTpFlowStatus { kIsoTpContinue = 0, kIsoTpWait = 1, kIsoTpOverflow = 2 };

// A flow control frame of 8 bytes.
CanFrame isoTpFlowControlFrame(uint32_t id, bool extended, bool fd, IsoTpFlowStatus status,
                               uint8_t blockSize, uint8_t separationTime);
// True when `frame` is a flow control frame; its fields go to the out parameters. A status that
// the standard does not define is passed on as it is, for the sender to refuse.
bool isoTpParseFlowControl(const CanFrame& frame, int& status, uint8_t& blockSize,
                           uint8_t& separationTime);
// The separation time of a flow control in microseconds: 0x00-0x7F milliseconds, 0xF1-0xF9
// 100-900 microseconds, and the longest, 127 ms, for the reserved values, as the standard asks.
uint32_t isoTpSeparationMicros(uint8_t separationTime);

// Sends one message. Frames are 8 bytes on classic CAN, 64 on CAN FD; the last consecutive frame
// is padded to 8 bytes, or to the next CAN FD length.
struct IsoTpSender {
  std::vector<uint8_t> message;
  uint32_t id = 0;
  bool extended = false;
  bool fd = false;
  size_t sent = 0;       // message bytes in the frames so far
  uint8_t sequence = 1;  // of the next consecutive frame, wrapping after 15
  int blockLeft = 0;     // consecutive frames before the next flow control; -1: no limit
  uint32_t separationMicros = 0;
  int waits = 0;  // wait frames since the last "continue"
};

// The first frame of `sender.message` (which is longer than one frame holds).
CanFrame isoTpFirstFrame(IsoTpSender& sender);
// True when the whole message has left.
bool isoTpFinished(const IsoTpSender& sender);
// True when the block is used up and the next consecutive frame needs a flow control first.
bool isoTpAwaitsFlowControl(const IsoTpSender& sender);
// The next consecutive frame.
CanFrame isoTpNextConsecutiveFrame(IsoTpSender& sender);

enum IsoTpFlowResult {
  kIsoTpFlowGo,    // send the block
  kIsoTpFlowWait,  // wait for the next flow control
  kIsoTpFlowAbort  // overflow, an undefined status or too many waits: the message is dropped
};
// Applies a flow control frame that arrived for the sender.
IsoTpFlowResult isoTpApplyFlowControl(IsoTpSender& sender, int status, uint8_t blockSize,
                                      uint8_t separationTime);

// Puts received segments back together.
struct IsoTpReceiver {
  bool active = false;
  std::vector<uint8_t> message;
  size_t expected = 0;
  uint8_t sequence = 1;  // of the next consecutive frame
  int frameLength = 0;   // of the first frame, which every consecutive frame but the last has
};

enum IsoTpReceived {
  kIsoTpNoSegment,      // not a first or consecutive frame: an ordinary frame
  kIsoTpStarted,        // a first frame: answer with a flow control "continue"
  kIsoTpTooLong,        // a first frame of a message longer than `maxLength`: answer "overflow"
  kIsoTpMore,           // a consecutive frame, more to come
  kIsoTpComplete,       // the message is whole in `receiver.message`
  kIsoTpOutOfSequence,  // a consecutive frame out of order: the message is dropped
  kIsoTpShortSegment,   // a consecutive frame shorter than the first frame that does not end the
                        // message: the message is dropped
  kIsoTpStray           // a consecutive frame with no message under way, or a first frame that
                        // the standard says to ignore
};
// The most a single frame of `frameLength` bytes carries: 7 up to 8 bytes, 2 fewer than the
// frame above (its length then takes a byte of its own).
size_t isoTpSingleFrameCapacity(int frameLength);
// Takes one frame of the receiver's identifier. A first frame starts a new message (dropping one
// under way, as the standard asks); one whose length a single frame of its size would carry is
// ignored.
IsoTpReceived isoTpReceive(IsoTpReceiver& receiver, const CanFrame& frame, size_t maxLength);
