// Loaded by the platform loader tests.
#if defined(_WIN32)
#define SAMPLE_EXPORT extern "C" __declspec(dllexport)
#else
#define SAMPLE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int calls = 0;
}

SAMPLE_EXPORT int sampleAnswer() {
  return 42;
}

// Counts calls since the library was loaded, so that a fresh load can be told from an old one.
SAMPLE_EXPORT int sampleCallCount() {
  return ++calls;
}
