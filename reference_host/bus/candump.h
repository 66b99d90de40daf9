// One line of a candump log: "(seconds.micros) interface ID#HEX", CAN FD as "ID##<flags>HEX",
// remote frames as "ID#R", optionally followed by " R" or " T" (received, transmitted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bus/can_frame.h"

struct CandumpFrame {
  int64_t micros = 0;               // timestamp
  const char* interface = nullptr;  // within the parsed line
  size_t interfaceLength = 0;
  uint32_t id = 0;
  bool extended = false;  // 8 identifier digits
  bool fd = false;
  int fdFlags = 0;
  bool remote = false;
  bool error = false;  // the error-frame bit of an 8-digit identifier
  uint8_t length = 0;
  uint8_t data[kFdMaxData];
};

// False with a short reason in `error` when the line is not a frame. A blank line is no frame
// either: callers skip those first. Nothing is allocated unless the line is refused.
bool parseCandumpLine(const char* line, size_t length, CandumpFrame& frame, std::string& error);

// The two ways parseCandumpLine takes, for checks that hold one against the other: the common
// shape in one pass (false for anything else, without a reason), and every line, with reasons.
bool parseCommonCandumpLine(const char* line, size_t length, CandumpFrame& frame);
bool parseCandumpLineCarefully(const char* line, size_t length, CandumpFrame& frame,
                               std::string& error);

// True when the line holds nothing but blanks.
bool isBlankCandumpLine(const char* line, size_t length);

// Identifiers with 3 digits unless `extended`; "##" with flags nibble 0 when `fd`.
std::string formatCandumpLine(int64_t micros, const std::string& interface, uint32_t id,
                              bool extended, bool fd, const uint8_t* data, int length);

// The record flags of a logged frame: VEXLO_FLAG_EXTENDED_ID for 8 identifier digits,
// VEXLO_FLAG_LONG_FORMAT for CAN FD, as a frame received on the bus carries them.
uint32_t recordFlagsOf(const CandumpFrame& frame);
