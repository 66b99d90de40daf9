// A file read in blocks into one buffer of fixed size: the bytes not yet taken move to the front
// before each read, so that a capture of any length takes the same memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct InputBlocks {
  std::vector<char> buffer;      // sized once
  size_t start = 0;              // first byte not taken
  size_t end = 0;                // past the last byte read
  bool ended = false;            // the source has no more
  unsigned long long taken = 0;  // bytes taken since the file's start: the offset of `start`
  long long lineNumber = 0;      // of the last line taken (text formats)
};

void startInputBlocks(InputBlocks& input, size_t capacity);

// Where the next read goes, and how much fits.
char* inputReadSpace(InputBlocks& input, size_t& capacity);
// `bytes` more in the buffer; 0 when the source has ended.
void inputReadDone(InputBlocks& input, size_t bytes);

inline size_t inputAvailable(const InputBlocks& input) {
  return input.end - input.start;
}
inline const char* inputAt(const InputBlocks& input) {
  return input.buffer.data() + input.start;
}
inline void inputTake(InputBlocks& input, size_t bytes) {
  input.start += bytes;
  input.taken += bytes;
}

enum LineTake { kLineTaken, kLineNeedMore, kLineEnd, kLineTooLong };

// The next whole line, without its "\n" or "\r\n"; the last line needs no newline. A line that
// does not fit the buffer with its newline is too long. The line stays valid until the next read.
LineTake takeInputLine(InputBlocks& input, const char*& line, size_t& length);
// What a reader says of the line that takeInputLine found too long: "line N: longer than ...".
std::string tooLongLineFault(const InputBlocks& input);
