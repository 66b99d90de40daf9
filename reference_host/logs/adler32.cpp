#include "logs/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
const uint32_t kModulus = 65521;
// The most bytes after which the sums still fit 32 bits before they are reduced.
const size_t kMostBeforeReduction = 5552;

#if defined(__SSE2__)
uint32_t sumOfLanes(__m128i lanes) {
  lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
  lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
}

// Blocks of 16 bytes: byte i of a block adds to `b` (16 - i) times its value, plus 16 times all
// that came before the block, so that the running sum of `a` need not be kept byte by byte.
void addBlocks(uint32_t& a, uint32_t& b, const uint8_t* data, size_t blocks) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i firstWeights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
  const __m128i lastWeights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  __m128i bytes = zero;   // the bytes' sum, in lanes 0 and 2
  __m128i before = zero;  // for each block, the sum of the bytes before it
  __m128i weighted = zero;
  for (size_t k = 0; k < blocks; ++k) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
    before = _mm_add_epi32(before, bytes);
    bytes = _mm_add_epi32(bytes, _mm_sad_epu8(block, zero));
    weighted =
        _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(block, zero), firstWeights));
    weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(block, zero), lastWeights));
  }
  uint64_t sumB = b + 16ull * blocks * a + 16ull * sumOfLanes(before) + sumOfLanes(weighted);
  a += sumOfLanes(bytes);
  b = static_cast<uint32_t>(sumB % kModulus);
}
#endif
}  // namespace

uint32_t adler32Of(uint32_t adler, const uint8_t* data, size_t length) {
  uint32_t a = adler & 0xFFFF;
  uint32_t b = adler >> 16;
  while (length > 0) {
    size_t chunk = length < kMostBeforeReduction ? length : kMostBeforeReduction;
    length -= chunk;
    size_t done = 0;
#if defined(__SSE2__)
    done = chunk / 16 * 16;
    addBlocks(a, b, data, chunk / 16);
#endif
    for (; done < chunk; ++done) {
      a += data[done];
      b += a;
    }
    data += chunk;
    a %= kModulus;
    b %= kModulus;
  }
  return b << 16 | a;
}
