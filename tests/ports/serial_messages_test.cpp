// Rejections of the serial-port operations, byte for byte, and failures to open a device.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/host_services.h"
#include "platform/platform.h"
#include "tests/support/host_double.h"
#include "vexlo/ports.h"

namespace {

// Feeds port numbers to each serial operation through one table and compares the return value and
// the whole printed text with what is expected. Two loops walk that table: one with numbers
// outside the accepted range, one with ports in range that were never opened. The remaining tests
// cover the calls that print nothing and opens that the system refuses, whose expected text is
// built from the platform's own error message. Printed text gathers in the fixture's host double
// until it is cleared, so a loop clears it before each call.
struct Operation {
  const char* name;
  std::function<int32_t(int32_t port)> call;
  const char* invalidText;
  const char* notOpenedText;  // null: no such check
};

// The name inside a text is not always that of the operation called: Config reports a bad number
// as ConfigTimeout, ConfigTimeout reports an unopened port as Config, and Write and WriteByte
// report as Send.
const Operation kOperations[] = {
    {"Open", [](int32_t p) { return KPX_RS232Open(p); },
     "KPX_RS232Open was passed an invalid port number: %d\n", nullptr},
    {"Close", [](int32_t p) { return KPX_RS232Close(p); },
     "KPX_RS232Close was passed an invalid port number: %d\n",
     "KPX_RS232Close port number %d was not opened\n"},
    {"Config", [](int32_t p) { return KPX_RS232Config(p, 9600, 8, 0, 0); },
     "KPX_RS232ConfigTimeout was passed an invalid port number: %d\n",
     "KPX_RS232Config port number %d was not opened\n"},
    {"ConfigTimeout", [](int32_t p) { return KPX_RS232ConfigTimeout(p, 9600, 8, 0, 0, 50); },
     "KPX_RS232ConfigTimeout was passed an invalid port number: %d\n",
     "KPX_RS232Config port number %d was not opened\n"},
    {"SetHandshake", [](int32_t p) { return KPX_RS232SetHandshake(p, 128, 10, 20, 0x11, 0x13); },
     "KPX_RS232SetHandshake was passed an invalid port number: %d\n",
     "KPX_RS232SetHandshake port number %d was not opened\n"},
    {"Send", [](int32_t p) { return KPX_RS232Send(p, "ab", 2); },
     "KPX_RS232Send was passed an invalid port number: %d\n",
     "KPX_RS232Send port number %d was not opened\n"},
    {"Write", [](int32_t p) { return KPX_RS232Write(p, "ab", 2); },
     "KPX_RS232Send was passed an invalid port number: %d\n",
     "KPX_RS232Send port number %d was not opened\n"},
    {"WriteByte", [](int32_t p) { return KPX_RS232WriteByte(p, 0x41); },
     "KPX_RS232Send was passed an invalid port number: %d\n",
     "KPX_RS232Send port number %d was not opened\n"},
    {"Receive",
     [](int32_t p) {
       char buffer[4] = {'x', 'x', 'x', 'x'};
       return KPX_RS232Receive(p, buffer, 4);
     },
     "KPX_RS232Receive was passed an invalid port number: %d\n",
     "KPX_RS232Receive port number %d was not opened\n"},
};

std::string withPort(const char* format, int32_t port) {
  std::string text = format;
  // The format must contain "%d": without it find returns npos and replace throws. For port 256,
  // "number: %d\n" becomes "number: 256\n".
  return text.replace(text.find("%d"), 2, std::to_string(port));
}

class SerialMessages : public ::testing::Test {
 protected:
  // The hooks are globals, so one left by an earlier test would still fire here.
  void SetUp() override {
    vexlo::storeHostServices(host.context(), &host.table);
    KPX_RS232OnSend = nullptr;
    KPX_RS232OnReceive = nullptr;
    KPX_RS232OnError = nullptr;
  }
  void TearDown() override { KPX_RS232CloseAll(); }
  HostDouble host;
};

TEST_F(SerialMessages, InvalidPortNumbersAreRejectedWithTheOperationsMessage) {
  // Runs only if an operation gets as far as reporting a device error, which a rejected number
  // must not.
  KPX_RS232OnError = [](int32_t, int32_t) { FAIL() << "no device may be touched"; };
  for (const Operation& operation : kOperations) {
    // 0 and 256 lie just outside the accepted range, 1 to 255; the extremes catch a check that
    // narrows or wraps the number.
    for (int32_t port : {0, 256, -1, 1000, INT32_MAX, INT32_MIN}) {
      host.clear();
      EXPECT_EQ(operation.call(port), 0) << operation.name << " " << port;
      EXPECT_EQ(host.printed(), withPort(operation.invalidText, port))
          << operation.name << " " << port;
    }
  }
}

TEST_F(SerialMessages, PortMinusOneIsPrintedSigned) {
  // Printed as unsigned, the number would read 4294967295.
  EXPECT_EQ(KPX_RS232Send(-1, "a", 1), 0);
  EXPECT_EQ(host.printed(), "KPX_RS232Send was passed an invalid port number: -1\n");
}

TEST_F(SerialMessages, PortsThatWereNeverOpenedAreRejected) {
  for (const Operation& operation : kOperations) {
    // Open has no such text; calling it here would try a real device.
    if (operation.notOpenedText == nullptr) continue;
    for (int32_t port : {1, 200, 255}) {
      host.clear();
      EXPECT_EQ(operation.call(port), 0) << operation.name << " " << port;
      EXPECT_EQ(host.printed(), withPort(operation.notOpenedText, port))
          << operation.name << " " << port;
    }
  }
}

TEST_F(SerialMessages, ReservedAlwaysAnswersZeroAndPrintsNothing) {
  for (int32_t value : {0, 1, -1, 255, 0x7fffffff}) {
    EXPECT_EQ(KPX_RS232Reserved(value, value, value), 0);
  }
  EXPECT_EQ(host.printed(), "");
}

TEST_F(SerialMessages, CloseAllWithNothingOpenPrintsNothing) {
  KPX_RS232CloseAll();
  EXPECT_EQ(host.printed(), "");
  // The host was not cleared, so an exact match also shows that the second close-all added
  // nothing.
  EXPECT_EQ(KPX_RS232Close(3), 0);
  EXPECT_EQ(host.printed(), "KPX_RS232Close port number 3 was not opened\n");
}

std::string expectedSystemFailure(const char* operation, uint32_t code) {
  // The wording comes from the platform because it differs between systems. A code without text
  // yields an empty string, which no printed failure matches.
  VexloWChar text[1024];
  if (platformErrorText(code, text, 1024) == 0) return "";
  return std::string(operation) + " failed with error " + std::to_string(code) + ": " +
         utf8(toU16(text)) + "\n";
}

TEST_F(SerialMessages, OpeningAMissingDeviceReportsTheSystemError) {
#if !defined(_WIN32)
  // The path is set per port outside the fixture, so the test itself must clear it at the end.
  platformSerialSetDevicePath(77, "/nonexistent/vexlo-serial");
#endif
  // No COM77 exists under Wine's default prefix.
  EXPECT_EQ(KPX_RS232Open(77), 0);
  // Read straight after the failed open, before another call can replace it.
  const uint32_t code = platformLastError();
  EXPECT_NE(code, 0u);
  EXPECT_EQ(host.printed(), expectedSystemFailure("KPX_RS232Open", code));
  host.clear();
  // A failed open must leave no entry behind, so the send is turned away as not opened.
  EXPECT_EQ(KPX_RS232Send(77, "a", 1), 0);
  EXPECT_EQ(host.printed(), "KPX_RS232Send port number 77 was not opened\n");
#if !defined(_WIN32)
  platformSerialSetDevicePath(77, nullptr);
#endif
}

#if !defined(_WIN32)
TEST_F(SerialMessages, AFileThatIsNoTerminalIsNotASerialPort) {
  // This path exists and can be opened, so the failure comes from the terminal calls that follow.
  platformSerialSetDevicePath(78, "/dev/null");
  EXPECT_EQ(KPX_RS232Open(78), 0);
  EXPECT_EQ(platformLastError(), 25u);  // ENOTTY
  EXPECT_EQ(host.printed(), expectedSystemFailure("KPX_RS232Open", 25));
  platformSerialSetDevicePath(78, nullptr);
}
#endif

}  // namespace
