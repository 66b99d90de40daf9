/*
 * Decodes frames through their database descriptions into text for the trace and the decode log.
 * openDecodeLog sets one of two file-wide destinations, a file or the console, and writeDecodeLine
 * relies on one being set, which noteReceivedFrame checks before it calls. Received frames can go
 * to both trace and log, sent ones to the trace alone.
 */
#include "database/frame_decoding.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bus/network_interfaces.h"
#include "console/console.h"
#include "database/signal_codec.h"
#include "host_state.h"

namespace {
FILE* decodeLog = nullptr;
bool decodeToOutput = false;

// The shortest text that reads back as the same double.
std::string numberText(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The raw bits are compared as a signed 64-bit number, so a raw value with all 64 bits set matches
// an entry for -1. Null means that the value has no name.
const std::string* valueName(const DatabaseSignal& signal, uint64_t raw) {
  for (const auto& entry : signal.valueNames) {
    if (entry.first == static_cast<int64_t>(raw)) return &entry.second;
  }
  return nullptr;
}

// A network that is not found or has no interface still gets a label from its index, such as
// "net1003".
std::string interfaceOf(ProjectDatabase& db, int32_t network) {
  HostObject* object = findNetwork(db, network);
  std::string interface = object ? interfaceOfNetwork(object->name) : "";
  return interface.empty() ? "net" + std::to_string(network) : interface;
}

void writeDecodeLine(const std::string& line) {
  if (decodeToOutput) {
    consoleWindowText(line + "\n");
    return;
  }
  std::fputs(line.c_str(), decodeLog);
  std::fputc('\n', decodeLog);
  // The host may end with _Exit, which flushes nothing.
  std::fflush(decodeLog);
}
}  // namespace

bool openDecodeLog(const std::string& path, std::string& error) {
  if (path == "-") {
    // decodeLog stays null in this case, so later checks have to look at both variables.
    decodeToOutput = true;
    return true;
  }
  decodeLog = std::fopen(path.c_str(), "wb");
  if (decodeLog == nullptr) {
    error = "cannot open decode log '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string decodedSignalsText(const DatabaseMessage& message, const uint8_t* data, int length) {
  size_t count = message.signals.size();
  std::vector<uint64_t> raws(count);
  std::vector<double> values(count);
  // The array is of fixed size, so a message must have no more than kDatabaseMaxSignals signals.
  bool active[kDatabaseMaxSignals];
  activeSignals(message, data, length, active);
  decodeMessage(message, data, length, raws.data(), values.data());
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Signals that these bytes do not select are left out, although decodeMessage was given room
    // for all of them.
    if (!active[i]) continue;
    const DatabaseSignal& signal = message.signals[i];
    if (!text.empty()) text += ' ';
    text += signal.name + "=" + numberText(values[i]);
    if (!signal.unit.empty()) text += " " + signal.unit;
    if (const std::string* name = valueName(signal, raws[i])) text += " \"" + *name + "\"";
  }
  return text;
}

void noteReceivedFrame(ProjectDatabase& db, int64_t micros, int32_t network, uint32_t id,
                       uint32_t flags, const uint8_t* data, int32_t length) {
  bool trace = hostState().trace;
  // Leaves before the lookup and decoding when nobody would see the text, since this runs for
  // received frames.
  if (!trace && decodeLog == nullptr && !decodeToOutput) return;
  for (HostObject* message : receivingMessages(db, network, id, flags)) {
    // A match without a database description has no signal layout to decode by.
    if (!message->database) continue;
    std::string signals = decodedSignalsText(*message->database, data, length);
    if (trace) consoleTrace("host receives " + message->database->name + ": " + signals);
    if (decodeLog != nullptr || decodeToOutput) {
      char time[48];
      // The fraction is padded to six digits: 1000050 microseconds become "1.000050".
      std::snprintf(time, sizeof time, "%" PRId64 ".%06" PRId64, micros / 1000000,
                    micros % 1000000);
      writeDecodeLine(std::string(time) + " " + interfaceOf(db, network) + " " +
                      message->database->name + (signals.empty() ? "" : " " + signals));
    }
  }
}

void noteSentFrame(ProjectDatabase& db, int32_t network, uint32_t id, uint32_t flags,
                   const uint8_t* data, int32_t length) {
  if (!hostState().trace) return;
  // Looks up by the receiving side's key, so a sent frame is shown under the database messages
  // that would receive it.
  for (HostObject* message : receivingMessages(db, network, id, flags)) {
    if (!message->database) continue;
    consoleTrace("host sends " + message->database->name + ": " +
                 decodedSignalsText(*message->database, data, length));
  }
}
