/*
 * Turns the bytes of a log into replay frames, whatever its format. The caller settles the format
 * with replayFormatOf, has makeReplaySource build the reader, then fills the buffer that readSpace
 * lends, reports the count to readDone and calls take until it asks for more. Candump text is
 * parsed line by line in this code, while ASC and TRC go through a capture reader whose results
 * replayTakeOf translates. The frames handed out borrow their bytes from the source, so a frame
 * has to be used before the next take.
 */
#include "bus/replay_sources.h"

#include <cstring>

#include "bus/blf_replay_source.h"
#include "bus/candump.h"
#include "logs/capture.h"
#include "logs/input_blocks.h"
#include "vexlo/records.h"

namespace {
struct CandumpSource : ReplaySource {
  explicit CandumpSource(size_t capacity) { startInputBlocks(input, capacity); }

  char* readSpace(size_t& capacity) override { return inputReadSpace(input, capacity); }
  void readDone(size_t bytes) override { inputReadDone(input, bytes); }

  ReplayTake take(SourceFrame& out) override {
    for (;;) {
      const char* line = nullptr;
      size_t length = 0;
      LineTake taken = takeInputLine(input, line, length);
      if (taken == kLineNeedMore) return kReplayNeedMore;
      if (taken == kLineEnd) return kReplayEnd;
      if (taken == kLineTooLong) {
        // A line that does not fit has not been counted yet, hence the one added; a line that
        // fails to parse further down is already in lineNumber.
        faultLine = input.lineNumber + 1;
        reason = "longer than " + std::to_string(input.buffer.size() - 1) + " bytes";
        return kReplayFault;
      }
      // Blank lines stay inside the loop, so the caller gets no result for them.
      if (isBlankCandumpLine(line, length)) continue;
      if (!parseCandumpLine(line, length, frame, reason)) {
        faultLine = input.lineNumber;
        return kReplayFault;
      }
      if (frame.remote || frame.error) return kReplaySkipped;
      out.micros = frame.micros;
      out.id = frame.id;
      out.flags = recordFlagsOf(frame);
      out.length = frame.length;
      // Only the pointer is handed over. The bytes stay with this source until the next parse
      // overwrites them.
      out.data = frame.data;
      out.interface = frame.interface;
      out.interfaceLength = frame.interfaceLength;
      out.channel = 0;
      return kReplayFrame;
    }
  }

  // Bytes left over after a request for more are a line whose end has not arrived.
  bool recordsWhole() const override { return inputAvailable(input) == 0; }
  std::string fault(const std::string& name) const override {
    return name + ":" + std::to_string(faultLine) + ": malformed line: " + reason;
  }
  long long passedOver() const override { return 0; }

  InputBlocks input;
  CandumpFrame frame;
  long long faultLine = 0;
  std::string reason;
};

struct CaptureSource : ReplaySource {
  CaptureSource(CaptureFormat format, size_t capacity) {
    startCaptureReader(reader, format, capacity);
  }

  char* readSpace(size_t& capacity) override { return captureReadSpace(reader, capacity); }
  void readDone(size_t bytes) override { captureReadDone(reader, bytes); }

  ReplayTake take(SourceFrame& out) override {
    // The start is known once the header is read, which the first frame follows.
    return replayTakeOf(takeCapturedFrame(reader, frame), frame, captureStart(reader), out);
  }

  bool recordsWhole() const override { return captureRecordsWhole(reader); }
  std::string fault(const std::string& name) const override {
    return name + ": " + captureFault(reader);
  }
  long long passedOver() const override { return capturePassedOver(reader); }

  CaptureReader reader;
  // Kept as a member, not a local of take, because the SourceFrame points into its data after take
  // has returned.
  LoggedFrame frame{};
};

// The bytes of `head` up to its last line's end.
size_t wholeLines(const char* head, size_t length) {
  // Searches backwards for the last newline: "ab\ncd" with length 5 gives 3, and a head without a
  // newline gives 0.
  for (size_t end = length; end > 0; --end) {
    if (head[end - 1] == '\n') return end;
  }
  return 0;
}
}  // namespace

ReplayTake replayTakeOf(CaptureTake take, const LoggedFrame& frame, const CaptureStart& start,
                        SourceFrame& out) {
  switch (take) {
    case kCaptureNeedMore:
      return kReplayNeedMore;
    case kCaptureEnd:
      return kReplayEnd;
    case kCaptureFault:
      return kReplayFault;
    case kCaptureFrame:
      break;
  }
  if (frame.remote || frame.errorFrame) return kReplaySkipped;
  // A frame 250 microseconds into a capture that starts at 1000000 comes out at 1000250; without a
  // known start it comes out at 250.
  out.micros = (start.known ? start.epochMicros : 0) + frame.micros;
  out.id = frame.id;
  out.flags = 0;
  if (frame.extended) out.flags |= VEXLO_FLAG_EXTENDED_ID;
  if (frame.fd) out.flags |= VEXLO_FLAG_LONG_FORMAT;
  out.length = frame.length;
  out.data = frame.data;
  out.interface = nullptr;
  out.interfaceLength = 0;
  out.channel = frame.channel;
  return kReplayFrame;
}

CaptureFormat replayFormatOf(const char* head, size_t length, bool whole, const std::string& path) {
  if (!whole) {
    // Content alone, and a line only once it has ended: its beginning may read as another
    // format's.
    if (length >= 4 && std::memcmp(head, "LOGG", 4) == 0) return CaptureFormat::kBlf;
    // The answer is passed on as it is, kUnknown included, so that the caller can ask again with a
    // longer head. The fallback to candump has to wait until `whole` is set.
    return detectCaptureFormat(head, wholeLines(head, length), "");
  }
  CaptureFormat format = detectCaptureFormat(head, length, path);
  return format == CaptureFormat::kUnknown ? CaptureFormat::kCandump : format;
}

std::unique_ptr<ReplaySource> makeReplaySource(CaptureFormat format, size_t capacity) {
  if (format == CaptureFormat::kBlf) return makeBlfReplaySource(capacity);
  if (format == CaptureFormat::kAsc || format == CaptureFormat::kTrc) {
    return std::make_unique<CaptureSource>(format, capacity);
  }
  // Whatever is not BLF, ASC or TRC ends here, kUnknown too.
  return std::make_unique<CandumpSource>(capacity);
}
