// The lines of a candump log out of blocks as they are read, in one buffer of fixed size, so
// that a log of any length takes the same memory.
#pragma once

#include <cstddef>
#include <vector>

struct CandumpReader {
  std::vector<char> buffer;  // sized once
  size_t start = 0;          // first unread byte
  size_t end = 0;            // past the last byte read
  bool ended = false;        // the source has no more
  long long lineNumber = 0;  // of the last line taken
};

enum CandumpTake { kCandumpLine, kCandumpNeedMore, kCandumpEnd, kCandumpTooLong };

// Lines longer than `capacity` bytes are refused.
void startCandumpReader(CandumpReader& reader, size_t capacity);

// Where the next read goes, and how much fits; the bytes not yet taken move to the front first.
char* candumpReadSpace(CandumpReader& reader, size_t& capacity);
// `bytes` more in the buffer; 0 when the source has ended.
void candumpReadDone(CandumpReader& reader, size_t bytes);

// The next whole line, without its "\n" or "\r\n"; the last line needs no newline. The line
// stays valid until the next read.
CandumpTake takeCandumpLine(CandumpReader& reader, const char*& line, size_t& length);
