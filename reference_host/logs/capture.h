// One reader for any of the capture formats, so that a replay's reader thread, --log and the kit
// take them alike: the format is chosen by the file's first bytes (or its name), the file is fed
// in blocks as it is read, and frames are taken one at a time until the end or a fault.
//
//   CaptureReader reader;
//   startCaptureReader(reader, CaptureFormat::kBlf, 256 * 1024);
//   for (;;) {
//     LoggedFrame frame;
//     CaptureTake take = takeCapturedFrame(reader, frame);
//     if (take == kCaptureNeedMore) {
//       size_t room = 0;
//       char* space = captureReadSpace(reader, room);
//       captureReadDone(reader, read(handle, space, room));  // 0 at the end
//     } else if (take == kCaptureFrame) {
//       ... frame.micros counts from captureStart(reader)
//     } else {
//       break;  // kCaptureEnd, or kCaptureFault with captureFault(reader)
//     }
//   }
//
// Memory is fixed at the start: the block buffer, and for BLF the buffer of decompressed objects.
// A frame is taken once; after a fault the reader stays there, the frames before it taken.
#pragma once

#include <string>

#include "logs/asc.h"
#include "logs/blf.h"
#include "logs/logged_frame.h"
#include "logs/trc.h"

// The format of a file that begins with `head` (at least its first line; a few hundred bytes
// suffice), else the one its name's extension says (.asc, .blf, .trc, .log for candump).
CaptureFormat detectCaptureFormat(const char* head, size_t length, const std::string& path);
// "ASC", "BLF", "TRC", "candump"; and the extension that writers take (".asc" ...).
const char* captureFormatName(CaptureFormat format);

struct CaptureReader {
  CaptureFormat format = CaptureFormat::kUnknown;
  AscReader asc;
  BlfReader blf;
  TrcReader trc;
};

// ASC, BLF or TRC (candump stays with its own reader); lines or reads of `capacity` bytes.
void startCaptureReader(CaptureReader& reader, CaptureFormat format, size_t capacity);
char* captureReadSpace(CaptureReader& reader, size_t& capacity);
void captureReadDone(CaptureReader& reader, size_t bytes);
CaptureTake takeCapturedFrame(CaptureReader& reader, LoggedFrame& frame);

// Known once the header has been read, that is after the first frame has been taken.
const CaptureStart& captureStart(const CaptureReader& reader);
// Position and reason of the fault, e.g. "line 12: ..." or "object 7 at byte 4660 of the
// objects (container 1 at byte 144): ...".
const std::string& captureFault(const CaptureReader& reader);
// True when every record read so far is whole (after kCaptureNeedMore): no line, object or
// container waits for its end, so that the file may end here.
bool captureRecordsWhole(const CaptureReader& reader);
// Records passed over: events, status lines, objects of other kinds.
long long capturePassedOver(const CaptureReader& reader);

// ASC or BLF by the extension of `path` (.asc, .blf); kUnknown for any other.
CaptureFormat captureWriteFormat(const std::string& path);
