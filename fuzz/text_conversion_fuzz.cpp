// platformAnsiToWide and platformWideToAnsi with arbitrary bytes, units and capacities. Output
// areas sit between guard regions that must stay untouched; results must never exceed the
// capacity, a cut must keep whole characters only, and conversions must round-trip where the
// input is well-formed. Input: 1 byte of options, 2 bytes of capacity, then the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

void check(bool condition) {
  if (!condition) std::abort();
}

// An output area of `capacity` elements between two guard regions.
template <class Unit>
struct GuardedArea {
  std::vector<Unit> storage;
  explicit GuardedArea(int capacity) : storage(static_cast<size_t>(capacity + 2 * kGuard)) {
    std::memset(storage.data(), kGuardByte, storage.size() * sizeof(Unit));
  }
  Unit* area() { return storage.data() + kGuard; }
  // The guards and every element from `written` on are as they were.
  void checkUntouchedFrom(int written) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(storage.data());
    const size_t from = (kGuard + static_cast<size_t>(written)) * sizeof(Unit);
    for (size_t i = 0; i < kGuard * sizeof(Unit); ++i) check(bytes[i] == kGuardByte);
    for (size_t i = from; i < storage.size() * sizeof(Unit); ++i) check(bytes[i] == kGuardByte);
  }
};

bool isHigh(VexloWChar unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(VexloWChar unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool hasLoneSurrogate(const VexloWChar* units, int count) {
  for (int i = 0; i < count; ++i) {
    if (isHigh(units[i]) && i + 1 < count && isLow(units[i + 1])) {
      ++i;
    } else if (isHigh(units[i]) || isLow(units[i])) {
      return true;
    }
  }
  return false;
}

std::vector<VexloWChar> ansiToWide(const char* text, int length) {
  const int needed = platformAnsiToWide(text, length, nullptr, 0);
  check(needed >= 0);
  std::vector<VexloWChar> out(static_cast<size_t>(needed) + 1);
  check(platformAnsiToWide(text, length, out.data(), needed) == needed);
  out.resize(static_cast<size_t>(needed));
  return out;
}

std::vector<char> wideToAnsi(const VexloWChar* text, int length) {
  const int needed = platformWideToAnsi(text, length, nullptr, 0);
  check(needed >= 0);
  std::vector<char> out(static_cast<size_t>(needed) + 1);
  check(platformWideToAnsi(text, length, out.data(), needed) == needed);
  out.resize(static_cast<size_t>(needed));
  return out;
}

void fuzzAnsiToWide(const char* text, int count, int capacity, bool terminated) {
  // A terminated copy, for the form that measures up to the terminator.
  std::vector<char> copy(text, text + count);
  copy.push_back(0);
  const int length = terminated ? -1 : count;
  const int bytes = terminated ? static_cast<int>(std::strlen(copy.data())) : count;
  const std::vector<VexloWChar> whole = ansiToWide(copy.data(), length);
  const int needed = static_cast<int>(whole.size());
  check(needed <= 2 * bytes);

  GuardedArea<VexloWChar> guarded(capacity);
  const int written = platformAnsiToWide(copy.data(), length, guarded.area(), capacity);
  check(written >= 0 && written <= capacity);
  guarded.checkUntouchedFrom(written);
  // What fits is the start of the whole conversion, cut only between characters.
  if (needed <= capacity) check(written == needed);
  check(std::memcmp(guarded.area(), whole.data(), static_cast<size_t>(written) * 2) == 0);
  // A cut leaves out a whole character: at most one unit of room stays unused, and the last
  // unit kept is never the first half of a pair.
  if (written < needed) check(written >= capacity - 1);
  check(written == 0 || !isHigh(guarded.area()[written - 1]));

  // The converter never produces a lone surrogate, so a round trip through the narrow form
  // gives the same units; well-formed input without U+FFFD comes back byte for byte.
  check(!hasLoneSurrogate(whole.data(), needed));
  const std::vector<char> narrow = wideToAnsi(whole.data(), needed);
  const std::vector<VexloWChar> again = ansiToWide(narrow.data(), static_cast<int>(narrow.size()));
  check(again == whole);
  bool replaced = false;
  for (VexloWChar unit : whole) replaced = replaced || unit == 0xFFFD;
  if (!replaced) {
    check(static_cast<int>(narrow.size()) == bytes);
    check(bytes == 0 || std::memcmp(narrow.data(), copy.data(), static_cast<size_t>(bytes)) == 0);
  }
}

void fuzzWideToAnsi(const uint8_t* data, size_t size, int capacity, bool terminated) {
  std::vector<VexloWChar> units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<VexloWChar>(data[i] | (data[i + 1] << 8)));
  }
  const int count = static_cast<int>(units.size());
  units.push_back(0);
  const int length = terminated ? -1 : count;
  const int measured = terminated ? platformWideLength(units.data()) : count;
  check(platformWideLengthBounded(units.data(), count) == platformWideLength(units.data()));

  const std::vector<char> whole = wideToAnsi(units.data(), length);
  const int needed = static_cast<int>(whole.size());
  check(needed <= 3 * measured);

  GuardedArea<char> guarded(capacity);
  const int written = platformWideToAnsi(units.data(), length, guarded.area(), capacity);
  check(written >= 0 && written <= capacity);
  guarded.checkUntouchedFrom(written);
  if (needed <= capacity) check(written == needed);
  check(std::memcmp(guarded.area(), whole.data(), static_cast<size_t>(written)) == 0);
  // A character that does not fit is left out whole: at most 3 bytes of room stay unused.
  if (written < needed) check(written >= capacity - 3);

  // Without lone surrogates the narrow form converts back to the same units.
  if (!hasLoneSurrogate(units.data(), measured)) {
    const std::vector<VexloWChar> back = ansiToWide(whole.data(), needed);
    check(static_cast<int>(back.size()) == measured);
    check(measured == 0 ||
          std::memcmp(back.data(), units.data(), static_cast<size_t>(measured) * 2) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t options = data[0];
  const int capacity = (data[1] | (data[2] << 8)) % 2100;
  data += 3;
  size -= 3;
  const bool terminated = (options & 2) != 0;
  if ((options & 1) == 0) {
    fuzzAnsiToWide(reinterpret_cast<const char*>(data), static_cast<int>(size), capacity,
                   terminated);
  } else {
    fuzzWideToAnsi(data, size, capacity, terminated);
  }
  return 0;
}
