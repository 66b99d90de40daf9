/*
 * Turns the JSON text of a project database into networks, messages and signals, and stops at the
 * first fault with one line saying where it lies. Control descends from the file through network
 * and message to signal, and each level checks its own members before its result joins the level
 * above. Along the way every signal gets the derived fields that decoding reads: its scaling, its
 * place in the frame and whether the quick arithmetic fits it. Multiplexers are named in the text
 * but become indices, which needs all signals of the message first; the decode order and the
 * message's flags come last, from those indices.
 */
#include "database/project_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace {
using Json = nlohmann::json;

const char kFormatName[] = "vexlo-project-database";
const int kFormatVersion = 1;
const int kClassicMaxLength = 8;
// The largest 11-bit and 29-bit CAN identifiers; the message's extended flag picks which one
// bounds its own identifier and its flow control identifier.
const uint32_t kStandardIdLimit = 0x7FF;
const uint32_t kExtendedIdLimit = 0x1FFFFFFF;
// 10^22 is the largest power of ten that a double holds exactly.
const int kMaxExactExponent = 22;
// Up to 2^53 a double holds every integer exactly, so integer units below it convert without
// rounding.
const int64_t kExactIntegerLimit = int64_t{1} << 53;

// Only the parser's error message is wanted from this pass; the document comes from the other.
struct ParseErrorCapture : nlohmann::json_sax<Json> {
  std::string message;
  // The handlers from here to end_array return true because false would stop the parser before it
  // reached the error.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& problem) override {
    // The text is copied because the exception belongs to the parser; returning false ends the
    // pass at this first error.
    message = problem.what();
    return false;
  }
};

// Reads the members of one item; the first fault is kept with the item's place.
struct ItemReader {
  // The item and the error are references and must outlive the reader, while the place is its own
  // copy, which readMessage extends once it knows the message's name.
  const Json& item;
  std::string where;
  std::string& error;

  // Returns false in every case, so that a caller can report and leave in one statement. It relies
  // on the error being empty at the start, which parseProjectFile sees to.
  bool fail(const std::string& what) {
    if (error.empty()) error = where + ": " + what;
    return false;
  }
  // The pointer leads into the JSON item itself; null stands for a missing key, which is different
  // from a member whose value is null.
  const Json* member(const char* key) {
    auto found = item.find(key);
    return found != item.end() ? &*found : nullptr;
  }
  bool text(const char* key, std::string& out, bool mayBeEmpty = true) {
    const Json* value = member(key);
    if (value == nullptr || !value->is_string()) return fail(std::string(key) + " must be a text");
    out = value->get_ref<const std::string&>();
    if (!mayBeEmpty && out.empty()) return fail(std::string(key) + " must not be empty");
    return true;
  }
  bool flag(const char* key, bool& out) {
    const Json* value = member(key);
    if (value == nullptr || !value->is_boolean())
      return fail(std::string(key) + " must be true or false");
    out = value->get<bool>();
    return true;
  }
  // Both bounds are inclusive, and highest must not be negative because it is compared as
  // unsigned. An unsigned JSON number is compared before it is read as int64_t: 2^64 - 1 would
  // otherwise turn into -1. A number written as 5.0 is a float to the parser and is refused.
  bool integer(const char* key, int64_t lowest, int64_t highest, int64_t& out) {
    const Json* value = member(key);
    if (value == nullptr || !value->is_number_integer() ||
        (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(highest)) ||
        value->get<int64_t>() < lowest || value->get<int64_t>() > highest) {
      return fail(std::string(key) + " must be a whole number from " + std::to_string(lowest) +
                  " to " + std::to_string(highest));
    }
    out = value->get<int64_t>();
    return true;
  }
};

