// Every generated accessor exists with its signature, checked at compile time from the
// X-macro list: 63 x 7 + 7 x 3 database message operations, 7 of the message object and the
// transmit message, 11 per diagnostic job and 2 per network. The expectations are written here,
// apart from the generator, so that a slip in either shows.
#include <gtest/gtest.h>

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

// How many accessors the lines above checked, counted from the same list.
constexpr int accessorsOf(int kind, int signalCount) {
  switch (kind) {
    case 0:
      return 2;
    case 1:
      return signalCount > 0 ? 7 : 3;
    case 2:
      return 3;
    case 3:
      return 4;
    default:
      return 11;
  }
}
constexpr int kAccessorCount = 0
#define VEXLO_CATALOGUE_ENTRY(kind, position, identifier, name, signalCount, dataCapacity, widths) \
  +accessorsOf(kind, signalCount)
#include "vexlo/catalogue_entries.inc"
#undef VEXLO_CATALOGUE_ENTRY
    ;
static_assert(kAccessorCount == 462 + 7 + 88 + 50, "607 accessors");

// The catalogue lookups.
static_assert(std::is_same_v<decltype(&getLinChannel), int32_t (*)(int32_t)>);
static_assert(std::is_same_v<decltype(&numberingCount), int32_t (*)(void)>);
static_assert(std::is_same_v<decltype(&numberAtPosition), int32_t (*)(int32_t)>);
static_assert(std::is_same_v<decltype(&positionOfNumber), int32_t (*)(int32_t)>);

TEST(AccessorSignatures, AllExistAndLink) {
  // Taking the addresses above only checks declarations; this links one of each family.
  const void* some[] = {reinterpret_cast<const void*>(&DB_Data_10_HS_CAN_UpdateBytesFromPhysical),
                        reinterpret_cast<const void*>(&DB_KLIX_A_Reboot_Velmo_TransmitRaw),
                        reinterpret_cast<const void*>(&MG_DTC_Resp_ABS_HS_CAN_Init),
                        reinterpret_cast<const void*>(&TX_DTC_Resp_ABS_HS_CAN_TransmitDefaultBytes),
                        reinterpret_cast<const void*>(&DG_Read_DTC_Information_FROM_244_GetInt42),
                        reinterpret_cast<const void*>(&HS_CAN__KLIX_A__Request21)};
  for (const void* function : some) EXPECT_NE(function, nullptr);
  EXPECT_EQ(kAccessorCount, 607);
}

}  // namespace
