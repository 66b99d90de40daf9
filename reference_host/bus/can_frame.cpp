/*
 * Builds padded CAN frames and finds the lengths that CAN FD allows.
 */
#include "bus/can_frame.h"

#include <cstring>

bool isFdLength(int length) {
  return (length >= 0 && length <= 8) || length == 12 || length == 16 || length == 20 ||
         length == 24 || length == 32 || length == 48 || length == 64;
}

int fdLengthFor(int length) {
  // Counts up to the next allowed length: 9 gives 12, 33 gives 48. Negative lengths give 0.
  int fitting = length < 0 ? 0 : length;
  while (fitting < kFdMaxData && !isFdLength(fitting)) ++fitting;
  return fitting;
}

// Needs 0 <= length <= frameLength <= kFdMaxData; data is not read when length is 0.
CanFrame makeFrame(uint32_t id, bool extended, bool fd, const uint8_t* data, int length,
                   int frameLength) {
  CanFrame frame;
  frame.id = id;
  frame.extended = extended;
  frame.fd = fd;
  frame.length = static_cast<uint8_t>(frameLength);
  if (length > 0) std::memcpy(frame.data, data, static_cast<size_t>(length));
  std::memset(frame.data + length, kPaddingByte, static_cast<size_t>(frameLength - length));
  return frame;
}
