/*
 * Turns the bytes of a frame into readable text and passes it to the core's outputs.
 * noteDecodedFrame finds the database messages that listen for the frame, has decodedSignalsText
 * render each of them, and sends the result to the trace, the decoded output or both. The project
 * is read without locking here, so the caller must already hold the core's lock.
 */
#include "core/frame_decoding.h"

#include <charconv>
#include <vector>

#include "database/signal_codec.h"

namespace {
// The shortest text that reads back as the same double.
std::string numberText(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
  // to_chars writes no terminator, hence the explicit end.
  return std::string(text, result.ptr);
}

const std::string* valueName(const DatabaseSignal& signal, uint64_t raw) {
  for (const auto& entry : signal.valueNames) {
    // Compared as signed, so a raw value with all 64 bits set matches an entry for -1.
    if (entry.first == static_cast<int64_t>(raw)) return &entry.second;
  }
  return nullptr;
}
}  // namespace

std::string decodedSignalsText(const DatabaseMessage& message, const uint8_t* data, int length) {
  size_t count = message.signals.size();
  std::vector<uint64_t> raws(count);
  std::vector<double> values(count);
  bool active[kDatabaseMaxSignals];
  activeSignals(message, data, length, active);
  decodeMessage(message, data, length, raws.data(), values.data());
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // Values stay at their signal's index, so an unselected signal is skipped here rather than
    // removed.
    if (!active[i]) continue;
    const DatabaseSignal& signal = message.signals[i];
    if (!text.empty()) text += ' ';
    text += signal.name + "=" + numberText(values[i]);
    if (!signal.unit.empty()) text += " " + signal.unit;
    if (const std::string* name = valueName(signal, raws[i])) text += " \"" + *name + "\"";
  }
  return text;
}

void noteDecodedFrame(HostCore& core, bool sent, int64_t micros, int32_t network, uint32_t id,
                      uint32_t flags, const uint8_t* data, int32_t length) {
  if (!core.trace && !core.decode) return;
  const HostObject* where = findNetwork(core.db, network);
  forEachReceivingMessage(core.db, network, id, flags, [&](HostObject& message) {
    // A listening message object may have no description to decode by.
    if (!message.database) return;
    DecodedFrame frame;
    frame.sent = sent;
    frame.micros = micros;
    frame.interface = where ? where->interface : "net" + std::to_string(network);
    frame.message = message.database->name;
    frame.signals = decodedSignalsText(*message.database, data, length);
    if (core.trace) {
      core.outputs.trace(std::string(sent ? "host sends " : "host receives ") + frame.message +
                         ": " + frame.signals);
    }
    if (core.decode) core.outputs.decoded(frame);
  });
}
