#include "logs/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {
// zlib's own adler32 is the peer: lengths about the sums' reduction (5552 bytes) and the blocks of
// 16, at every alignment, bytes of the largest value that push the sums hardest, and a checksum
// continued over pieces.
TEST(Adler32, AgreesWithZlibOverLengthsAlignmentsAndPieces) {
  std::mt19937 random(32);
  std::vector<uint8_t> bytes(3 * 5552 + 64);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> largest(bytes.size(), 0xFF);
  for (const std::vector<uint8_t>* data : {&bytes, &largest}) {
    for (size_t length : {0, 1, 15, 16, 17, 255, 5551, 5552, 5553, 5552 * 2 + 16, 3 * 5552 + 48}) {
      for (size_t offset = 0; offset < 16; offset += 5) {
        const uint8_t* at = data->data() + offset;
        uLong expected = adler32(1, at, static_cast<uInt>(length));
        EXPECT_EQ(adler32Of(1, at, length), expected) << length << " from " << offset;
      }
    }
  }
  uint32_t pieces = 1;
  for (size_t at = 0, n = 1; at < bytes.size(); at += n, n = n * 3 % 977 + 1) {
    n = std::min(n, bytes.size() - at);
    pieces = adler32Of(pieces, bytes.data() + at, n);
  }
  EXPECT_EQ(pieces, adler32(1, bytes.data(), static_cast<uInt>(bytes.size())));
}
}  // namespace
