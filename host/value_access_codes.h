// Every operation code that the module sends through the host's value-access service.
#pragma once

#include <cstdint>

// Numbers the operations that the host's value-access service is asked for. The values are written
// out because they are sent to the host: renumbering one would ask for a different operation. The
// fixed int32_t base matches the type in which valueAccess takes its code.
enum ValueAccessCode : int32_t {
  kValueSetNumber = 0,
  kValueGetNumber = 1,
  kNetworkRequest16 = 16,
  kNetworkRequest21 = 21,
  kValueSetText = 23,
  kValueGetText = 24,
  kHostRequest34 = 34,
  kHostRequest35 = 35,
  kJobGetInt36 = 36,
  kJobGetInt37 = 37,
  kJobGetInt38 = 38,
  kJobGetInt39 = 39,
  kJobGetDouble40 = 40,
  kJobGetInt41 = 41,
  kJobGetInt42 = 42,
  kJobGetInt43 = 43,
  kJobRequest44 = 44,
  kJobRequest45 = 45,
  kJobRequest46 = 46,
  kTxSetSignal = 66,
  kValueSetNumberAt = 67,
  kValueGetNumberAt = 68,
  kValueSetTextAt = 69,
  kValueGetTextAt = 70,
  kHostRequest600 = 600,
  kHostRequest601 = 601,
  kHostRequest602 = 602,
  kHostRequest603 = 603,
  kHostRequest604 = 604,
  kHostRequest605 = 605,
  kHostRequest606 = 606,
  kHostRequest607 = 607,
};
