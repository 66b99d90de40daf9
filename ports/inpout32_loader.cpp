#include <cstring>

#include "host/message_texts.h"
#include "platform/platform.h"
#include "vexlo/output.h"
#include "vexlo/ports.h"

// Plain variables, as user logic reads them; the module reaches them atomically so that a load on
// the user's thread and the unload at stop do not tear them.
void* inpOut32Module = nullptr;
void* out32Entry = nullptr;
void* inp32Entry = nullptr;
void* isInpOutDriverOpenEntry = nullptr;
uint8_t inpOut32MissingReported = 0;

namespace {

constexpr int kPathBytes = 260;
constexpr char kLibraryName[] = "inpout32.DLL";

void* loadState(void** state) {
  return __atomic_load_n(state, __ATOMIC_ACQUIRE);
}
void storeState(void** state, void* value) {
  __atomic_store_n(state, value, __ATOMIC_RELEASE);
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
  void* library = loadState(&inpOut32Module);
  if (library == nullptr) {
    char path[kPathBytes];
    // A path that does not fit is treated as a missing library: reported once, never loaded.
    if (libraryPath(path)) library = platformLoadLibrary(path);
    void* held = nullptr;
    // Two first loads racing: the one that comes second gives its reference back.
    if (library != nullptr && !__atomic_compare_exchange_n(&inpOut32Module, &held, library, false,
                                                           __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      platformFreeLibrary(library);
      library = held;
    }
  }
  if (library == nullptr) {
    if (__atomic_exchange_n(&inpOut32MissingReported, 1, __ATOMIC_ACQ_REL) == 0) {
      outputPrintfW(VEXLO_TEXT_INPOUT32_MISSING);
    }
    return;
  }
  if (loadState(&isInpOutDriverOpenEntry) != nullptr) return;
  storeState(&out32Entry, platformLibrarySymbol(library, "Out32"));
  storeState(&inp32Entry, platformLibrarySymbol(library, "Inp32"));
  storeState(&isInpOutDriverOpenEntry, platformLibrarySymbol(library, "IsInpOutDriverOpen"));
}

void unloadInpOut32(void) {
  void* library = loadState(&inpOut32Module);
  if (library == nullptr) return;
  storeState(&out32Entry, nullptr);
  storeState(&inp32Entry, nullptr);
  storeState(&isInpOutDriverOpenEntry, nullptr);
  platformFreeLibrary(library);
  storeState(&inpOut32Module, nullptr);
}
