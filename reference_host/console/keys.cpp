/*
 * Converts between key presses and their two outside forms: the names in a --keys list and the
 * bytes that a terminal sends. parseKeyList splits the list and parseOneKey reads each name, while
 * keyName goes the other way for traces; both directions share kNamedKeys. TerminalKeyDecoder
 * takes one byte at a time and holds an unfinished escape sequence in `pending` between calls,
 * with flush called after each read to settle a lone escape.
 */
#include "console/keys.h"

#include <cstdio>

namespace {
// These overlap with characters: 0x28 is also '(' and 0x70 is also 'p'. They therefore have to
// travel with kKeyFlagVirtual.
const int kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkF1 = 0x70;

struct NamedKey {
  const char* name;
  int32_t key;
  int32_t flags;
};

// Space and comma need names because parseOneKey takes single characters from 0x21 up and
// parseKeyList splits at commas.
const NamedKey kNamedKeys[] = {
    {"space", ' ', 0},
    {"enter", 13, 0},
    {"esc", 27, 0},
    {"tab", 9, 0},
    {"comma", ',', 0},
    {"backspace", 8, 0},
    {"up", kVkUp, kKeyFlagVirtual},
    {"down", kVkDown, kKeyFlagVirtual},
    {"left", kVkLeft, kKeyFlagVirtual},
    {"right", kVkRight, kKeyFlagVirtual},
};

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool parseOneKey(const std::string& text, KeyPress& key) {
  std::string name = lower(text);
  key = KeyPress();
  // The test for more than five characters lets a bare "ctrl+" fall through to the other forms,
  // none of which accepts it.
  if (name.size() > 5 && name.compare(0, 5, "ctrl+") == 0) {
    std::string letter = name.substr(5);
    if (letter.size() != 1 || letter[0] < 'a' || letter[0] > 'z') return false;
    key.key = letter[0];
    key.flags = kKeyFlagCtrl;
    return true;
  }
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) >= 0x21 &&
      static_cast<unsigned char>(text[0]) < 0x7F) {
    // Taken from `text`, not the lowered name, so "A" stays 65 and "a" is 97. Coming before the
    // function keys, it also keeps a plain "f" a letter.
    key.key = static_cast<unsigned char>(text[0]);
    return true;
  }
  // No entry of kNamedKeys begins with f, so returning false in here hides no other name. "F10"
  // gives 10 and the key 0x70 + 9 = 0x79.
  if (name.size() >= 2 && name[0] == 'f') {
    int number = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
      // Past 12 it is no key at all; stop before the number can overflow.
      if (number <= 12) number = number * 10 + (name[i] - '0');
    }
    if (number < 1 || number > 12) return false;
    key.key = kVkF1 + number - 1;
    key.flags = kKeyFlagVirtual;
    return true;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (name == named.name) {
      key.key = named.key;
      key.flags = named.flags;
      return true;
    }
  }
  return false;
}
}  // namespace

bool parseKeyList(const std::string& list, std::vector<KeyPress>& keys, std::string& error) {
  size_t start = 0;
  // With `<=`, a trailing comma still yields a last, empty item: "a," reads "a" and then fails. An
  // empty list fails in the same way. Keys read before a failure stay in `keys`.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
    KeyPress key;
    if (!parseOneKey(item, key)) {
      error = "unknown key '" + item + "' in --keys";
      return false;
    }
    keys.push_back(key);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

std::string keyName(const KeyPress& key) {
  char text[32];
  if (key.flags & kKeyFlagVirtual) {
    if (key.key >= kVkF1 && key.key < kVkF1 + 12) {
      std::snprintf(text, sizeof text, "F%d", key.key - kVkF1 + 1);
      return text;
    }
    for (const NamedKey& named : kNamedKeys) {
      if (named.key == key.key && named.flags == key.flags) return named.name;
    }
  }
  // Names come before characters, so 32 prints as "space" and ',' as "comma", which parseKeyList
  // reads back.
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key.key && named.flags == 0 && key.flags == 0) return named.name;
  }
  if (key.key > 0x20 && key.key < 0x7F) {
    std::snprintf(text, sizeof text, "%s%c", (key.flags & kKeyFlagCtrl) ? "ctrl+" : "",
                  static_cast<char>(key.key));
    return text;
  }
  std::snprintf(text, sizeof text, "key 0x%x flags %d", static_cast<unsigned>(key.key),
                static_cast<int>(key.flags));
  return text;
}

void TerminalKeyDecoder::feed(uint8_t byte, std::vector<KeyPress>& out) {
  if (pending.empty()) {
    if (byte == 27) {
      pending += static_cast<char>(byte);
    } else if (byte == '\r' || byte == '\n') {
      out.push_back({13, 0});
    } else if (byte == 127) {
      out.push_back({8, 0});
    } else if (byte >= 1 && byte <= 26 && byte != 9) {
      // Control bytes become their letters: 24 gives 'x' with the Ctrl flag. Tab is left out, and
      // 10 and 13 were taken as Enter above, so Ctrl+J and Ctrl+M arrive as Enter.
      out.push_back({'a' + byte - 1, kKeyFlagCtrl});
    } else {
      out.push_back({byte, 0});
    }
    return;
  }
  pending += static_cast<char>(byte);
  if (pending.size() == 2) {
    if (byte != '[' && byte != 'O') {
      // The escape was a key of its own. `pending` is cleared before the byte is fed again, so
      // that it is read as a fresh key, or as the start of a new sequence if it is another escape.
      out.push_back({27, 0});
      pending.clear();
      feed(byte, out);
    }
    return;
  }
  // ESC O P..S are F1-F4; ESC [ A..D arrows; ESC [ n ~ the other function keys.
  bool final = (byte >= 'A' && byte <= 'Z') || byte == '~';
  if (!final) {
    if (pending.size() > 8) pending.clear();  // not a sequence we know
    return;
  }
  // Drops the escape and the '[' or 'O': ESC [ 1 5 ~ leaves "15~", which the table below makes F5.
  // Bodies that match nothing, such as "1;5A", are dropped without a key.
  std::string body = pending.substr(2);
  pending.clear();
  if (body.size() == 1) {
    switch (body[0]) {
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        out.push_back({kVkF1 + body[0] - 'P', kKeyFlagVirtual});
        return;
      case 'A':
        out.push_back({kVkUp, kKeyFlagVirtual});
        return;
      case 'B':
        out.push_back({kVkDown, kKeyFlagVirtual});
        return;
      case 'C':
        out.push_back({kVkRight, kKeyFlagVirtual});
        return;
      case 'D':
        out.push_back({kVkLeft, kKeyFlagVirtual});
        return;
      default:
        return;
    }
  }
  // A table rather than a subtraction, because the codes skip 16 and 22.
  static const struct {
    const char* code;
    int number;
  } kTilde[] = {{"11~", 1}, {"12~", 2}, {"13~", 3}, {"14~", 4},  {"15~", 5},  {"17~", 6},
                {"18~", 7}, {"19~", 8}, {"20~", 9}, {"21~", 10}, {"23~", 11}, {"24~", 12}};
  for (const auto& entry : kTilde) {
    if (body == entry.code) out.push_back({kVkF1 + entry.number - 1, kKeyFlagVirtual});
  }
}

void TerminalKeyDecoder::flush(std::vector<KeyPress>& out) {
  if (pending == "\x1b") out.push_back({27, 0});
  // A longer unfinished sequence is kept, so that one split between two reads can still be
  // completed.
  if (pending.size() <= 1) pending.clear();
}
