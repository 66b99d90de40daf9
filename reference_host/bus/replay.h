// A candump log read whole before the run, so that a bad line stops the host before the module
// is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bus/interface_map.h"

struct ReplayFrame {
  int64_t offsetMicros = 0;  // since the first frame of the log
  int64_t micros = 0;        // as logged
  std::string network;
  uint32_t id = 0;
  uint32_t flags = 0;  // VEXLO_FLAG_EXTENDED_ID, VEXLO_FLAG_LONG_FORMAT for CAN FD
  std::vector<uint8_t> data;
};

struct ReplayLog {
  std::vector<ReplayFrame> frames;
  int skipped = 0;          // remote and error frames, which the message entry point cannot carry
  std::string bindingNote;  // how an unknown interface was bound, when one was
};

// False with one message naming the file (and line) in `error`. Interfaces go to networks through
// `map` and the interface table (bindInterfaces).
bool readReplayLog(const std::string& path, const std::vector<InterfaceMapping>& map,
                   ReplayLog& log, std::string& error);
