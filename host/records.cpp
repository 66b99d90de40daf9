#include <cstddef>

#include "host/id_mask.h"

std::atomic<uint8_t> idMaskEnabled{0};

void enableIdMask(void) { idMaskEnabled.store(1, std::memory_order_relaxed); }

// Records cross the boundary by address; their layout is the same on every target.
static_assert(offsetof(MessageRecord, Network) == 0);
static_assert(offsetof(MessageRecord, Id) == 4);
static_assert(offsetof(MessageRecord, HostValue64) == 8);
static_assert(offsetof(MessageRecord, HostValue32) == 16);
static_assert(offsetof(MessageRecord, DataLength) == 20);
static_assert(offsetof(MessageRecord, Flags) == 24);
static_assert(offsetof(MessageRecord, Data) == 28);
static_assert(offsetof(MessageRecord, DataShadow) == 44);
static_assert(sizeof(MessageRecord) == 64);
static_assert(offsetof(LongMessageRecord, HostValue64) == 8);
static_assert(offsetof(LongMessageRecord, Data) == 28);
static_assert(offsetof(LongMessageRecord, DataShadow) == 28 + 4096);
static_assert(sizeof(LongMessageRecord) == 8224);