// A decimal text as mantissa * 10^exponent; false when it is no plain decimal number or has more
// digits than an int64_t holds.
bool parseDecimal(const std::string& text, int64_t& mantissa, int& exponent) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t digits = 0;
  int scale = 0;
  bool any = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any = true;
    // Leaves room for one more digit of up to 9, so that the next step cannot wrap around.
    if (digits > (UINT64_MAX - 9) / 10) return false;
    digits = digits * 10 + uint64_t(c - '0');
    if (point) --scale;
  }
  // A text such as "-" or "." has passed the loop without a digit.
  if (!any) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    if (i + 1 >= text.size()) return false;
    int power = 0;
    // from_chars takes a minus sign but no plus sign, so a plus after the e is stepped over here.
    auto [end, problem] = std::from_chars(text.data() + i + 1 + (text[i + 1] == '+'),
                                          text.data() + text.size(), power);
    if (problem != std::errc() || end != text.data() + text.size()) return false;
    if (power < -1000 || power > 1000) return false;
    scale += power;
  } else if (i != text.size()) {
    return false;
  }
  // The digits were gathered unsigned and may still exceed what the signed mantissa holds.
  if (digits > uint64_t(INT64_MAX)) return false;
  // Dropping trailing zeros keeps the exponent high and the later divisor small: "1.0" becomes 1 *
  // 10^0, not 10 * 10^-1. The test for 0 is needed because 0 % 10 is 0 and the loop would not end.
  while (digits != 0 && digits % 10 == 0) {
    digits /= 10;
    ++scale;
  }
  mantissa = negative ? -int64_t(digits) : int64_t(digits);
  // Zero has no exponent of its own; keeping the -2 of "0.00" would raise the common divisor for
  // nothing.
  exponent = digits == 0 ? 0 : scale;
  return true;
}

// On overflow the result is false and out holds no usable number. The power must not be negative,
// since the loop would then leave the value unscaled and still report success.
bool timesPowerOfTen(int64_t value, int power, int64_t& out) {
  out = value;
  for (int i = 0; i < power; ++i) {
    if (__builtin_mul_overflow(out, int64_t{10}, &out)) return false;
  }
  return true;
}

// physical = (raw * factorUnits + offsetUnits) / 10^k, with both texts brought to the exponent -k.
void prepareScaling(DatabaseSignal& signal, int64_t factor, int factorExponent, int64_t offset,
                    int offsetExponent) {
  // Factor 0.1 is 1 * 10^-1 and offset -40 is -4 * 10^1, so the common exponent is -1, the units
  // are 1 and -400 and the divisor is 10; raw 500 gives (500 - 400) / 10 = 10. The 0 in the
  // minimum keeps the divisor at 1 or more when both exponents are positive.
  int common = std::min({factorExponent, offsetExponent, 0});
  // The chain stops at the first step that fails and may leave the units half written, so they
  // mean something only while exactScaling is true.
  signal.exactScaling = -common <= kMaxExactExponent &&
                        timesPowerOfTen(factor, factorExponent - common, signal.factorUnits) &&
                        timesPowerOfTen(offset, offsetExponent - common, signal.offsetUnits) &&
                        signal.factorUnits < kExactIntegerLimit &&
                        signal.factorUnits > -kExactIntegerLimit;
  signal.divisor = std::pow(10.0, -common);
}

// A number kept as decimal text, so that scaling can be exact; `exact` tells whether its digits fit
// mantissa and exponent.
bool readNumberText(ItemReader& reader, const char* key, std::string& text, double& value,
                    int64_t& mantissa, int& exponent, bool& exact, bool mayBeNull) {
  // With mayBeNull a JSON null succeeds and leaves every output as it was, so a null minimum or
  // maximum stays 0. A missing key is still a fault, reported by the text reader.
  const Json* member = reader.member(key);
  if (mayBeNull && member != nullptr && member->is_null()) return true;
  if (!reader.text(key, text)) return false;
  // The whole text must be used up, so "1.5x" fails, as do a leading space and a leading plus.
  // from_chars also accepts "inf" and "nan", which the isfinite test refuses.
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || problem != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return reader.fail(std::string(key) + " '" + text + "' is not a decimal number");
  }
  // Too many digits are no fault: the double is still valid, and only the exact scaling is given
  // up.
  exact = parseDecimal(text, mantissa, exponent);
  return true;
}

