// Key presses for the module: a character as its code; Ctrl with a letter as the letter with flag
// bit 0; function and arrow keys as their Windows virtual-key codes with flag bit 1, so that they
// cannot be taken for characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KeyPress {
  int32_t key = 0;
  int32_t flags = 0;
};

enum { kKeyFlagCtrl = 1, kKeyFlagVirtual = 2 };

// "a,b,F1,ctrl+x,space,enter,esc,tab,comma,up,down,left,right".
bool parseKeyList(const std::string& list, std::vector<KeyPress>& keys, std::string& error);
// "a", "F1", "ctrl+x", ... for traces.
std::string keyName(const KeyPress& key);

// Turns the bytes of a terminal into key presses (escape sequences of function keys included).
struct TerminalKeyDecoder {
  std::string pending;
  void feed(uint8_t byte, std::vector<KeyPress>& out);
  // At the end of a read: a lone escape is the Esc key.
  void flush(std::vector<KeyPress>& out);
};
