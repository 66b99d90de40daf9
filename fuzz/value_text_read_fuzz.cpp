// getValueText with arbitrary host texts and sizes. Input: 4 bytes of size, 1 byte of options
// (bit 0: the host terminates its text, bit 1: the text starts with "#0x"), then UTF-16 units,
// little-endian. The caller's buffer is exactly as large as the size asks, so that ASan sees any
// byte written past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_host.h"
#include "vexlo/value_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint32_t rawSize;
  std::memcpy(&rawSize, data, sizeof rawSize);
  // Sizes from -50 to 2049: negative, zero, small and larger than an area.
  const int32_t bufferSize = static_cast<int32_t>(rawSize % 2100) - 50;
  const uint8_t options = data[4];
  std::vector<VexloWChar> text;
  if (options & 2) text = {u'#', u'0', u'x'};
  for (size_t i = 5; i + 1 < size; i += 2) {
    text.push_back(static_cast<VexloWChar>(data[i] | (data[i + 1] << 8)));
  }
  installFuzzHost();
  scriptFuzzHostText(text.data(), static_cast<int>(text.size()), (options & 1) != 0);

  const size_t bytes = bufferSize > 0 ? static_cast<size_t>(bufferSize) + 1 : VEXLO_TEXT_AREA_UNITS;
  char* buffer = static_cast<char*>(std::malloc(bytes));
  const int32_t placed = getValueText(1, buffer, bufferSize);
  const int32_t bound = bufferSize > 0 ? bufferSize : VEXLO_TEXT_AREA_UNITS - 1;
  if (placed < 0 || placed > bound) std::abort();
  std::free(buffer);
  return 0;
}