// Bit 0 is the least significant bit of byte 0. A Motorola signal starts at its most significant
// bit and runs toward less significant bits, into the next byte after bit 0 of one.
void placeSignal(DatabaseSignal& signal) {
  // Shifting a 64-bit one by 64 is undefined in C++, so the full width is a case of its own.
  signal.lengthMask = signal.length >= 64 ? ~uint64_t{0} : (uint64_t{1} << signal.length) - 1;
  if (!signal.motorola) {
    // An Intel signal at start bit 12 with 8 bits begins in byte 1 at bit 4, ends before bit 64
    // and is shifted down by 12 in the little-endian word.
    signal.firstByte = signal.startBit / 8;
    signal.windowBit = signal.startBit % 8;
    signal.inFirstWord = signal.startBit + signal.length <= 64;
    signal.wordShift = signal.startBit;
    return;
  }
  // msb0 counts bits from the most significant bit of byte 0, so that a Motorola signal runs
  // through rising numbers. Start bit 7 with 16 bits gives msb0 0, windowBit 15 and, in the
  // byte-swapped word, a shift of 63 - 15 = 48.
  int msb0 = 8 * (signal.startBit / 8) + 7 - signal.startBit % 8;
  signal.firstByte = msb0 / 8;
  signal.windowBit = msb0 % 8 + signal.length - 1;
  int lastMsb0 = 8 * signal.firstByte + signal.windowBit;
  signal.inFirstWord = lastMsb0 <= 63;
  // Past the first word the shift would be negative; 0 stands in, and the signal is read through
  // its window instead.
  signal.wordShift = signal.inFirstWord ? 63 - lastMsb0 : 0;
}

// Whether raw x factorUnits + offsetUnits stays within 2^53 for every raw value of the width.
bool scalesWithoutChecks(const DatabaseSignal& signal) {
  // Needs exactScaling and the units, so prepareScaling has to run before it. Widths above 53 bits
  // are turned away because the raw value alone may then exceed 2^53.
  if (!signal.exactScaling || signal.isFloat || signal.length > 53) return false;
  using Wide = unsigned __int128;
  // A signed signal is largest in size at its negative end: 8 bits reach -128, hence 2^7 and not
  // 2^7 - 1. Adding the sizes of both terms bounds the sum whatever their signs, and 128 bits hold
  // the product of two numbers of up to 53 bits.
  Wide largestRaw =
      signal.isSigned ? Wide{1} << (signal.length - 1) : (Wide{1} << signal.length) - 1;
  // Adding 1 before negating keeps INT64_MIN from overflowing.
  auto magnitude = [](int64_t value) { return value < 0 ? Wide(-(value + 1)) + 1 : Wide(value); };
  return largestRaw * magnitude(signal.factorUnits) + magnitude(signal.offsetUnits) <=
         Wide(kExactIntegerLimit);
}

// The number of bytes a frame must have to hold the whole signal. Intel start bit 12 with 8 bits
// ends at bit 19, so 19 / 8 + 1 = 3 bytes. The Motorola case reads fields that placeSignal sets.
int signalEndByte(const DatabaseSignal& signal) {
  if (signal.motorola) return signal.firstByte + signal.windowBit / 8 + 1;
  return (signal.startBit + signal.length - 1) / 8 + 1;
}

