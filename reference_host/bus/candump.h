// One line of a candump log: "(seconds.micros) interface ID#HEX", CAN FD as "ID##<flags>HEX",
// remote frames as "ID#R", optionally followed by " R" or " T" (received, transmitted).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bus/can_frame.h"

struct CandumpFrame {
  int64_t micros = 0;  // timestamp
  std::string interface;
  uint32_t id = 0;
  bool extended = false;  // 8 identifier digits
  bool fd = false;
  int fdFlags = 0;
  bool remote = false;
  bool error = false;  // the error-frame bit of an 8-digit identifier
  std::vector<uint8_t> data;
};

// False with a short reason in `error` when the line is not a frame. A blank line is no frame
// either: callers skip those first.
bool parseCandumpLine(const std::string& line, CandumpFrame& frame, std::string& error);

// Identifiers with 3 digits unless `extended`; "##" with flags nibble 0 when `fd`.
std::string formatCandumpLine(int64_t micros, const std::string& interface, uint32_t id,
                              bool extended, bool fd, const uint8_t* data, int length);
