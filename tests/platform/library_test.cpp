/*
 * Checks how a process finds its own path and how it loads, queries and releases a shared library
 * at run time. The library tests build the path of a small sample library from the running
 * program's own directory, so they depend on the path lookup tested first. Each handle they obtain
 * is freed before the test ends, because a later test expects the sample to be gone from the
 * process after a single release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// A result of zero or less becomes an empty string, so a failed lookup shows up as a failed
// expectation and not as a huge unsigned length.
std::string executablePath() {
  char path[4096];
  const int length = platformExecutablePath(path, sizeof path);
  return std::string(path, static_cast<size_t>(length > 0 ? length : 0));
}

// Keeps the program's path up to and including its last separator. Where there is no separator,
// rfind gives npos, npos + 1 wraps to 0, and the bare library name is left.
std::string sampleLibraryPath() {
  const std::string program = executablePath();
  return program.substr(0, program.rfind(platformPathSeparator) + 1) + VEXLO_SAMPLE_LIBRARY_NAME;
}

TEST(ExecutablePath, EndsWithThisProgramsName) {
  const std::string path = executablePath();
  // The separator is part of the ending, so a program whose longer name merely ends alike does not
  // match.
  const std::string ending = std::string(1, platformPathSeparator) + VEXLO_TEST_PROGRAM_NAME;
  ASSERT_GT(path.size(), ending.size());
  EXPECT_EQ(path.substr(path.size() - ending.size()), ending) << path;
  char terminated[4096];
  const int length = platformExecutablePath(terminated, sizeof terminated);
  EXPECT_EQ(std::strlen(terminated), static_cast<size_t>(length));
}

TEST(ExecutablePath, ThatDoesNotFitGivesNothing) {
  const int length = static_cast<int>(executablePath().size());
  ASSERT_GT(length, 0);
  // Eight spare bytes follow the path's length. A call told it has exactly `length` bytes must
  // give 0 and leave those eight alone, and one byte more is enough for path and terminator.
  std::string area(static_cast<size_t>(length) + 8, 'Z');
  EXPECT_EQ(platformExecutablePath(&area[0], length), 0) << "no room for the terminator";
  EXPECT_EQ(area.substr(static_cast<size_t>(length)), std::string(8, 'Z'));
  EXPECT_EQ(platformExecutablePath(&area[0], length / 2), 0);
  EXPECT_EQ(platformExecutablePath(&area[0], length + 1), length);
  EXPECT_EQ(area[static_cast<size_t>(length)], 0);
}

using IntFunction = int (*)();

IntFunction symbolOf(void* library, const char* name) {
  return reinterpret_cast<IntFunction>(platformLibrarySymbol(library, name));
}

TEST(Library, LoadsResolvesAndReleases) {
  void* library = platformLoadLibrary(sampleLibraryPath().c_str());
  ASSERT_NE(library, nullptr) << sampleLibraryPath();
  IntFunction answer = symbolOf(library, "sampleAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(platformLibrarySymbol(library, "noSuchExport"), nullptr);
  platformFreeLibrary(library);
}

TEST(Library, ReleasedLibraryLoadsAfresh) {
  void* library = platformLoadLibrary(sampleLibraryPath().c_str());
  ASSERT_NE(library, nullptr);
  IntFunction count = symbolOf(library, "sampleCallCount");
  ASSERT_NE(count, nullptr);
  count();
  // The counter lives in the library's own data: 2 here, and 1 after the reload only if the
  // release really unloaded it.
  EXPECT_EQ(count(), 2);
  EXPECT_TRUE(platformLibraryIsLoaded(sampleLibraryPath().c_str()));
  platformFreeLibrary(library);
  EXPECT_FALSE(platformLibraryIsLoaded(sampleLibraryPath().c_str()));
  library = platformLoadLibrary(sampleLibraryPath().c_str());
  ASSERT_NE(library, nullptr);
  count = symbolOf(library, "sampleCallCount");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(), 1) << "the library was not released";
  platformFreeLibrary(library);
}

TEST(Library, ExportsByOrdinalAreTheExportsByName) {
  void* library = platformLoadLibrary(sampleLibraryPath().c_str());
  ASSERT_NE(library, nullptr);
  void* byName[] = {platformLibrarySymbol(library, "sampleAnswer"),
                    platformLibrarySymbol(library, "sampleCallCount")};
  ASSERT_NE(byName[0], nullptr);
  ASSERT_NE(byName[1], nullptr);
  // The linker numbers the two exports 1 and 2 in an order of its own.
  void* first = platformLibraryOrdinal(library, 1);
  void* second = platformLibraryOrdinal(library, 2);
#if defined(_WIN32)
  EXPECT_TRUE((first == byName[0] && second == byName[1]) ||
              (first == byName[1] && second == byName[0]));
#else
  EXPECT_EQ(first, nullptr) << "no ordinals off Windows";
  EXPECT_EQ(second, nullptr);
#endif
  // Zero and negatives are no ordinals, and 0x10000 is the first value that no longer fits in 16
  // bits.
  for (int outOfRange : {0, -1, 0x10000}) {
    EXPECT_EQ(platformLibraryOrdinal(library, outOfRange), nullptr) << outOfRange;
  }
  EXPECT_EQ(platformLibraryOrdinal(nullptr, 1), nullptr);
  platformFreeLibrary(library);
}

TEST(Library, FailedLoadSaysWhy) {
  const std::string missing = sampleLibraryPath() + ".missing";
  ASSERT_EQ(platformLoadLibrary(missing.c_str()), nullptr);
  char reason[512];
  const int length = platformLoadLibraryError(reason, sizeof reason);
  EXPECT_GT(length, 0);
  EXPECT_EQ(std::strlen(reason), static_cast<size_t>(length));

  // A text cut to the room it has is still terminated.
  ASSERT_EQ(platformLoadLibrary(missing.c_str()), nullptr);
  // Told of 8 bytes in an area of 12, the call may write at most 7 characters and a terminator, so
  // the last four stay 'Z'.
  std::string area(12, 'Z');
  const int cut = platformLoadLibraryError(&area[0], 8);
  EXPECT_GT(cut, 0);
  EXPECT_LE(cut, 7);
  EXPECT_EQ(area[static_cast<size_t>(cut)], 0);
  EXPECT_EQ(area.substr(8), "ZZZZ");
}

// Null arguments must give a plain failure. The symbol asked for is malloc because a search of the
// whole process would find it; the final free passes by simply returning.
TEST(Library, MissingLibraryAndNullHandles) {
  const std::string missing = sampleLibraryPath() + ".missing";
  EXPECT_EQ(platformLoadLibrary(missing.c_str()), nullptr);
  EXPECT_FALSE(platformLibraryIsLoaded(missing.c_str()));
  EXPECT_FALSE(platformLibraryIsLoaded(nullptr));
  EXPECT_EQ(platformLoadLibrary(nullptr), nullptr);
  EXPECT_EQ(platformLibrarySymbol(nullptr, "malloc"), nullptr)
      << "a null handle must not search the whole process";
  platformFreeLibrary(nullptr);
}

}  // namespace
