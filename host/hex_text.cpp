/*
 * Converts between bytes and prefixed hex text in buffers the caller owns, with no error result:
 * malformed digits still yield a byte. Decoding skips the prefix without looking at it, so
 * isHexText has to be asked first.
 */
#include "host/hex_text.h"

namespace vexlo {

namespace {

// The C locale's white space, as the conversion skips it.
bool isWhiteSpace(VexloWChar c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int hexDigitValue(VexloWChar c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

constexpr int kPrefixUnits = 3;

}  // namespace

bool isHexText(const VexloWChar* text, int units) {
  return units >= kPrefixUnits && text[0] == u'#' && text[1] == u'0' && text[2] == u'x';
}

uint8_t hexPairValue(VexloWChar first, VexloWChar second) {
  const VexloWChar pair[2] = {first, second};
  int position = 0;
  while (position < 2 && isWhiteSpace(pair[position])) ++position;
  bool negative = false;
  if (position < 2 && (pair[position] == u'+' || pair[position] == u'-')) {
    negative = pair[position] == u'-';
    ++position;
  }
  int value = 0;
  for (; position < 2; ++position) {
    const int digit = hexDigitValue(pair[position]);
    // A bad second unit keeps the first digit's value: "4g" gives 4, not 0x40.
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  // For "-1" the value becomes -1, whose low 8 bits are 0xFF.
  if (negative) value = -value;
  return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu);
}

int decodeHexText(const VexloWChar* text, int units, uint8_t* out, int capacity) {
  // The division drops a lone digit: 8 units give (8 - 3) / 2 = 2 bytes. With 0 units it gives -1,
  // which the later clamp raises to 0.
  int count = (units - kPrefixUnits) / 2;
  if (count > capacity) count = capacity;
  if (count < 0) count = 0;
  for (int k = 0; k < count; ++k) {
    out[k] = hexPairValue(text[kPrefixUnits + 2 * k], text[kPrefixUnits + 2 * k + 1]);
  }
  return count;
}

int encodeHexText(const uint8_t* data, int count, VexloWChar* out) {
  static const char kDigits[] = "0123456789abcdef";
  out[0] = u'#';
  out[1] = u'0';
  out[2] = u'x';
  int units = kPrefixUnits;
  for (int k = 0; k < count; ++k) {
    out[units++] = static_cast<VexloWChar>(kDigits[data[k] >> 4]);
    out[units++] = static_cast<VexloWChar>(kDigits[data[k] & 0x0F]);
  }
  // The terminator is written but not counted: 2 bytes return 7 and fill 8 units.
  out[units] = 0;
  return units;
}

}  // namespace vexlo