bool readSignal(const Json& item, const std::string& where, DatabaseSignal& signal,
                std::string& error) {
  if (!item.is_object()) {
    error = where + ": a signal must be an object";
    return false;
  }
  ItemReader reader{item, where, error};
  // Whole numbers are read as int64_t and narrowed only after their range check has passed.
  int64_t start = 0, length = 0;
  std::string order;
  int64_t factor = 0, offset = 0, unused = 0;
  int factorExponent = 0, offsetExponent = 0, unusedExponent = 0;
  bool factorExact = false, offsetExact = false, unusedExact = false;
  std::string minimum, maximum;
  // The chain stops at the first member that fails. The decimal parts of minimum and maximum go
  // into shared throwaway variables, because no exact scaling is made from them.
  bool ok = reader.text("name", signal.name, false) &&
            reader.integer("start_bit", 0, 8 * kDatabaseMaxLength - 1, start) &&
            reader.integer("length", 1, 64, length) && reader.text("byte_order", order) &&
            reader.flag("signed", signal.isSigned) && reader.flag("float", signal.isFloat) &&
            readNumberText(reader, "factor", signal.factorText, signal.factor, factor,
                           factorExponent, factorExact, false) &&
            readNumberText(reader, "offset", signal.offsetText, signal.offset, offset,
                           offsetExponent, offsetExact, false) &&
            readNumberText(reader, "minimum", minimum, signal.minimum, unused, unusedExponent,
                           unusedExact, true) &&
            readNumberText(reader, "maximum", maximum, signal.maximum, unused, unusedExponent,
                           unusedExact, true) &&
            reader.text("unit", signal.unit) && reader.flag("is_multiplexer", signal.isMultiplexer);
  if (!ok) return false;
  signal.startBit = int(start);
  signal.length = int(length);
  if (order != "intel" && order != "motorola") {
    return reader.fail("byte_order must be \"intel\" or \"motorola\", not '" + order + "'");
  }
  signal.motorola = order == "motorola";
  if (signal.isFloat && signal.length != 32 && signal.length != 64) {
    return reader.fail("a float signal has 32 or 64 bits, not " + std::to_string(length));
  }
  // Encoding divides by the factor, so 0 would leave no way back from a physical value to a raw
  // one.
  if (signal.factor == 0) return reader.fail("factor must not be 0");
  // Both texts must have fitted; otherwise exactScaling stays false and decoding works with the
  // rounded factor and offset.
  if (factorExact && offsetExact) {
    prepareScaling(signal, factor, factorExponent, offset, offsetExponent);
  }
  placeSignal(signal);
  // Follows prepareScaling, whose units it tests.
  signal.smallExactScaling = scalesWithoutChecks(signal);
  // Floats and unsigned signals keep 0, which makes the sign extension do nothing.
  if (signal.isSigned && !signal.isFloat) signal.signBit = uint64_t{1} << (signal.length - 1);

  const Json* values = reader.member("values");
  if (values == nullptr || !values->is_array()) return reader.fail("values must be a list");
  for (const Json& pair : *values) {
    // The type tests come before the values are read, since get on a member of the wrong type
    // throws. The list may be empty and keeps the order of the file.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
        !pair[1].is_string()) {
      return reader.fail("each of values must be [raw value, \"name\"]");
    }
    signal.valueNames.emplace_back(pair[0].get<int64_t>(), pair[1].get<std::string>());
  }
  const Json* ranges = reader.member("multiplexer_values");
  if (ranges == nullptr || !ranges->is_array()) {
    return reader.fail("multiplexer_values must be a list");
  }
  for (const Json& range : *ranges) {
    // Both ends belong to the range, so [3, 3] selects exactly the value 3. With an empty list a
    // signal that has a multiplexer is not selected by any value.
    if (!range.is_array() || range.size() != 2 || !range[0].is_number_integer() ||
        !range[1].is_number_integer() || range[0].get<int64_t>() > range[1].get<int64_t>()) {
      return reader.fail("each of multiplexer_values must be [lowest, highest]");
    }
    signal.multiplexerValues.emplace_back(range[0].get<int64_t>(), range[1].get<int64_t>());
  }
  return true;
}

