// One frame as a CAN or CAN FD bus carries it, and the lengths that such a frame can have.
#pragma once

#include <cstdint>

enum { kClassicMaxData = 8, kFdMaxData = 64 };
// The flags of a CAN FD frame, as candump and socketcand write them.
enum { kFdBitRateSwitch = 1, kFdErrorState = 2 };

struct CanFrame {
  uint32_t id = 0;
  bool extended = false;  // a 29-bit identifier
  bool fd = false;        // a CAN FD frame
  uint8_t length = 0;
  uint8_t fdFlags = 0;  // of a CAN FD frame: kFdBitRateSwitch, kFdErrorState
  uint8_t data[kFdMaxData] = {};
  int64_t micros = 0;  // wall clock when the frame passed the host
};

// What fills the bytes of a frame beyond the message it carries: the padding of ISO 15765-2
// segments and of CAN FD frames alike.
constexpr uint8_t kPaddingByte = 0xCC;

// True for the lengths a CAN FD frame can have: 0 to 8, 12, 16, 20, 24, 32, 48 and 64.
bool isFdLength(int length);
// The shortest CAN FD length that holds `length` bytes (at most 64).
int fdLengthFor(int length);
// A frame of `length` bytes of `data`, padded with kPaddingByte up to `frameLength`.
CanFrame makeFrame(uint32_t id, bool extended, bool fd, const uint8_t* data, int length,
                   int frameLength);
