// A test kit for user logic: the module's code and your user logic in one test program, the
// reference host's own core lending them the project's objects (so they meet the answers that
// vexlo_host gives), a recording of every host call, and a clock that only the test moves.
// docs/testing-user-logic.md shows it at work.
//
//   vexlo_kit::LogicHost host;   // initialises the module against the project
//   host.start();                // before-started, then started and main on threads of their own
//   host.advance(3000);          // three virtual seconds, in no real time
//   EXPECT_THAT(host.transmissions(), ElementsAre(Transmitted("HS CAN", 0x7E8, ...), ...));
//
// Only one LogicHost may exist at a time: the module's state is the program's.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vexlo_kit {

// A frame on one of the project's networks, named as the project names it ("HS CAN").
struct Frame {
  std::string network;
  uint32_t id = 0;
  std::vector<uint8_t> data;
  uint32_t flags = 0;  // VEXLO_FLAG_* of vexlo/records.h
};

// A signal's physical value, as the project database decodes it.
struct SignalValue {
  SignalValue() = default;
  SignalValue(std::string signal, double physical, double step = 0)
      : name(std::move(signal)), value(physical), resolution(step) {}

  std::string name;
  double value = 0;
  // What one raw step is worth (the factor; 0 for a float signal), so that an expected value
  // matches what it encodes to.
  double resolution = 0;
};

// A message the module sent, whole (before a network would cut it into segments), with the
// virtual time at which it went out and, for a database message of the project, its signals.
struct Transmission {
  Transmission() = default;
  Transmission(uint64_t time, Frame sent) : timeMs(time), frame(std::move(sent)) {}

  uint64_t timeMs = 0;
  Frame frame;
  std::string message;  // the database message's name ("STEERING_LKA"); empty for others
  std::vector<SignalValue> signals;
};

struct HostOptions {
  // The module's tick counter at virtual time 0.
  uint32_t startTick = 100000;
  // How long, in real time, advance waits for one thread to reach its next sleep before it
  // reports the thread as stuck.
  uint32_t wallLimitMs = 5000;
  // Project database files, "[NETWORK=]FILE" as vexlo_host's --database takes them
  // (docs/project-database.md): their messages replace the catalogue's database messages. A DBC
  // (or any file that database/convert_database.py reads) is converted on the way. A file that
  // cannot be read is a test failure. Without files, a catalogue written from a database lays its
  // messages out as the database does.
  std::vector<std::string> databases;
};

struct LogicHost {
  explicit LogicHost(const HostOptions& options = HostOptions());
  // Stops a started run and ends its threads.
  ~LogicHost();
  LogicHost(const LogicHost&) = delete;
  LogicHost& operator=(const LogicHost&) = delete;

  // Runs the host's before-started call on the test's thread, then the started and main calls
  // each on a thread of its own, up to their first sleep.
  void start();
  // The host's stopped call; the sleeps under way end and the threads run until they return.
  // A main thread that goes on sleeping after the stop is a test failure.
  void stop();

  // Moves virtual time on by `ms`: every thread wakes exactly at the end of its sleep, one after
  // the other in a fixed order, and scheduled frames arrive at their times (before a thread that
  // wakes at the same millisecond). Returns once every thread sleeps or has returned at the new
  // time; false, with a test failure that names the thread, when one did not get there within
  // the wall-clock limit.
  bool advance(uint64_t ms);
  // Virtual milliseconds since the host was made.
  uint64_t now() const;

  // Events from the host, delivered at once on the test's thread, through the start-delay gate.
  void receive(const Frame& frame);
  void receive(const std::string& network, uint32_t id, std::vector<uint8_t> data,
               uint32_t flags = 0);
  // keyFlags bit 0 and bit 1 reach userKeyPress as its two flags.
  void pressKey(uint16_t key, uint32_t keyFlags = 0);
  void errorFrame(int32_t a, int32_t b, int32_t c, int32_t d);
  void errorState(int32_t a, int32_t b, int32_t c, int32_t d);
  void processMs(int32_t value);
  // A candump capture, "(seconds.micros) interface id#data" per line (interfaces as the
  // reference host names them: can<n> for the catalogue's network n, can0 for the first). Its
  // first frame arrives now, each later one at its own distance from the first, rounded to the
  // millisecond, as advance reaches it. Returns the number of frames scheduled; a line it cannot
  // read is a test failure.
  size_t replayCandump(const std::string& capture);
  // A capture file in any format that vexlo_host replays, chosen by its content (or its name's
  // extension): candump, Vector ASC or BLF, PEAK TRC. Scheduled as replayCandump schedules its
  // frames; channel n of ASC, BLF and TRC is the network whose interface is can<n-1>; remote and
  // error frames are skipped, as vexlo_host skips them. Returns the number of frames scheduled; a
  // file that cannot be read, a record it cannot read or a channel of no network is a test
  // failure that names the position.
  size_t replayCapture(const std::string& path);
  // The text of an ASC or a TRC capture, as replayCandump takes candump's.
  size_t replayAsc(const std::string& capture);
  size_t replayTrc(const std::string& capture);

  // What the module sent, in order.
  std::vector<Transmission> transmissions() const;
  // The text printed to the output window, as UTF-8.
  std::string output() const;
  // Every host call, one line each as vexlo_host --trace shows it, after its virtual time
  // (addresses left out), so that two runs of one test can be compared byte for byte.
  std::string recording() const;
  // What the host had to say (refused calls, faults), one line each, as vexlo_host notes it.
  std::string notes() const;

  struct State;
  std::unique_ptr<State> state;
};

// A frame in candump's form, "(12.345000) can0 7E8##00102", for messages.
std::string candumpLine(const Transmission& transmission);
void PrintTo(const Transmission& transmission, std::ostream* out);

// The data bytes a matcher expects, Bytes({0x01, 0x02}).
inline std::vector<uint8_t> Bytes(std::vector<uint8_t> bytes) {
  return bytes;
}

struct TransmittedMatcher {
  using is_gtest_matcher = void;
  Frame expected;
  bool anyTime = true;
  uint64_t timeMs = 0;

  bool MatchAndExplain(const Transmission& actual, std::ostream* why) const;
  void DescribeTo(std::ostream* out) const;
  void DescribeNegationTo(std::ostream* out) const;
};

struct TransmittedSignalsMatcher {
  using is_gtest_matcher = void;
  std::string message;
  std::vector<SignalValue> expected;

  bool MatchAndExplain(const Transmission& actual, std::ostream* why) const;
  void DescribeTo(std::ostream* out) const;
  void DescribeNegationTo(std::ostream* out) const;
};

// A transmission on that network with that identifier and exactly these bytes, at any time.
TransmittedMatcher Transmitted(const std::string& network, uint32_t id, std::vector<uint8_t> data);
// The same, at that virtual time.
TransmittedMatcher TransmittedAt(uint64_t timeMs, const std::string& network, uint32_t id,
                                 std::vector<uint8_t> data);
// A transmission of that project database message (its name in the database, "STEERING_LKA", or
// its object name, "DB_STEERING_LKA_HS_CAN") whose signals carry these physical values, as
// encoding them would (to within half a raw step, or a millionth for a float signal); signals
// not named are not looked at.
TransmittedSignalsMatcher TransmittedSignals(const std::string& message,
                                             std::vector<SignalValue> signals);

}  // namespace vexlo_kit
