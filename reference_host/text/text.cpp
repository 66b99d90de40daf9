/*
 * Converts between UTF-16 and UTF-8, copies text in and out of fixed VexloWChar areas, and formats
 * bytes and strings for traces. Reads of such an area go through wideText, which handles null and
 * the length limit, and writes through writeWide, which adds the terminator. The functions keep no
 * state.
 */
#include "text/text.h"

#include <cstdio>

std::string utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra step of `i` skips the second half, which would otherwise be taken as unpaired.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Null gives an empty string, and the default limit of wideText applies.
std::string utf16ToUtf8(const VexloWChar* text) {
  return utf16ToUtf8(wideText(text));
}

std::u16string utf8ToUtf16(const std::string& text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    // Stays U+FFFD for a byte that cannot start a sequence, such as a stray continuation byte.
    uint32_t c = 0xFFFD;
    size_t extra = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    }
    ++i;
    for (size_t k = 0; k < extra; ++k, ++i) {
      // The break leaves `i` on the byte that did not fit, so it is decoded afresh: E2 41 gives
      // U+FFFD and then "A".
      if (i >= text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (static_cast<uint8_t>(text[i]) & 0x3F);
    }
    // Above 16 bits the value needs two units: 0x1F600 less 0x10000 is 0xF600, split into D83D and
    // DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::u16string wideText(const VexloWChar* text, int limit) {
  std::u16string out;
  if (text == nullptr) return out;
  // The limit is tested before the unit is read.
  for (int i = 0; i < limit && text[i] != 0; ++i) out += static_cast<char16_t>(text[i]);
  return out;
}

void writeWide(const std::u16string& text, VexloWChar* out, int capacity) {
  if (out == nullptr || capacity < 1) return;
  // With capacity 4, "hello" is written as "hel" and a terminator; capacity 1 leaves just the
  // terminator.
  size_t n = text.size() < static_cast<size_t>(capacity - 1) ? text.size() : capacity - 1;
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<VexloWChar>(text[i]);
  out[n] = 0;
}

std::string hexBytes(const uint8_t* data, int length, int limit) {
  std::string out;
  char digits[4];
  for (int i = 0; i < length && data != nullptr; ++i) {
    // Checked before printing, so exactly `limit` bytes appear without dots. Null data gives an
    // empty string.
    if (i == limit) {
      out += " ...";
      break;
    }
    std::snprintf(digits, sizeof digits, i ? " %02x" : "%02x", data[i]);
    out += digits;
  }
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  char escape[8];
  // Unsigned matters: as negative chars, UTF-8 bytes would pass the < 0x20 test and be escaped
  // instead of kept.
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
