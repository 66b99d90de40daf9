// The reference host's project database reader: any text is refused with a message or read into
// networks whose every message then decodes and encodes its own bytes without fault. Input: one
// byte of mode, then text: mode 0 the whole file; otherwise the signal list of one CAN FD message
// in a file that is valid around it (mode bit 1: extended multiplexing), so that the signal
// reader and the codec are reached at once.
#include <cstdint>
#include <string>
#include <vector>

#include "database/project_file.h"
#include "database/signal_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] != 0) {
    text = std::string(R"({"format": "vexlo-project-database", "version": 1, "networks": [)") +
           R"({"name": "HS CAN", "database_name": "", "source": "", "messages": [)" +
           R"({"name": "M", "id": 1, "extended": false, "fd": true, "length": 64, )" +
           R"("cycle_time": 0, "sender": "", "extended_multiplexing": )" +
           ((data[0] & 2) ? "true" : "false") + R"(, "signals": [)" + text + "]}]}]}";
  }
  ProjectFile file;
  std::string error;
  if (!parseProjectFile(text, "fuzz.json", file, error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  // Frame bytes from the input itself, so that multiplexers take many values.
  std::vector<uint8_t> bytes(kDatabaseMaxLength, 0);
  for (size_t i = 0; i < bytes.size() && i < size; ++i) bytes[i] = data[size - 1 - i];
  for (const DatabaseNetwork& network : file.networks) {
    for (const DatabaseMessage& message : network.messages) {
      size_t count = message.signals.size();
      std::vector<uint64_t> raws(count);
      std::vector<double> values(count);
      decodeMessage(message, bytes.data(), message.length, raws.data(), values.data());
      std::vector<uint8_t> out(message.length + 1, 0xA5);
      encodeMessage(message, values.data(), nullptr, int(count), out.data(), message.length);
      encodeMessage(message, nullptr, raws.data(), int(count), out.data(), message.length);
      if (out[message.length] != 0xA5) __builtin_trap();  // nothing past the length
    }
  }
  return 0;
}
