#include <cstring>

#include "host/message_texts.h"
#include "platform/platform.h"
#include "ports/inpout32_state.h"
#include "vexlo/output.h"
#include "vexlo/ports.h"

namespace vexlo {
// Constant-initialised: nothing is set up at load time.
std::atomic<void*> inpOut32Module{nullptr};
std::atomic<void*> out32Entry{nullptr};
std::atomic<void*> inp32Entry{nullptr};
std::atomic<void*> isInpOutDriverOpenEntry{nullptr};
std::atomic<uint8_t> inpOut32MissingReported{0};
}  // namespace vexlo

using vexlo::inp32Entry;
using vexlo::inpOut32MissingReported;
using vexlo::inpOut32Module;
using vexlo::isInpOutDriverOpenEntry;
using vexlo::out32Entry;

namespace {

constexpr int kPathBytes = 260;
constexpr char kLibraryName[] = "inpout32.DLL";

// The held entries are untyped addresses; the library publishes their types.
template <typename Function>
Function typedEntry(const std::atomic<void*>& entry) {
  return reinterpret_cast<Function>(entry.load(std::memory_order_acquire));
}

// Length of the executable's directory in `path`, its last separator included; the whole text
// when there is none. A trailing byte of a double-byte character is no separator, so the search
// runs over the UTF-16 form.
int directoryLength(const char* path, int length) {
  VexloWChar wide[kPathBytes];
  const int units = platformAnsiToWide(path, length, wide, kPathBytes);
  for (int unit = units - 1; unit >= 0; --unit) {
    if (wide[unit] == static_cast<VexloWChar>(platformPathSeparator)) {
      return platformWideToAnsi(wide, unit + 1, nullptr, 0);
    }
  }
  return length;
}

// "<directory of the host's executable>inpout32.DLL", or false when it does not fit the buffer.
bool libraryPath(char (&path)[kPathBytes]) {
  const int length = platformExecutablePath(path, kPathBytes);
  if (length <= 0) return false;
  const int keep = directoryLength(path, length);
  if (keep + static_cast<int>(sizeof kLibraryName) > kPathBytes) return false;
  std::memcpy(path + keep, kLibraryName, sizeof kLibraryName);
  return true;
}

}  // namespace

void loadInpOut32(void) {
  void* library = inpOut32Module.load(std::memory_order_acquire);
  if (library == nullptr) {
    char path[kPathBytes];
    // A path that does not fit is treated as a missing library: reported once, never loaded.
    if (libraryPath(path)) library = platformLoadLibrary(path);
    void* held = nullptr;
    // Two first loads racing: the one that comes second gives its reference back.
    if (library != nullptr &&
        !inpOut32Module.compare_exchange_strong(held, library, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
      platformFreeLibrary(library);
      library = held;
    }
  }
  if (library == nullptr) {
    if (inpOut32MissingReported.exchange(1, std::memory_order_acq_rel) == 0) {
      outputPrintfW(VEXLO_TEXT_INPOUT32_MISSING);
    }
    return;
  }
  if (isInpOutDriverOpenEntry.load(std::memory_order_acquire) != nullptr) return;
  out32Entry.store(platformLibrarySymbol(library, "Out32"), std::memory_order_release);
  inp32Entry.store(platformLibrarySymbol(library, "Inp32"), std::memory_order_release);
  isInpOutDriverOpenEntry.store(platformLibrarySymbol(library, "IsInpOutDriverOpen"),
                                std::memory_order_release);
}

void unloadInpOut32(void) {
  void* library = inpOut32Module.load(std::memory_order_acquire);
  if (library == nullptr) return;
  out32Entry.store(nullptr, std::memory_order_release);
  inp32Entry.store(nullptr, std::memory_order_release);
  isInpOutDriverOpenEntry.store(nullptr, std::memory_order_release);
  platformFreeLibrary(library);
  inpOut32Module.store(nullptr, std::memory_order_release);
}

int isInpOut32Loaded(void) {
  return inpOut32Module.load(std::memory_order_acquire) != nullptr ? 1 : 0;
}

Out32Function getOut32Entry(void) {
  return typedEntry<Out32Function>(out32Entry);
}

Inp32Function getInp32Entry(void) {
  return typedEntry<Inp32Function>(inp32Entry);
}

IsInpOutDriverOpenFunction getIsInpOutDriverOpenEntry(void) {
  return typedEntry<IsInpOutDriverOpenFunction>(isInpOutDriverOpenEntry);
}
