// Reading a whole capture held in memory, fed in pieces of a chosen size, and frames as one line
// of text each, so that a failed comparison shows what differs.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "logs/capture.h"

struct CaptureRead {
  std::vector<std::string> frames;  // as frameText writes them
  std::string fault;                // empty when the capture ended
  CaptureStart start;
};

// "MICROS CHANNEL ID FLAGS LENGTH HEX", flags X extended, F CAN FD, B bit-rate switch, E error
// state, R remote, ! error frame, T transmitted; "-" for none.
inline std::string frameText(const LoggedFrame& frame) {
  std::string flags;
  if (frame.extended) flags += 'X';
  if (frame.fd) flags += 'F';
  if (frame.bitrateSwitch) flags += 'B';
  if (frame.errorStateIndicator) flags += 'E';
  if (frame.remote) flags += 'R';
  if (frame.errorFrame) flags += '!';
  if (frame.transmitted) flags += 'T';
  char head[96];
  std::snprintf(head, sizeof head, "%" PRId64 " %u %" PRIX32 " %s %u ", frame.micros, frame.channel,
                frame.id, flags.empty() ? "-" : flags.c_str(), frame.length);
  std::string text = head;
  if (frame.remote || frame.length == 0) return text + "-";
  for (int i = 0; i < frame.length; ++i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02X", frame.data[i]);
    text += byte;
  }
  return text;
}

inline CaptureRead readCapture(CaptureFormat format, const std::string& bytes,
                               size_t piece = SIZE_MAX, size_t capacity = 4096) {
  CaptureReader reader;
  startCaptureReader(reader, format, capacity);
  CaptureRead result;
  size_t fed = 0;
  LoggedFrame frame;
  for (;;) {
    CaptureTake take = takeCapturedFrame(reader, frame);
    if (take == kCaptureNeedMore) {
      size_t room = 0;
      char* space = captureReadSpace(reader, room);
      size_t n = std::min(std::min(piece, room), bytes.size() - fed);
      std::copy(bytes.begin() + static_cast<long>(fed), bytes.begin() + static_cast<long>(fed + n),
                space);
      fed += n;
      captureReadDone(reader, n);
      continue;
    }
    if (take == kCaptureFrame) {
      result.frames.push_back(frameText(frame));
      continue;
    }
    if (take == kCaptureFault) {
      result.fault = captureFault(reader);
      // The reader stays at its fault: nothing more, nothing again.
      if (takeCapturedFrame(reader, frame) != kCaptureFault) result.fault += " (and then more)";
    }
    result.start = captureStart(reader);
    return result;
  }
}

inline std::vector<std::string> firstOf(const std::vector<std::string>& lines, size_t count) {
  return std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(count));
}
