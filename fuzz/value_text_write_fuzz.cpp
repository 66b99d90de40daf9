// setValueText with arbitrary data and lengths. Input: 4 bytes of length, then the data, which
// the target terminates with a zero byte as the printable path requires. Lengths stay within the
// data and its terminator, as a caller's must.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_host.h"
#include "vexlo/value_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t rawLength;
  std::memcpy(&rawLength, data, sizeof rawLength);
  const size_t dataSize = size - 4;
  // Lengths from -28 up to the data and its terminator.
  const int32_t length = static_cast<int32_t>(rawLength % (dataSize + 30)) - 28;
  char* text = static_cast<char*>(std::malloc(dataSize + 1));
  if (dataSize > 0) std::memcpy(text, data + 4, dataSize);
  text[dataSize] = 0;

  installFuzzHost();
  scriptFuzzHostText(nullptr, 0, true);
  const int32_t result = setValueText(1, text, length);
  const int sent = fuzzHostSentUnits();
  if (sent < 0 || sent > VEXLO_TEXT_AREA_UNITS - 1) std::abort();
  // The hex form returns the bytes it carried; the text form the whole text's length.
  if (result < 0 ||
      (result > VEXLO_HEX_TEXT_MAX_BYTES && result != static_cast<int32_t>(std::strlen(text)))) {
    std::abort();
  }
  std::free(text);
  return 0;
}
