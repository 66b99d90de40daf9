// Every generated accessor exists with its signature, checked at compile time from the
// X-macro list: 7 operations per database message with signals and 3 per one without, 3 for the
// message object and 4 for the transmit message, 11 per diagnostic job and 2 per network. The
// expectations are written here, apart from the generator, so that a slip in either shows; the
// tests of each family call every accessor, so each is linked there.
#include <type_traits>

#include "vexlo/catalogue.h"

namespace {

#define VEXLO_SIG(function, type) \
  static_assert(std::is_same_v<decltype(&function), type>, #function);

#define VEXLO_SIG_MESSAGE_PLAIN(R)         \
  VEXLO_SIG(R##_Init, void (*)(R*))        \
  VEXLO_SIG(R##_Transmit, int32_t (*)(R*)) \
  VEXLO_SIG(R##_TransmitRaw, int32_t (*)(R*))
#define VEXLO_SIG_MESSAGE_SIGNALS(R)                            \
  VEXLO_SIG_MESSAGE_PLAIN(R)                                    \
  VEXLO_SIG(R##_GetRawValues, void (*)(const R*, uint64_t*))    \
  VEXLO_SIG(R##_GetPhysicalValues, void (*)(const R*, double*)) \
  VEXLO_SIG(R##_UpdateBytesFromRaw, int32_t (*)(R*))            \
  VEXLO_SIG(R##_UpdateBytesFromPhysical, int32_t (*)(R*))

// The preprocessor cannot compare numbers: one line per signal count that the catalogue uses.
#define VEXLO_SIG_N_0 VEXLO_SIG_MESSAGE_PLAIN
#define VEXLO_SIG_N_1 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_2 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_3 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_4 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_5 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_6 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_7 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_8 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_9 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_10 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_11 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_12 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_13 VEXLO_SIG_MESSAGE_SIGNALS
#define VEXLO_SIG_N_14 VEXLO_SIG_MESSAGE_SIGNALS

#define VEXLO_SIG_KIND_0(R, n)                \
  VEXLO_SIG(R##_Request16, int32_t (*)(void)) \
  VEXLO_SIG(R##_Request21, int32_t (*)(void*))
#define VEXLO_SIG_KIND_1(R, n) VEXLO_SIG_N_##n(R)
#define VEXLO_SIG_KIND_2(R, n) VEXLO_SIG_MESSAGE_PLAIN(R)
#define VEXLO_SIG_KIND_3(R, n) \
  VEXLO_SIG_MESSAGE_PLAIN(R)   \
  VEXLO_SIG(R##_TransmitDefaultBytes, int32_t (*)(void))
#define VEXLO_SIG_KIND_6(R, n)                 \
  VEXLO_SIG(R##_GetInt36, int32_t (*)(void))   \
  VEXLO_SIG(R##_GetInt37, int32_t (*)(void))   \
  VEXLO_SIG(R##_GetInt38, int32_t (*)(void))   \
  VEXLO_SIG(R##_GetInt39, int32_t (*)(void))   \
  VEXLO_SIG(R##_GetDouble40, double (*)(void)) \
  VEXLO_SIG(R##_GetInt41, int32_t (*)(void))   \
  VEXLO_SIG(R##_GetInt42, int32_t (*)(void))   \
  VEXLO_SIG(R##_GetInt43, int32_t (*)(void))   \
  VEXLO_SIG(R##_Request44, int32_t (*)(void))  \
  VEXLO_SIG(R##_Request45, int32_t (*)(void))  \
  VEXLO_SIG(R##_Request46, int32_t (*)(void))

#define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signalCount, dataCapacity, widths) \
  VEXLO_SIG_KIND_##kind(identifier, signalCount) static_assert(                                    \
      std::is_same_v<decltype(identifier##_Index), ObjectIndex>, #identifier);
#include "vexlo/catalogue_entries.inc"
#undef VEXLO_CATALOGUE_ENTRY

// The catalogue lookups.
static_assert(std::is_same_v<decltype(&getLinChannel), int32_t (*)(int32_t)>);
static_assert(std::is_same_v<decltype(&numberingCount), int32_t (*)(void)>);
static_assert(std::is_same_v<decltype(&numberAtPosition), int32_t (*)(int32_t)>);
static_assert(std::is_same_v<decltype(&positionOfNumber), int32_t (*)(int32_t)>);

}  // namespace
