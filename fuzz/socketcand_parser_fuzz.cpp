// The socketcand reader and element parser on what a peer may send: bytes cut into elements
// wherever they arrive, each element parsed; a parsed "send", "fdsend", "frame" or "fdframe"
// written back by the host in each of its forms reads as the same frame, CAN FD where it was.
// Input: 1 byte, the size of the pieces the bytes arrive in, then the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "socketcand/protocol.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}

// The written element without its separator and angle brackets, parsed again; `fd`: whether it
// must read as a CAN FD frame.
void checkRoundTrip(const std::string& written, const CanFrame& frame, bool fd) {
  size_t open = written.find('<');
  check(open != std::string::npos && written.back() == '>');
  SocketcandCommand again;
  std::string error;
  check(parseSocketcandElement(written.substr(open + 1, written.size() - open - 2), again, error));
  check(again.frame.id == frame.id && again.frame.length == frame.length);
  check(std::memcmp(again.frame.data, frame.data, frame.length) == 0);
  // An identifier written with 8 digits reads as extended; one of 3 as it was.
  check(again.frame.extended == (frame.extended || frame.id > 0x7FF));
  check(again.frame.fd == fd);
  if (fd) check(again.frame.fdFlags == frame.fdFlags);
}

void checkElement(const std::string& element) {
  check(element.size() < kSocketcandMaxElement);
  SocketcandCommand command;
  std::string error;
  if (!parseSocketcandElement(element, command, error)) {
    check(!error.empty());
    return;
  }
  const CanFrame& frame = command.frame;
  check(frame.length <= kFdMaxData);
  check(frame.id <= 0x1FFFFFFFu);
  check(frame.fd == (command.verb == kSocketcandFdSend || command.verb == kSocketcandFdFrame));
  if (command.verb == kSocketcandSend || command.verb == kSocketcandFrame ||
      command.verb == kSocketcandFdSend || command.verb == kSocketcandFdFrame) {
    checkRoundTrip(socketcandSendElement(frame), frame, frame.fd || frame.length > 8);
    checkRoundTrip(socketcandFrameElement(frame), frame, false);
    checkRoundTrip(socketcandFdFrameElement(frame), frame, true);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 64 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;
  SocketcandReader reader;
  for (size_t at = 0; at < length; at += piece) {
    socketcandFeed(reader, bytes + at, at + piece < length ? piece : length - at);
    std::string element;
    std::string error;
    for (;;) {
      SocketcandTake take = socketcandTake(reader, element, error);
      if (take == kSocketcandNeedMore) break;
      if (take == kSocketcandMalformed) {
        check(!error.empty());
        return 0;
      }
      checkElement(element);
    }
    // What waits unread is never more than one element in progress and what follows it.
    check(reader.start <= reader.buffer.size());
  }
  return 0;
}
