// The host's command line.
#pragma once

#include <string>
#include <vector>

#include "bus/interface_map.h"
#include "console/keys.h"
#include "live/live_bus.h"

struct Options {
  std::string module;
  double seconds = -1;  // below 0: until Ctrl-C
  std::string log = "transmissions.log";
  std::string replay;  // "-" for standard input
  bool fast = false;
  bool stay = false;  // keep running after the replay's last frame
  std::vector<KeyPress> keys;
  bool trace = false;
  bool status = true;
  bool listNetworks = false;
  LiveBusOptions live;                 // --listen, --connect, --can
  std::vector<InterfaceMapping> map;   // --map, for the replay and the live bus
  std::vector<std::string> databases;  // [NETWORK=]FILE
  std::string decode;                  // decode log, or empty
  bool help = false;
  bool version = false;
};

// False with a message in `error`.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
std::string usageText();
