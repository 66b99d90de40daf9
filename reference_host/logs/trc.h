// PEAK's TRC text format, read in blocks: the versions that PCAN tools and python-can write.
//   1.0  "N) <ms> <id> <dlc> <bytes>", no version line (python-can writes it too)
//   1.1  "N) <ms> Rx|Tx <id> <dlc> <bytes>"
//   1.2, 1.3  "N) <ms> <bus> Rx|Tx <id> - <dlc> <bytes>"
//   2.0  columns N,O,T,I,d,l,D; 2.1 the columns its ";$COLUMNS=" line names (python-can writes
//        N,O,T,B,I,d,R,L,D). Types DT (CAN), FD, FB, FE, BI (CAN FD with bit-rate switch and error
//        state), RR (remote), ER (error frame); status and event lines are passed over.
// Lines starting with ';' are the header and comments; a line that cannot be read (a file cut off
// in the middle of one, say) is a fault named by its line number.
#pragma once

#include <string>

#include "logs/input_blocks.h"
#include "logs/logged_frame.h"

struct TrcReader {
  InputBlocks input;
  int version = 0;           // 10 for 1.0 ... 21 for 2.1; 0 until the first frame line
  std::string columns;       // of version 2: one letter each
  CaptureStart start;        // from ";$STARTTIME="
  long long passedOver = 0;  // lines that are no frames
  std::string fault;         // "line N: reason"
};

// Lines longer than `capacity` bytes are faults.
void startTrcReader(TrcReader& reader, size_t capacity);
CaptureTake takeTrcFrame(TrcReader& reader, LoggedFrame& frame);
