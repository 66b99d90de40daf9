// Key presses from outside: a --keys list is refused with a reason or read into keys whose names
// read back as the same keys; a terminal's bytes decode without fault and keep little pending.
// Input: 1 byte of mode (0: a --keys list, otherwise terminal bytes), then the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    std::vector<KeyPress> keys;
    std::string error;
    if (!parseKeyList(text, keys, error)) {
      check(!error.empty());
      return 0;
    }
    check(!keys.empty());
    std::string names;
    for (const KeyPress& key : keys) names += (names.empty() ? "" : ",") + keyName(key);
    std::vector<KeyPress> again;
    check(parseKeyList(names, again, error) && again.size() == keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      check(again[i].key == keys[i].key && again[i].flags == keys[i].flags);
    }
    return 0;
  }
  TerminalKeyDecoder decoder;
  std::vector<KeyPress> keys;
  for (char c : text) {
    decoder.feed(static_cast<uint8_t>(c), keys);
    check(decoder.pending.size() <= 9);
  }
  decoder.flush(keys);
  check(keys.size() <= text.size());
  for (const KeyPress& key : keys) check(key.key >= 0 && key.key < 256);
  return 0;
}
