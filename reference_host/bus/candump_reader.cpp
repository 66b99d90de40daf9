/*
 * Cuts a log into lines within one fixed buffer. After startCandumpReader, the caller takes lines
 * until kCandumpNeedMore, then reads into candumpReadSpace, confirms with candumpReadDone and
 * takes again.
 */
#include "bus/candump_reader.h"

#include <cstring>

void startCandumpReader(CandumpReader& reader, size_t capacity) {
  reader.buffer.assign(capacity, 0);
  reader.start = reader.end = 0;
  reader.ended = false;
  reader.lineNumber = 0;
}

char* candumpReadSpace(CandumpReader& reader, size_t& capacity) {
  if (reader.start > 0) {
    std::memmove(reader.buffer.data(), reader.buffer.data() + reader.start,
                 reader.end - reader.start);
    reader.end -= reader.start;
    reader.start = 0;
  }
  capacity = reader.buffer.size() - reader.end;
  return reader.buffer.data() + reader.end;
}

void candumpReadDone(CandumpReader& reader, size_t bytes) {
  // An empty read means the end, so 0 must not be passed while more may come.
  if (bytes == 0) reader.ended = true;
  reader.end += bytes;
}

CandumpTake takeCandumpLine(CandumpReader& reader, const char*& line, size_t& length) {
  const char* begin = reader.buffer.data() + reader.start;
  size_t unread = reader.end - reader.start;
  const char* newline = static_cast<const char*>(std::memchr(begin, '\n', unread));
  size_t taken;
  if (newline != nullptr) {
    length = static_cast<size_t>(newline - begin);
    taken = length + 1;
  } else if (reader.start == 0 && reader.end == reader.buffer.size()) {
    // The unread bytes already fill the whole buffer, so moving them would free no room and asking
    // for more would never end.
    return kCandumpTooLong;
  } else if (!reader.ended) {
    return kCandumpNeedMore;
  } else if (unread == 0) {
    return kCandumpEnd;
  } else {
    // The source has ended, so the remaining bytes are the last line, without a newline to skip.
    length = taken = unread;
  }
  if (length > 0 && begin[length - 1] == '\r') --length;
  line = begin;
  reader.start += taken;
  ++reader.lineNumber;
  return kCandumpLine;
}