// Places a signal after what it depends on: its multiplexer and earlier sibling multiplexers.
bool placeAfterPrerequisites(DatabaseMessage& message, int index, std::vector<int>& state) {
  // A depth-first walk: a signal met again while still in progress depends on itself, so the
  // result is false and decodeOrder is left incomplete. If signal 0 is selected by signal 2 and
  // signal 1 stands alone, the order becomes 2, 0, 1.
  if (state[index] == 2) return true;
  if (state[index] == 1) return false;
  state[index] = 1;
  const DatabaseSignal& signal = message.signals[index];
  if (signal.multiplexer >= 0 && !placeAfterPrerequisites(message, signal.multiplexer, state)) {
    return false;
  }
  for (int sibling : signal.earlierSiblings) {
    if (!placeAfterPrerequisites(message, sibling, state)) return false;
  }
  state[index] = 2;
  message.decodeOrder.push_back(index);
  return true;
}

// Multiplexers before the signals they select; false when multiplexers select each other.
bool orderSignals(DatabaseMessage& message) {
  size_t count = message.signals.size();
  for (size_t i = 0; message.extendedMultiplexing && i < count; ++i) {
    DatabaseSignal& signal = message.signals[i];
    // Top-level multiplexers share the parent -1 and so count as siblings too. The multiplexer
    // indices must be resolved before this comparison.
    for (size_t j = 0; signal.isMultiplexer && j < i; ++j) {
      const DatabaseSignal& other = message.signals[j];
      if (other.isMultiplexer && other.multiplexer == signal.multiplexer) {
        signal.earlierSiblings.push_back(int(j));
      }
    }
  }
  std::vector<int> state(count, 0);  // 0 new, 1 in progress, 2 placed
  for (size_t i = 0; i < count; ++i) {
    if (!placeAfterPrerequisites(message, int(i), state)) return false;
  }
  return true;
}

// "diagnostic" is null, missing (files written before it existed) or {role, flow_control_id}.
bool readDiagnostic(ItemReader& reader, DatabaseMessage& message) {
  // The message's extended flag must already be read, because it sets the limit of the flow
  // control identifier.
  const Json* diagnostic = reader.member("diagnostic");
  if (diagnostic == nullptr || diagnostic->is_null()) return true;
  if (!diagnostic->is_object()) return reader.fail("diagnostic must be an object or null");
  // The inner reader writes to the same error and only adds to the place.
  ItemReader inner{*diagnostic, reader.where + " diagnostic", reader.error};
  std::string role;
  if (!inner.text("role", role)) return false;
  if (role != "request" && role != "response") {
    return inner.fail("role must be \"request\" or \"response\", not '" + role + "'");
  }
  message.diagnostic = role == "request" ? DatabaseMessage::kDiagnosticRequest
                                         : DatabaseMessage::kDiagnosticResponse;
  const Json* partner = inner.member("flow_control_id");
  // An explicit null means that no flow control identifier is paired; a missing key goes on to the
  // integer check and is refused there.
  if (partner != nullptr && partner->is_null()) return true;
  int64_t id = 0;
  if (!inner.integer("flow_control_id", 0, message.extended ? kExtendedIdLimit : kStandardIdLimit,
                     id)) {
    return false;
  }
  message.hasFlowControlId = true;
  message.flowControlId = uint32_t(id);
  return true;
}

