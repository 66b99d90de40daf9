// Vector's ASC text format: the reader of the lines a field tool writes, fed in blocks, and the
// writer of the lines that python-can and can-utils' asc2log read.
//
// Read: the header ("date", "base hex|dec", "timestamps absolute|relative", "Begin TriggerBlock"),
// classic frame lines ("<time> <channel> <id>[x] Rx|Tx d <dlc> <bytes>", remote "r [<dlc>]"),
// CAN FD lines ("<time> CANFD <channel> Rx|Tx <id>[x] [<name>] <brs> <esi> <dlc> <length>
// <bytes> ... <flags> ..."), error frames ("<channel> ErrorFrame", "CANFD <channel> Rx
// ErrorFrame"). Every other event line (statistics, status, comments, transmit requests, other
// buses) is passed over; a frame line that cannot be read is a fault named by its line number.
#pragma once

#include <string>

#include "logs/input_blocks.h"
#include "logs/logged_frame.h"

struct AscReader {
  InputBlocks input;
  int base = 16;               // of identifiers, DLCs and data bytes
  bool relativeTimes = false;  // each event's time counts from the event before
  int64_t lastMicros = 0;      // of the last event
  // From the first "Begin TriggerBlock", else "date": python-can writes the file's own creation as
  // its date and the first frame's time as the trigger block's, and reads the latter.
  CaptureStart start;
  bool startOfTrigger = false;  // `start` is the first trigger block's
  long long passedOver = 0;     // event lines that are no frames
  std::string fault;            // "line N: reason"
};

// Lines longer than `capacity` bytes are faults.
void startAscReader(AscReader& reader, size_t capacity);
CaptureTake takeAscFrame(AscReader& reader, LoggedFrame& frame);

struct AscWriter {
  std::string output;  // written lines, for the caller to write out and clear
  CaptureStart start;
};

// The header with the start's date (local time), and "Start of measurement".
void startAscWriter(AscWriter& writer, const CaptureStart& start);
// One line; `frame.micros` counts from the start (earlier times are written as 0). A CAN FD
// frame's length should be one that CAN FD has.
void writeAscFrame(AscWriter& writer, const LoggedFrame& frame);
void finishAscWriter(AscWriter& writer);
