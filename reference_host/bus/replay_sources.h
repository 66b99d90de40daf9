// The log formats that a replay reads, behind one interface, so that the replay's reader thread
// takes frames alike from each: candump lines, and ASC, BLF and TRC captures through the capture
// formats' readers. A source is fed the log in blocks as they are read and holds fixed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "logs/logged_frame.h"

enum ReplayTake {
  kReplayFrame,     // a frame is filled in
  kReplaySkipped,   // a remote or an error frame, which no entry point carries
  kReplayNeedMore,  // feed the next block (or its end) first
  kReplayEnd,       // every frame has been taken
  kReplayFault      // fault() names the position and what is wrong
};

// A frame as its log holds it; valid until the next take.
struct SourceFrame {
  // On the capture's clock: candump's own timestamps; for ASC, BLF and TRC the capture's start
  // plus the frame's offset from it (offsets from 0 when the file names no start).
  int64_t micros = 0;
  uint32_t id = 0;
  uint32_t flags = 0;  // VEXLO_FLAG_EXTENDED_ID, VEXLO_FLAG_LONG_FORMAT for CAN FD
  uint8_t length = 0;
  // The length rounded up to 8 bytes may be read.
  const uint8_t* data = nullptr;
  // Where the frame was: an interface name in candump logs, else a channel numbered from 1.
  const char* interface = nullptr;
  size_t interfaceLength = 0;
  int channel = 0;
};

struct ReplaySource {
  virtual ~ReplaySource() = default;
  // Where the next read goes, and how much fits.
  virtual char* readSpace(size_t& capacity) = 0;
  // `bytes` more; 0 when the log has ended.
  virtual void readDone(size_t bytes) = 0;
  virtual ReplayTake take(SourceFrame& frame) = 0;
  // After kReplayNeedMore: every record of what was read is whole, none waits for the next read
  // to end it (a line, a BLF object or container), so that the log may end here.
  virtual bool recordsWhole() const = 0;
  // After kReplayFault: one message naming the log `name`, the position and the reason.
  virtual std::string fault(const std::string& name) const = 0;
  // Records that hold no CAN frame and were passed over (events, statistics, other buses).
  virtual long long passedOver() const = 0;
};

// The format of a log that begins with `head`: BLF's signature, or the first whole lines of text
// (all of `head` when `whole`, the log having no more or the head being full); else, once `whole`,
// the extension of `path`; else candump, whose reader names what it cannot read. kUnknown while
// more bytes may still tell.
CaptureFormat replayFormatOf(const char* head, size_t length, bool whole, const std::string& path);

// What a capture reader's take gives the replay: remote and error frames are skipped, since the
// message entry point carries data frames only.
ReplayTake replayTakeOf(CaptureTake take, const LoggedFrame& frame, const CaptureStart& start,
                        SourceFrame& out);

// The reader of one format; lines (or reads) of up to `capacity` bytes.
std::unique_ptr<ReplaySource> makeReplaySource(CaptureFormat format, size_t capacity);
