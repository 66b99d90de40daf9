// The parallel-port library loader. The loader's state lives as long as the process, so each
// kind of library directory is its own test program: VEXLO_STANDIN 0 has no inpout32.DLL beside
// the program, 1 the full stand-in, 2 a stand-in without IsInpOutDriverOpen.
#include <gtest/gtest.h>

#include <string>

#include "host/host_services.h"
#include "ports/inpout32_state.h"
#include "tests/support/host_double.h"
#include "tests/support/module_loader.h"
#include "vexlo/ports.h"

namespace {

using vexlo::inp32Entry;
using vexlo::inpOut32MissingReported;
using vexlo::inpOut32Module;
using vexlo::isInpOutDriverOpenEntry;
using vexlo::out32Entry;

class InpOut32 : public ::testing::Test {
 protected:
  void SetUp() override { vexlo::storeHostServices(host.context(), &host.table); }
  HostDouble host;
};

// Through the typed entries, as user logic calls the library.
[[maybe_unused]] short readBack(short port) {
  return getInp32Entry()(port);
}
[[maybe_unused]] void write(short port, short data) {
  getOut32Entry()(port, data);
}

#if VEXLO_STANDIN == 0

TEST_F(InpOut32, MissingLibraryIsReportedOncePerModuleLifetime) {
  // A stop before any load changes nothing, the reported flag included.
  KPX_RS232CloseAll();
  EXPECT_EQ(inpOut32Module.load(), nullptr);
  EXPECT_EQ(inpOut32MissingReported.load(), 0);
  EXPECT_EQ(host.printed(), "");

  // The working directory holds a stand-in; only the executable's directory counts.
  loadInpOut32();
  EXPECT_EQ(host.printed(), "InpOut32.DLL is not installed!");
  EXPECT_EQ(inpOut32MissingReported.load(), 1);
  // What user logic sees: nothing loaded, nothing to call through.
  EXPECT_EQ(isInpOut32Loaded(), 0);
  EXPECT_EQ(getOut32Entry(), nullptr);
  EXPECT_EQ(getInp32Entry(), nullptr);
  EXPECT_EQ(getIsInpOutDriverOpenEntry(), nullptr);

  loadInpOut32();
  unloadInpOut32();
  KPX_RS232CloseAll();
  loadInpOut32();
  EXPECT_EQ(host.printed(), "InpOut32.DLL is not installed!");
  EXPECT_EQ(inpOut32MissingReported.load(), 1);
}

TEST(InpOut32Module, ALibraryBesideTheModuleButNotBesideTheHostIsNotFound) {
  LoadedModule module;
  std::string error;
  ASSERT_TRUE(loadModule(VEXLO_INPOUT_MODULE, module, error)) << error;
  HostDouble host;
  module.init(host.context(), &host.table);
  module.started();
  EXPECT_EQ(host.printed(), "InpOut32.DLL is not installed!|not loaded\n");
  module.stopped();
  EXPECT_TRUE(unloadModule(module));
}

#elif VEXLO_STANDIN == 1

TEST_F(InpOut32, LoadsOnceAndResolvesAllThreeEntries) {
  loadInpOut32();
  ASSERT_NE(inpOut32Module.load(), nullptr);
  ASSERT_NE(out32Entry.load(), nullptr);
  ASSERT_NE(inp32Entry.load(), nullptr);
  ASSERT_NE(isInpOutDriverOpenEntry.load(), nullptr);
  EXPECT_EQ(isInpOut32Loaded(), 1);
  EXPECT_EQ(getIsInpOutDriverOpenEntry()(), 1);
  write(0x378, 40);
  EXPECT_EQ(readBack(2), 42);

  void* const module = inpOut32Module.load();
  void* const out32 = out32Entry.load();
  loadInpOut32();
  EXPECT_EQ(inpOut32Module.load(), module);
  EXPECT_EQ(out32Entry.load(), out32);
  EXPECT_EQ(host.printed(), "");

  // One unload releases the library: it was loaded once, and the next load starts afresh.
  unloadInpOut32();
  EXPECT_EQ(inpOut32Module.load(), nullptr);
  EXPECT_EQ(out32Entry.load(), nullptr);
  EXPECT_EQ(inp32Entry.load(), nullptr);
  EXPECT_EQ(isInpOutDriverOpenEntry.load(), nullptr);
  loadInpOut32();
  ASSERT_NE(inp32Entry.load(), nullptr);
  EXPECT_NE(isInpOutDriverOpenEntry.load(), nullptr);
  EXPECT_EQ(readBack(2), 2);
  unloadInpOut32();
}

TEST_F(InpOut32, ResolvedEntriesAreNotAskedForAgain) {
  loadInpOut32();
  ASSERT_NE(isInpOutDriverOpenEntry.load(), nullptr);
  out32Entry = nullptr;
  loadInpOut32();
  EXPECT_EQ(out32Entry.load(), nullptr);
  unloadInpOut32();
  loadInpOut32();
  EXPECT_NE(out32Entry.load(), nullptr);
  unloadInpOut32();
}

TEST_F(InpOut32, StopReleasesTheLibrary) {
  loadInpOut32();
  write(0, 7);
  KPX_RS232CloseAll();
  EXPECT_EQ(inpOut32Module.load(), nullptr);
  EXPECT_EQ(out32Entry.load(), nullptr);
  EXPECT_EQ(isInpOutDriverOpenEntry.load(), nullptr);
  loadInpOut32();
  ASSERT_NE(inp32Entry.load(), nullptr);
  EXPECT_EQ(readBack(0), 0);
  EXPECT_EQ(host.printed(), "");
  EXPECT_EQ(inpOut32MissingReported.load(), 0);
  unloadInpOut32();
}

#elif VEXLO_STANDIN == 2

TEST_F(InpOut32, ALibraryWithoutTheDriverCheckIsAskedAgainOnEveryLoad) {
  loadInpOut32();
  ASSERT_NE(inpOut32Module.load(), nullptr);
  ASSERT_NE(out32Entry.load(), nullptr);
  ASSERT_NE(inp32Entry.load(), nullptr);
  EXPECT_EQ(isInpOutDriverOpenEntry.load(), nullptr);
  void* const module = inpOut32Module.load();
  void* const inp32 = inp32Entry.load();
  out32Entry = nullptr;
  inp32Entry = nullptr;
  loadInpOut32();
  EXPECT_EQ(inpOut32Module.load(), module);
  EXPECT_NE(out32Entry.load(), nullptr);
  EXPECT_EQ(inp32Entry.load(), inp32);
  EXPECT_EQ(isInpOutDriverOpenEntry.load(), nullptr);
  write(1, 5);
  EXPECT_EQ(readBack(1), 6);
  EXPECT_EQ(host.printed(), "");
  unloadInpOut32();
  EXPECT_EQ(inpOut32Module.load(), nullptr);
}

#endif

}  // namespace
