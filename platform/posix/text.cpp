// The ANSI code page here is UTF-8; the codec follows the Windows converter: each maximal
// ill-formed subsequence becomes one U+FFFD, lone surrogates encode as U+FFFD.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes one character at text[0..length) and returns the bytes it takes (at least 1).
int decodeUtf8(const unsigned char* text, int length, uint32_t* codePoint) {
  // The length must be at least 1: the lead byte is read before any check.
  const unsigned char lead = text[0];
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  int extra;
  uint32_t value;
  // Allowed range of the second byte; excludes overlongs, surrogates and values past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 could only start overlong forms, so the two-byte leads begin at C2. Those two, stray
  // continuation bytes and F5 to FF reach the last branch and give one replacement per byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *codePoint = kReplacement;
    return 1;
  }
  int used = 1;
  // Stops before the byte that does not fit, so that it is decoded as the next lead. E2 82 41
  // takes two bytes as one U+FFFD and then yields 'A'; ED A0 80 fails at once because A0 is above
  // 9F, and ends as three U+FFFD.
  for (int i = 0; i < extra; ++i, ++used) {
    if (used >= length) break;
    const unsigned char next = text[used];
    const bool fits = i == 0 ? (next >= low && next <= high) : isContinuation(next);
    if (!fits) break;
    value = (value << 6) | (next & 0x3F);
  }
  *codePoint = used == extra + 1 ? value : kReplacement;
  return used;
}

// Returns the byte count, 1 to 4, and writes no terminator. Surrogates are not checked here, so
// the caller replaces them first.
int encodeUtf8(uint32_t codePoint, char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
  return 4;
}

bool isHighSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Length of text[0..count) without a last character that the cut left incomplete.
int wholeUtf8Prefix(const char* text, int count) {
  // Steps back over at most three continuation bytes to the likely lead. For 'a' E2 82 the count
  // is 3 and lead stops at 1; E2 expects three bytes but has two, so the result is 1.
  int lead = count - 1;
  while (lead >= 0 && count - lead <= 3 && isContinuation(static_cast<unsigned char>(text[lead]))) {
    --lead;
  }
  if (lead < 0) return count;
  const unsigned char byte = static_cast<unsigned char>(text[lead]);
  const int expected = byte >= 0xF5   ? 1
                       : byte >= 0xF0 ? 4
                       : byte >= 0xE0 ? 3
                       : byte >= 0xC2 ? 2
                                      : 1;
  return count - lead < expected ? lead : count;
}

}  // namespace

// Returns UTF-16 units and adds no terminator. With a null out it only measures and ignores
// capacity; a negative length means zero-terminated text.
int platformAnsiToWide(const char* text, int length, VexloWChar* out, int capacity) {
  if (text == nullptr) return 0;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int units = 0;
  for (int position = 0; position < length;) {
    uint32_t codePoint;
    position += decodeUtf8(bytes + position, length - position, &codePoint);
    const int needed = codePoint >= 0x10000 ? 2 : 1;
    if (out != nullptr) {
      // Tested for the whole character, so a surrogate pair is written in full or not at all.
      if (units + needed > capacity) break;
      if (needed == 2) {
        // U+1F600 less 0x10000 is 0xF600: the top ten bits, 0x3D, give D83D and the low ten,
        // 0x200, give DE00.
        out[units] = static_cast<VexloWChar>(0xD800 + ((codePoint - 0x10000) >> 10));
        out[units + 1] = static_cast<VexloWChar>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
      } else {
        out[units] = static_cast<VexloWChar>(codePoint);
      }
    }
    units += needed;
  }
  return units;
}

int platformWideToAnsi(const VexloWChar* text, int length, char* out, int capacity) {
  if (text == nullptr) return 0;
  if (length < 0) length = platformWideLength(text);
  int bytes = 0;
  for (int position = 0; position < length;) {
    uint32_t codePoint = static_cast<uint16_t>(text[position++]);
    // The position test keeps a high surrogate at the very end from reading past the text; it then
    // becomes U+FFFD.
    if (isHighSurrogate(codePoint) && position < length &&
        isLowSurrogate(static_cast<uint16_t>(text[position]))) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) +
                  (static_cast<uint16_t>(text[position++]) - 0xDC00);
    } else if (isHighSurrogate(codePoint) || isLowSurrogate(codePoint)) {
      codePoint = kReplacement;
    }
    char encoded[4];
    const int needed = encodeUtf8(codePoint, encoded);
    if (out != nullptr) {
      if (bytes + needed > capacity) break;
      std::memcpy(out + bytes, encoded, static_cast<size_t>(needed));
    }
    bytes += needed;
  }
  return bytes;
}

int platformFormat(char* out, int capacity, const char* format, va_list arguments) {
  if (out == nullptr || capacity <= 0) return 0;
  const int wanted = std::vsnprintf(out, static_cast<size_t>(capacity), format, arguments);
  if (wanted < 0) {
    // An encoding error leaves the content unspecified.
    out[0] = 0;
    return 0;
  }
  if (wanted < capacity) return wanted;
  // vsnprintf stored capacity - 1 bytes and a terminator, perhaps in mid-character. With capacity
  // 4, 'ab' and a three-byte character leave 'a' 'b' and a lone lead, so two bytes are kept.
  const int kept = wholeUtf8Prefix(out, capacity - 1);
  out[kept] = 0;
  return kept;
}