bool readMessage(const Json& item, const std::string& where, DatabaseMessage& message,
                 std::string& error) {
  if (!item.is_object()) {
    error = where + ": a message must be an object";
    return false;
  }
  ItemReader reader{item, where, error};
  int64_t id = 0, length = 0, cycle = 0;
  // The name comes first so that every later fault can say which message it is in.
  if (!reader.text("name", message.name, false)) return false;
  reader.where = where + " " + message.name;
  bool ok =
      reader.flag("extended", message.extended) && reader.flag("fd", message.fd) &&
      reader.integer("id", 0, message.extended ? kExtendedIdLimit : kStandardIdLimit, id) &&
      reader.integer("length", 0, message.fd ? kDatabaseMaxLength : kClassicMaxLength, length) &&
      reader.integer("cycle_time", 0, INT32_MAX, cycle) && reader.text("sender", message.sender) &&
      reader.flag("extended_multiplexing", message.extendedMultiplexing) &&
      readDiagnostic(reader, message);
  if (!ok) return false;
  message.id = uint32_t(id);
  message.length = int(length);
  message.cycleTime = int(cycle);
  const Json* signals = reader.member("signals");
  if (signals == nullptr || !signals->is_array()) return reader.fail("signals must be a list");
  std::vector<std::string> multiplexers;
  // Decoding and encoding keep one entry per signal in arrays of this fixed size, so a longer list
  // would run past their end.
  if (signals->size() > kDatabaseMaxSignals) {
    return reader.fail("more than " + std::to_string(kDatabaseMaxSignals) + " signals");
  }
  for (const Json& signalItem : *signals) {
    DatabaseSignal signal;
    std::string signalWhere = reader.where + " signal " + std::to_string(message.signals.size());
    if (!readSignal(signalItem, signalWhere, signal, error)) return false;
    // Uses the place that readSignal has just worked out, so it must come after it.
    if (signalEndByte(signal) > message.length) {
      return reader.fail("signal " + signal.name + " lies beyond the message's " +
                         std::to_string(message.length) + " bytes");
    }
    // Multiplexers are referred to by name, so a name must lead to one signal.
    for (const DatabaseSignal& other : message.signals) {
      if (other.name == signal.name) return reader.fail("two signals are named " + signal.name);
    }
    auto muxer = signalItem.find("multiplexer");
    if (muxer == signalItem.end() || (!muxer->is_null() && !muxer->is_string())) {
      return reader.fail("multiplexer of " + signal.name + " must be a signal name or null");
    }
    // Runs parallel to message.signals. The names wait here because a signal may name a
    // multiplexer that comes later in the list; an empty entry means none, and no signal can have
    // an empty name.
    multiplexers.push_back(muxer->is_string() ? muxer->get<std::string>() : std::string());
    message.signals.push_back(signal);
  }
  for (size_t i = 0; i < message.signals.size(); ++i) {
    if (multiplexers[i].empty()) continue;
    for (size_t j = 0; j < message.signals.size(); ++j) {
      if (message.signals[j].name == multiplexers[i]) message.signals[i].multiplexer = int(j);
    }
    int muxer = message.signals[i].multiplexer;
    // Selection compares whole numbers, so a float cannot select. A multiplexer that names itself
    // passes this test and is caught as a cycle by finishDatabaseMessage.
    if (muxer < 0 || !message.signals[muxer].isMultiplexer || message.signals[muxer].isFloat) {
      return reader.fail("signal " + message.signals[i].name + " names " + multiplexers[i] +
                         ", which is no multiplexer of the message");
    }
  }
  if (!finishDatabaseMessage(message)) return reader.fail("its multiplexers select each other");
  return true;
}

bool readNetwork(const Json& item, const std::string& where, DatabaseNetwork& network,
                 std::string& error) {
  if (!item.is_object()) {
    error = where + ": a network must be an object";
    return false;
  }
  ItemReader reader{item, where, error};
  if (!reader.text("name", network.name, false) ||
      !reader.text("database_name", network.databaseName) ||
      !reader.text("source", network.source)) {
    return false;
  }
  const Json* messages = reader.member("messages");
  if (messages == nullptr || !messages->is_array()) return reader.fail("messages must be a list");
  // The identifier counts together with its kind: 0x123 as a standard and as an extended
  // identifier are two different messages.
  std::set<std::pair<uint32_t, bool>> ids;
  std::set<std::string> names;
  for (const Json& messageItem : *messages) {
    DatabaseMessage message;
    std::string messageWhere = where + " (" + network.name + ") message";
    if (!readMessage(messageItem, messageWhere, message, error)) return false;
    if (!ids.insert({message.id, message.extended}).second) {
      return reader.fail("two messages have the identifier " + std::to_string(message.id) +
                         " (the second is " + message.name + ")");
    }
    if (!names.insert(message.name).second) {
      return reader.fail("two messages are named " + message.name);
    }
    // Moved in last, so the network holds only messages that passed every check.
    network.messages.push_back(std::move(message));
  }
  return true;
}
}  // namespace

