// The hex text form both ways through a host that keeps what the module writes: bytes that
// travel as hex text come back unchanged through getValueText, and each digit pair reads as the
// standard wide string-to-long conversion reads it. Input: 1 byte of options (bit 0: read back
// with size 0 rather than the byte count), then the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "host/hex_text.h"
#include "host/host_services.h"
#include "vexlo/value_access.h"

namespace {

constexpr int kAreaUnits = VEXLO_TEXT_AREA_UNITS;

VexloWChar stored[kAreaUnits];

void check(bool condition) {
  if (!condition) std::abort();
}

int32_t VEXLO_CALL keepingValueAccess(HostContext, int32_t code, uint32_t, void* buffer) {
  auto* area = static_cast<VexloWChar*>(buffer);
  if (code == VEXLO_VALUE_SET_TEXT) {
    int units = 0;
    while (units < kAreaUnits && area[units] != 0) ++units;
    check(units < kAreaUnits);
    std::memcpy(stored, area, (static_cast<size_t>(units) + 1) * sizeof(VexloWChar));
  } else if (code == VEXLO_VALUE_GET_TEXT) {
    std::memcpy(area, stored, sizeof stored);
  }
  return 0;
}

void installKeepingHost() {
  HostFunctionTable table;
  std::memset(&table, 0, sizeof table);
  table.hostValueAccess = keepingValueAccess;
  vexlo::storeHostServices(nullptr, &table);
}

// The reference reading of one pair: wcstol in base 16, low 8 bits.
uint8_t referencePairValue(VexloWChar first, VexloWChar second) {
  const wchar_t text[3] = {static_cast<wchar_t>(first), static_cast<wchar_t>(second), 0};
  return static_cast<uint8_t>(static_cast<unsigned long>(std::wcstol(text, nullptr, 16)) & 0xFFu);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool sizeZero = (data[0] & 1) != 0;
  ++data;
  --size;

  // ASCII pairs only: the C library's idea of wide white space beyond ASCII is locale business.
  if (size >= 2) {
    const VexloWChar first = data[0] & 0x7F;
    const VexloWChar second = data[1] & 0x7F;
    check(vexlo::hexPairValue(first, second) == referencePairValue(first, second));
  }

  // A control byte in front makes the bytes travel in the hex text form.
  const int count =
      static_cast<int>(size < VEXLO_HEX_TEXT_MAX_BYTES ? size : VEXLO_HEX_TEXT_MAX_BYTES);
  std::vector<char> bytes(static_cast<size_t>(count) + 1);
  bytes[0] = 0x1F;
  if (count > 1) std::memcpy(bytes.data() + 1, data + 1, static_cast<size_t>(count) - 1);
  installKeepingHost();
  const int32_t sent = setValueText(1, bytes.data(), count == 0 ? 1 : count);
  check(sent == (count == 0 ? 1 : count));
  check(vexlo::isHexText(stored, 3));

  // Exactly the bytes come back, with nothing written past them.
  const int32_t size_ = sizeZero ? 0 : sent;
  std::vector<char> back(VEXLO_TEXT_AREA_UNITS, '\x5A');
  const int32_t read = getValueText(1, back.data(), size_);
  check(read == sent);
  check(std::memcmp(back.data(), bytes.data(), static_cast<size_t>(read)) == 0);
  for (size_t i = static_cast<size_t>(read); i < back.size(); ++i) check(back[i] == '\x5A');
  return 0;
}
