// The hex text form: "#0x" and two hexadecimal digits per byte, high digit first. It carries
// bytes that cannot travel as text (zero and control bytes) through the host's text values.
#pragma once

#include <cstdint>

#include "vexlo/abi.h"

namespace vexlo {

// Exactly "#0x", case included: "#0X" starts an ordinary text.
bool isHexText(const VexloWChar* text, int units);

// A digit pair read as the standard wide string-to-long conversion reads it in base 16: leading
// white space and a sign are accepted, reading stops at the first non-digit, no digit gives 0.
// Returns the low 8 bits.
uint8_t hexPairValue(VexloWChar first, VexloWChar second);

// Decodes a hex text of `units` units (prefix included) into at most `capacity` bytes. A lone
// trailing digit is ignored. Writes no terminator; returns the bytes written.
int decodeHexText(const VexloWChar* text, int units, uint8_t* out, int capacity);

// Writes the hex text of `count` bytes and a terminator; `out` must hold 3 + 2 * count + 1
// units. Returns the units before the terminator.
int encodeHexText(const uint8_t* data, int count, VexloWChar* out);

}  // namespace vexlo
