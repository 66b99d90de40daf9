// UTF-16 <-> UTF-8 and the small text helpers of the host.
#pragma once

#include <cstdint>
#include <string>

#include "vexlo/abi.h"

// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const VexloWChar* text);
std::string utf16ToUtf8(const std::u16string& text);
std::u16string utf8ToUtf16(const std::string& text);
// Reads at most `limit` units, so that an unterminated area is never read past.
std::u16string wideText(const VexloWChar* text, int limit = 1 << 20);
// Writes `text` cut to capacity - 1 units and a terminator; nothing when capacity < 1.
void writeWide(const std::u16string& text, VexloWChar* out, int capacity);

// "01 a2 ff" style bytes for traces; at most `limit` bytes, then "...".
std::string hexBytes(const uint8_t* data, int length, int limit = 64);
// A text quoted for a trace line: control characters escaped.
std::string quoted(const std::string& text);
