// What every capture format holds about a frame, and what its readers and writers share: the
// record of a logged frame, the capture's start on the wall clock, and the answers of a reader
// that is fed the file in blocks as they are read.
#pragma once

#include <cstddef>
#include <cstdint>

enum class CaptureFormat { kUnknown, kCandump, kAsc, kBlf, kTrc };

constexpr int kLoggedFrameMaxData = 64;

struct LoggedFrame {
  // Since the capture's start (CaptureStart), as all three formats count: ASC and TRC write
  // offsets from the measurement's start, BLF objects from the file header's start time.
  int64_t micros = 0;
  uint32_t id = 0;
  // As the file numbers its buses, from 1 (ASC's channel, BLF's channel, TRC's bus); 1 for a TRC
  // version without a bus column, which holds one bus.
  uint16_t channel = 0;
  // Data bytes that follow; for a remote frame the length it asks for, with no data.
  uint8_t length = 0;
  bool extended = false;  // a 29-bit identifier
  bool fd = false;        // a CAN FD frame
  bool bitrateSwitch = false;
  bool errorStateIndicator = false;
  bool remote = false;
  bool errorFrame = false;   // identifier and data as the file has them, often none
  bool transmitted = false;  // Tx; received (Rx) otherwise
  // The first `length` bytes are the frame's; a reader leaves the others as they were.
  uint8_t data[kLoggedFrameMaxData];
};

// The wall-clock time of the capture's offset zero, where the file says it (ASC's date, BLF's
// header, TRC's start time). The files write local time without a zone; it is read as local time,
// as the tools that write it do.
struct CaptureStart {
  bool known = false;
  int64_t epochMicros = 0;
};

enum CaptureTake {
  kCaptureFrame,     // a frame is filled in
  kCaptureNeedMore,  // feed the next block (or its end) first
  kCaptureEnd,       // every frame has been taken
  kCaptureFault      // the reader's `fault` names the position and what is wrong; it stays there
};

// CAN FD's data lengths by DLC, and the DLC that holds a length.
int fdLengthOfDlc(int dlc);
int dlcOfLength(int length);
