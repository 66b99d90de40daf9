// A library with eleven of the twelve entry points: KPXVexloExtensionProcessGUI is missing.
#include <stdint.h>

#if defined(_WIN32)
// C linkage keeps the names unmangled, so that a lookup by plain name can find them.
#define TEST_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbols exported even in a build that hides symbols by default.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The bodies do nothing, as only the set of exported names matters here; adding the twelfth would
// defeat the library's purpose.
TEST_EXPORT void KPXVexloExtensionInit(void*, void*) {}
TEST_EXPORT void KPXVexloExtensionProcessMs(int32_t) {}
TEST_EXPORT int KPXVexloExtensionBeforeStarted(void) {
  return 1;
}
TEST_EXPORT void KPXVexloExtensionStarted(void) {}
TEST_EXPORT void KPXVexloExtensionStopped(void) {}
TEST_EXPORT void KPXVexloExtensionKeyPress(int32_t, int32_t) {}
TEST_EXPORT void KPXVexloExtensionMain(int32_t) {}
TEST_EXPORT void KPXVexloExtensionErrorFrame(int32_t, int32_t, int32_t, int32_t) {}
TEST_EXPORT void KPXVexloExtensionErrorState(int32_t, int32_t, int32_t, int32_t) {}
TEST_EXPORT void KPXVexloExtensionEveryMessage(int32_t, uint32_t, int64_t, int32_t, int32_t,
                                               uint32_t, const uint8_t*) {}
// Writes through both pointers unchecked, so the caller must pass valid ones.
TEST_EXPORT int KPXVexloAPIVersionCheck(int32_t* host, int32_t* module) {
  *host = 2;
  *module = 1;
  return 1;
}
