// Decodes and re-encodes frames with the reference host's database codec, for a test that holds
// the results against canmatrix. Usage: database_codec_check DATABASE.json < frames, one
// "message-position HEX" a line. For each frame it prints "frame N", one "signal NAME ACTIVE RAW
// PHYSICAL-BITS" line per signal (RAW decimal, signed for a signed integer signal; PHYSICAL-BITS
// the double's bits in hex), then the bytes that the raw and the physical values encode into
// zeros: "raw HEX" and "physical HEX".
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "database/project_file.h"
#include "database/signal_codec.h"

namespace {
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char pair[3];
  for (uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    out += pair;
  }
  return out;
}

bool parseHex(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: database_codec_check DATABASE.json < frames\n");
    return 2;
  }
  ProjectFile file;
  std::string error;
  if (!readProjectFile(argv[1], file, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<DatabaseMessage>& messages = file.networks[0].messages;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    size_t position = 0;
    std::string text;
    std::vector<uint8_t> data;
    if (!(fields >> position >> text) || position >= messages.size() || !parseHex(text, data)) {
      std::fprintf(stderr, "bad line: %s\n", line.c_str());
      return 1;
    }
    const DatabaseMessage& message = messages[position];
    size_t count = message.signals.size();
    std::vector<uint64_t> raws(count);
    std::vector<double> physicals(count);
    bool active[kDatabaseMaxSignals];
    int length = int(data.size());
    activeSignals(message, data.data(), length, active);
    decodeMessage(message, data.data(), length, raws.data(), physicals.data());
    std::printf("frame %zu\n", position);
    for (size_t i = 0; i < count; ++i) {
      const DatabaseSignal& signal = message.signals[i];
      uint64_t bits;
      std::memcpy(&bits, &physicals[i], sizeof bits);
      if (signal.isSigned && !signal.isFloat) {
        std::printf("signal %s %d %" PRId64 " %016" PRIx64 "\n", signal.name.c_str(), active[i],
                    int64_t(raws[i]), bits);
      } else {
        std::printf("signal %s %d %" PRIu64 " %016" PRIx64 "\n", signal.name.c_str(), active[i],
                    raws[i], bits);
      }
    }
    std::vector<uint8_t> fromRaw(data.size(), 0), fromPhysical(data.size(), 0);
    encodeMessage(message, nullptr, raws.data(), int(count), fromRaw.data(), length);
    encodeMessage(message, physicals.data(), nullptr, int(count), fromPhysical.data(), length);
    std::printf("raw %s\nphysical %s\n", hex(fromRaw).c_str(), hex(fromPhysical).c_str());
  }
  return 0;
}
