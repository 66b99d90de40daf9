/*
 * Copies signals bit by bit between raw integers and frame bytes, and computes their layout from
 * their widths: 4 and 12 bits give offsets 0 and 4 and a length of 2 bytes.
 */
#include "project/signal_packing.h"

#include <cmath>

namespace {
uint64_t widthMask(int width) {
  // Shifting a 64-bit value by 64 is undefined, hence the separate case.
  return width >= 64 ? ~0ull : (1ull << width) - 1;
}
}  // namespace

uint64_t unpackSignal(const uint8_t* data, int dataLength, int bitOffset, int width) {
  uint64_t raw = 0;
  for (int b = 0; b < width; ++b) {
    int bit = bitOffset + b;
    if (bit >= dataLength * 8) break;
    if (data[bit / 8] & (1u << (bit % 8))) raw |= 1ull << b;
  }
  return raw;
}

void packSignal(uint8_t* data, int dataLength, int bitOffset, int width, uint64_t raw) {
  for (int b = 0; b < width; ++b) {
    int bit = bitOffset + b;
    if (bit >= dataLength * 8) break;
    uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    if ((raw >> b) & 1u) {
      data[bit / 8] |= mask;
    } else {
      // Zero bits are cleared explicitly, so old content is replaced while neighbouring signals
      // keep theirs.
      data[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

std::vector<int> signalOffsets(const std::vector<int>& widths) {
  std::vector<int> offsets;
  int offset = 0;
  for (int width : widths) {
    offsets.push_back(offset);
    offset += width;
  }
  return offsets;
}

int packedLength(const std::vector<int>& widths) {
  int bits = 0;
  for (int width : widths) bits += width;
  return (bits + 7) / 8;
}

uint64_t physicalToRaw(double value, int width) {
  if (!(value > 0)) return 0;  // NaN as well
  double limit = std::ldexp(1.0, width >= 64 ? 64 : width);
  double rounded = std::round(value);
  // Compared before the cast, which is undefined for values beyond 64 bits. At width 8, 300
  // reaches the limit 256 and gives 255.
  if (rounded >= limit) return widthMask(width);
  return static_cast<uint64_t>(rounded);
}

double rawToPhysical(uint64_t raw) {
  return static_cast<double>(raw);
}
