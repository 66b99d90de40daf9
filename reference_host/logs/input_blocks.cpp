/*
 * Keeps one fixed buffer between a caller that reads a file in blocks and a parser that takes
 * lines from it. Unread bytes lie from start to end; reading appends after them and taking
 * advances start. A line points into the buffer, so it must be used before the next
 * inputReadSpace.
 */
#include "logs/input_blocks.h"

#include <cstring>

void startInputBlocks(InputBlocks& input, size_t capacity) {
  input.buffer.assign(capacity, 0);
  input.start = input.end = 0;
  input.ended = false;
  input.taken = 0;
  input.lineNumber = 0;
}

char* inputReadSpace(InputBlocks& input, size_t& capacity) {
  // Moves the unread bytes to the front, so that a line cut off by the block's end can be
  // completed in place.
  if (input.start > 0) {
    std::memmove(input.buffer.data(), input.buffer.data() + input.start, input.end - input.start);
    input.end -= input.start;
    input.start = 0;
  }
  capacity = input.buffer.size() - input.end;
  return input.buffer.data() + input.end;
}

void inputReadDone(InputBlocks& input, size_t bytes) {
  if (bytes == 0) input.ended = true;
  input.end += bytes;
}

LineTake takeInputLine(InputBlocks& input, const char*& line, size_t& length) {
  const char* begin = input.buffer.data() + input.start;
  size_t unread = input.end - input.start;
  const char* newline = static_cast<const char*>(std::memchr(begin, '\n', unread));
  size_t taken;
  if (newline != nullptr) {
    length = static_cast<size_t>(newline - begin);
    taken = length + 1;
  } else if (input.start == 0 && input.end == input.buffer.size()) {
    // Full from the first byte without a newline: no further read could complete this line.
    return kLineTooLong;
  } else if (!input.ended) {
    return kLineNeedMore;
  } else if (unread == 0) {
    return kLineEnd;
  } else {
    length = taken = unread;
  }
  // "ab\r\n" has length 3 up to the newline; this makes it 2, while all 4 bytes are taken.
  if (length > 0 && begin[length - 1] == '\r') --length;
  line = begin;
  inputTake(input, taken);
  ++input.lineNumber;
  return kLineTaken;
}

std::string tooLongLineFault(const InputBlocks& input) {
  return "line " + std::to_string(input.lineNumber + 1) + ": longer than " +
         std::to_string(input.buffer.size() - 1) + " bytes";
}
