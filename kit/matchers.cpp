#include "kit/vexlo_kit.h"
#include "vexlo/records.h"

namespace vexlo_kit {

namespace {
std::string describe(const TransmittedMatcher& matcher) {
  Transmission expected;
  expected.timeMs = matcher.timeMs;
  expected.frame = matcher.expected;
  std::string line = candumpLine(expected);
  // Without a time, the line's timestamp means nothing.
  if (matcher.anyTime) line = "(any time)" + line.substr(line.find(')') + 1);
  return line;
}
}  // namespace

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
  if (frame.data != expected.data) {
    if (why) *why << "with other data bytes";
    return false;
  }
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
  matcher.anyTime = false;
  matcher.timeMs = timeMs;
  return matcher;
}

}  // namespace vexlo_kit
