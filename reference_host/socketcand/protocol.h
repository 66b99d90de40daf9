// The socketcand protocol as the host speaks it, server and client: elements "< word ... >" on a
// TCP stream, whitespace between them. Raw mode carries frames: "< frame ID SECS.USECS HEX >"
// from the server, "< send ID LEN B0 B1 ... >" to it (identifier, length and bytes in hex, as
// python-can's socketcand interface writes them; a daemon reads the length in decimal, at most 8).
// CAN FD frames, as current socketcand daemons speak them: "< fdframe ID FLAGS SECS.USECS HEX >"
// from the server, "< fdsend ID FLAGS LEN B0 B1 ... >" to it (flags in hex: 1 bit-rate switch, 2
// error state indicator; the length in decimal). A daemon reports the bus's error frames as
// "< error CLASS ... >", CLASS the SocketCAN error class bits in hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bus/can_frame.h"

// The longest element the host accepts; a send of 64 bytes takes about 220 characters.
enum { kSocketcandMaxElement = 1024 };

// Bytes of one connection, cut into elements as they arrive.
struct SocketcandReader {
  std::string buffer;
  size_t start = 0;  // where the next element begins in `buffer`
};

void socketcandFeed(SocketcandReader& reader, const char* data, size_t size);

enum SocketcandTake {
  kSocketcandNeedMore,  // no whole element yet
  kSocketcandElement,   // `element` holds the text between '<' and '>', trimmed
  kSocketcandMalformed  // text outside an element, a '<' inside one, a control character, or an
                        // element longer than kSocketcandMaxElement; `error` says which
};
SocketcandTake socketcandTake(SocketcandReader& reader, std::string& element, std::string& error);

enum SocketcandVerb {
  kSocketcandHi,
  kSocketcandOpen,
  kSocketcandRawMode,
  kSocketcandBcmMode,
  kSocketcandSend,
  kSocketcandFdSend,
  kSocketcandFrame,
  kSocketcandFdFrame,
  kSocketcandOk,
  kSocketcandError,       // the peer complains: `text`
  kSocketcandErrorFrame,  // an error frame on the bus: `errorClass`
  kSocketcandEcho,
  kSocketcandOther  // a word the host does not serve, in `word`
};

struct SocketcandCommand {
  SocketcandVerb verb = kSocketcandOther;
  std::string word;  // the first word, as written
  std::string text;  // the bus of "open", the message of "error"
  CanFrame frame;    // of "send" and "frame" (`fd` left false), "fdsend" and "fdframe"
  uint32_t errorClass = 0;
};

// False with the reason in `error` when the element's arguments do not fit its word. Identifiers
// of more than 3 digits, or above 0x7FF, are 29-bit ones. An "fdframe" may have its flags and its
// timestamp in either order (the timestamp is the one with a dot). An "error" whose words are a hex
// number and then only a timestamp or hex bytes is an error frame's report.
bool parseSocketcandElement(const std::string& element, SocketcandCommand& command,
                            std::string& error);

// The elements the host writes. A frame element starts with a space: python-can's reader drops
// the character after the last whole element of each read, which must therefore be a separator.
// "frame" carries any length, "fdframe" a CAN FD frame with its flags.
std::string socketcandFrameElement(const CanFrame& frame);
std::string socketcandFdFrameElement(const CanFrame& frame);
// "send" for classic CAN frames, "fdsend" for CAN FD ones and for anything longer than 8 bytes.
std::string socketcandSendElement(const CanFrame& frame);
// "< error TEXT >", with the angle brackets of `text` replaced.
std::string socketcandErrorElement(const std::string& text);
extern const char kSocketcandHiElement[];
extern const char kSocketcandOkElement[];
extern const char kSocketcandEchoElement[];
std::string socketcandOpenElement(const std::string& bus);
extern const char kSocketcandRawModeElement[];
