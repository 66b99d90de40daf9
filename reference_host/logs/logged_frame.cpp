/*
 * Converts between DLC and data length through one ascending table; a length between two steps
 * rounds up, so 9 gives DLC 9, which holds 12 bytes.
 */
#include "logs/logged_frame.h"

namespace {
const int kFdLengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
}

int fdLengthOfDlc(int dlc) {
  return dlc < 0 ? 0 : dlc > 15 ? 64 : kFdLengths[dlc];
}

int dlcOfLength(int length) {
  for (int dlc = 0; dlc < 16; ++dlc) {
    if (kFdLengths[dlc] >= length) return dlc;
  }
  return 15;
}