DatabaseSignal plainDatabaseSignal(const std::string& name, int startBit, int length) {
  DatabaseSignal signal;
  signal.name = name;
  signal.startBit = startBit;
  signal.length = length;
  // The largest unsigned value of the width: 12 bits give 4096 - 1 = 4095.
  signal.maximum = std::ldexp(1.0, length) - 1;
  // Takes the place of the checks and texts in readSignal, in the same order of steps; the caller
  // answers for a length from 1 to 64 and a start bit within the frame.
  prepareScaling(signal, 1, 0, 0, 0);
  placeSignal(signal);
  signal.smallExactScaling = scalesWithoutChecks(signal);
  return signal;
}

bool finishDatabaseMessage(DatabaseMessage& message) {
  // The walk appends to the order, so an earlier result has to go first.
  message.decodeOrder.clear();
  if (!orderSignals(message)) return false;
  message.inFirstWord = true;
  message.multiplexed = false;
  bool smallExactScaling = true;
  for (const DatabaseSignal& signal : message.signals) {
    // A top-level multiplexer has no parent, yet an earlier sibling can switch it off, so it too
    // needs the decoding that tracks which signals are active.
    if (signal.multiplexer >= 0 || !signal.earlierSiblings.empty()) message.multiplexed = true;
    if (!signal.inFirstWord) message.inFirstWord = false;
    if (!signal.smallExactScaling) smallExactScaling = false;
  }
  // A message without signals also ends up here as plain, and its loop then has nothing to do.
  message.plainDecoding = message.inFirstWord && !message.multiplexed && smallExactScaling;
  return true;
}

bool parseProjectFile(const std::string& text, const std::string& name, ProjectFile& file,
                      std::string& error) {
  // Both results start afresh, so nothing is left from an earlier call. After a failure the file
  // may still hold the networks read before the fault.
  file = ProjectFile();
  error.clear();
  // With exceptions turned off a syntax error gives a discarded value without a message, which is
  // why the text is parsed a second time for it.
  Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    ParseErrorCapture capture;
    Json::sax_parse(text, &capture);
    error = name + ": not a project database (convert it with database/convert_database.py): " +
            capture.message;
    return false;
  }
  // A missing member becomes null here, which equals neither the format name nor the version
  // number, so it is refused like a wrong one.
  if (!document.is_object() || document.value("format", Json()) != kFormatName) {
    error = name + ": not a project database: \"format\" is not \"" + kFormatName +
            "\" (convert it with database/convert_database.py)";
    return false;
  }
  if (document.value("version", Json()) != kFormatVersion) {
    error = name + ": project database version " + document.value("version", Json()).dump() +
            ", this host reads version " + std::to_string(kFormatVersion);
    return false;
  }
  // On this non-const document a missing key is added as null, which the array test then refuses.
  const Json& networks = document["networks"];
  if (!networks.is_array() || networks.empty()) {
    error = name + ": networks must be a list of at least one network";
    return false;
  }
  for (const Json& item : networks) {
    DatabaseNetwork network;
    std::string where = name + ": network " + std::to_string(file.networks.size());
    if (!readNetwork(item, where, network, error)) return false;
    network.file = name;
    for (const DatabaseNetwork& other : file.networks) {
      if (other.name == network.name) {
        error = name + ": two networks are named '" + network.name + "'";
        return false;
      }
    }
    file.networks.push_back(std::move(network));
  }
  return true;
}

bool readProjectFile(const std::string& path, ProjectFile& file, std::string& error) {
  // Binary mode keeps the bytes as they are, without translating line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open project database '" + path + "'";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = "cannot read project database '" + path + "'";
    return false;
  }
  // An empty file arrives here as an empty text and is refused by the parser.
  return parseProjectFile(text.str(), path, file, error);
}
