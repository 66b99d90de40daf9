/*
 * Matchers that compare a recorded transmission with what a test expects, either by its decoded
 * message and signals or by its raw frame and, if wanted, its time. The builder functions fill a
 * matcher; MatchAndExplain then checks one property after another and explains the first that
 * differs. The descriptions supply the expected side of a failure text.
 */
#include <cmath>
#include <sstream>

#include "kit/vexlo_kit.h"
#include "vexlo/records.h"

namespace vexlo_kit {

namespace {
// Goes through candumpLine so that expected and actual frames read alike in a failure. With any
// time allowed, the text up to the first closing bracket is replaced.
std::string describe(const TransmittedMatcher& matcher) {
  Transmission expected;
  expected.timeMs = matcher.timeMs;
  expected.frame = matcher.expected;
  std::string line = candumpLine(expected);
  // Without a time, the line's timestamp means nothing.
  if (matcher.anyTime) line = "(any time)" + line.substr(line.find(')') + 1);
  return line;
}
// For a message Door, both "Door" and "DB_Door_1" are accepted. A frame without a database message
// matches no name, not even an empty one.
bool nameOfMessage(const Transmission& actual, const std::string& name) {
  if (actual.message.empty()) return false;
  if (actual.message == name) return true;
  // The object name the catalogue gives it: DB_<message>_<network identifier>.
  const std::string prefix = "DB_" + actual.message + "_";
  // Only the prefix is compared; whatever network identifier follows is accepted.
  return name.compare(0, prefix.size(), prefix) == 0;
}

// Within half a raw step: the value the module set went out as the nearest step.
bool closeEnough(const SignalValue& actual, double expected) {
  // With a resolution of 0.5 and 10 expected, the tolerance is 0.25: 10.2 passes and 10.3 does
  // not. Float signals are recorded with resolution 0, so the second term decides: 1e-6 up to a
  // magnitude of 1, and 0.002 for 2000.
  double tolerance = std::fmax(actual.resolution / 2, 1e-6 * std::fmax(1.0, std::fabs(expected)));
  return std::fabs(actual.value - expected) <= tolerance;
}

std::string listed(const std::vector<SignalValue>& signals) {
  std::ostringstream out;
  for (size_t i = 0; i < signals.size(); ++i) {
    out << (i ? ", " : "") << signals[i].name << "=" << signals[i].value;
  }
  return out.str();
}
}  // namespace

// Only the listed signals are checked; others in the frame are ignored, and an empty list matches
// on the message alone.
bool TransmittedSignalsMatcher::MatchAndExplain(const Transmission& actual,
                                                std::ostream* why) const {
  if (!nameOfMessage(actual, message)) {
    if (why) {
      *why << (actual.message.empty() ? std::string("of no database message")
                                      : "of message " + actual.message);
    }
    return false;
  }
  for (const SignalValue& signal : expected) {
    const SignalValue* found = nullptr;
    for (const SignalValue& sent : actual.signals) {
      if (sent.name == signal.name) found = &sent;
    }
    // The recording holds only signals active in the frame, so an inactive multiplexed signal also
    // ends here.
    if (found == nullptr) {
      if (why) *why << "without a signal " << signal.name;
      return false;
    }
    if (!closeEnough(*found, signal.value)) {
      if (why) *why << "with " << signal.name << "=" << found->value;
      return false;
    }
  }
  return true;
}

void TransmittedSignalsMatcher::DescribeTo(std::ostream* out) const {
  *out << "is " << message << " with " << listed(expected);
}

void TransmittedSignalsMatcher::DescribeNegationTo(std::ostream* out) const {
  *out << "is not " << message << " with " << listed(expected);
}

// The resolution of the signals given here is not used; the tolerance comes from the recorded
// signal.
TransmittedSignalsMatcher TransmittedSignals(const std::string& message,
                                             std::vector<SignalValue> signals) {
  TransmittedSignalsMatcher matcher;
  matcher.message = message;
  matcher.expected = std::move(signals);
  return matcher;
}

// Flags take no part in the comparison.
bool TransmittedMatcher::MatchAndExplain(const Transmission& actual, std::ostream* why) const {
  const Frame& frame = actual.frame;
  if (frame.network != expected.network) {
    if (why) *why << "on network \"" << frame.network << "\"";
    return false;
  }
  if (frame.id != expected.id) {
    if (why) *why << "with another identifier";
    return false;
  }
  // Compares the length as well as the bytes.
  if (frame.data != expected.data) {
    if (why) *why << "with other data bytes";
    return false;
  }
  // The time must agree to the exact millisecond of the virtual clock.
  if (!anyTime && actual.timeMs != timeMs) {
    if (why) *why << "at " << actual.timeMs << " ms";
    return false;
  }
  return true;
}

void TransmittedMatcher::DescribeTo(std::ostream* out) const {
  *out << "is " << describe(*this);
}

void TransmittedMatcher::DescribeNegationTo(std::ostream* out) const {
  *out << "is not " << describe(*this);
}

TransmittedMatcher Transmitted(const std::string& network, uint32_t id, std::vector<uint8_t> data) {
  TransmittedMatcher matcher;
  matcher.expected.network = network;
  matcher.expected.id = id;
  matcher.expected.data = std::move(data);
  // Only for its candump form: an identifier above 11 bits is an extended one.
  if (id > 0x7FF) matcher.expected.flags = VEXLO_FLAG_EXTENDED_ID;
  return matcher;
}

TransmittedMatcher TransmittedAt(uint64_t timeMs, const std::string& network, uint32_t id,
                                 std::vector<uint8_t> data) {
  TransmittedMatcher matcher = Transmitted(network, id, std::move(data));
  // Without this, timeMs would be neither compared nor shown.
  matcher.anyTime = false;
  matcher.timeMs = timeMs;
  return matcher;
}

}  // namespace vexlo_kit
