// Tests that need the double-byte ANSI code page 932 run only in the test entry that sets it;
// there they insist on it, so that a wrong setting fails instead of skipping.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#define VEXLO_REQUIRE_CODE_PAGE_932()                                            \
  do {                                                                           \
    const char* wanted = std::getenv("VEXLO_TEST_CODE_PAGE");                    \
    if (wanted == nullptr || std::strcmp(wanted, "932") != 0) {                  \
      GTEST_SKIP() << "runs in the entry that sets code page 932";               \
    }                                                                            \
    ASSERT_EQ(GetACP(), 932u) << "LC_ALL=ja_JP.UTF-8 should give code page 932"; \
  } while (0)
#endif
