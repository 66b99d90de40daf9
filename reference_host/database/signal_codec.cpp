/*
 * Converts between the bytes of a frame, the raw values of its signals and their physical values,
 * in both directions. Decoding cuts a signal's bits out, sign-extends them to a 64-bit raw value
 * and scales that; the flags set with the message choose between one quick loop and loops that
 * handle multiplexing or longer frames, so those flags must be ready first. Multiplexed decoding
 * and all encoding follow the message's decode order, because whether a signal counts depends on
 * multiplexers handled before it. Results go to arrays of the caller, indexed like the message's
 * signals, and nothing is kept between calls.
 */
#include "database/signal_codec.h"

#include <cmath>
#include <cstring>

namespace {
// A window reads up to 9 bytes from a signal's first byte; the padding keeps it inside the copy.
const int kWindowPadding = 9;
const double kExactIntegerLimit = 9007199254740992.0;  // 2^53

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the windows are read little-endian");

// The width 64 is a case of its own because a shift by 64 is undefined.
uint64_t widthMask(int length) {
  return length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
}

// A signal may start at any byte, and memcpy reads a word from an unaligned address where a
// pointer cast would be undefined.
uint64_t load64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The signal's bits from bytes that reach at least 9 bytes past its first byte.
uint64_t windowBits(const DatabaseSignal& signal, const uint8_t* bytes) {
  const uint8_t* at = bytes + signal.firstByte;
  uint64_t bits;
  if (!signal.motorola) {
    bits = load64(at) >> signal.windowBit;
    // With windowBit 4 and 64 bits the shifted word supplies 60 bits and the ninth byte the top 4.
    // The condition implies a windowBit of at least 1, so the shift stays below 64.
    if (signal.windowBit + signal.length > 64) {
      bits |= uint64_t{at[8]} << (64 - signal.windowBit);
    }
  } else if (signal.windowBit <= 63) {
    // The byte swap puts the first byte on top, so the signal's last bit is moved down to bit 0: a
    // windowBit of 15 needs a shift of 48.
    bits = __builtin_bswap64(load64(at)) >> (63 - signal.windowBit);
  } else {
    // The signal ends in the ninth byte. A windowBit of 66 gives extra 3: the word moves up by 3
    // and the top 3 bits of that byte fill the gap, while bits ahead of the signal are shifted out
    // or masked off below.
    int extra = signal.windowBit - 63;
    bits = (__builtin_bswap64(load64(at)) << extra) | (at[8] >> (8 - extra));
  }
  return bits & widthMask(signal.length);
}

// For 8 signed bits 0xFE becomes 0x7E after the xor, and minus 0x80 that is -2, held as a 64-bit
// two's complement. A signBit of 0 leaves the bits unchanged.
uint64_t rawOfBits(const DatabaseSignal& signal, uint64_t bits) {
  return (bits ^ signal.signBit) - signal.signBit;
}

struct PaddedBytes {
  // A signal may begin in the last byte, 63, and its window then reaches up to byte 71, within
  // these 73.
  uint8_t bytes[kDatabaseMaxLength + kWindowPadding];
};

void padBytes(PaddedBytes& padded, const uint8_t* data, int dataLength) {
  // Bytes the frame does not have read as 0, and those past the longest frame are ignored. A
  // negative length counts as an empty frame, and data is not touched.
  int copied = dataLength < 0                    ? 0
               : dataLength > kDatabaseMaxLength ? kDatabaseMaxLength
                                                 : dataLength;
  std::memset(padded.bytes, 0, sizeof padded.bytes);
  if (copied > 0) std::memcpy(padded.bytes, data, copied);
}

double floatValue(const DatabaseSignal& signal, uint64_t raw) {
  // A length other than 32 is taken as 64, the one other width that readSignal allows for a float.
  if (signal.length == 32) {
    uint32_t bits = uint32_t(raw);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double value;
  std::memcpy(&value, &raw, sizeof value);
  return value;
}

bool selects(const DatabaseSignal& signal, int64_t multiplexerValue) {
  // An empty list selects nothing.
  for (const auto& range : signal.multiplexerValues) {
    if (multiplexerValue >= range.first && multiplexerValue <= range.second) return true;
  }
  return false;
}

// Whether the signal is decoded: its multiplexer is and selects it, and no earlier sibling
// multiplexer is followed instead. `active` holds every signal before it in decode order.
bool isActive(const DatabaseSignal& signal, const bool* active, int64_t multiplexerValue) {
  // When there is no multiplexer the value passed in is not looked at. An inactive multiplexer
  // selects nothing, whatever its bits say.
  if (signal.multiplexer >= 0 &&
      !(active[signal.multiplexer] && selects(signal, multiplexerValue))) {
    return false;
  }
  for (int sibling : signal.earlierSiblings) {
    if (active[sibling]) return false;
  }
  return true;
}

// Lets a float signal pass through unscaled, with no arithmetic and so no rounding.
bool isIdentity(const DatabaseSignal& signal) {
  return signal.factor == 1 && signal.offset == 0;
}

// The frame's first 8 bytes as two words, for signals that lie within them.
struct FirstWord {
  uint64_t little;
  uint64_t big;

  // A frame shorter than 8 bytes is copied byte by byte into a zeroed word, since loading a full
  // word would read past its end; the missing bytes count as 0.
  FirstWord(const uint8_t* data, int dataLength) {
    uint64_t word = 0;
    if (dataLength >= 8) {
      word = load64(data);
    } else if (dataLength > 0) {
      std::memcpy(&word, data, size_t(dataLength));
    }
    little = word;
    big = __builtin_bswap64(word);
  }
  // Valid only for signals with inFirstWord, because wordShift has no other meaning.
  uint64_t raw(const DatabaseSignal& signal) const {
    uint64_t bits = ((signal.motorola ? big : little) >> signal.wordShift) & signal.lengthMask;
    return rawOfBits(signal, bits);
  }
};

// Longer frames, or signals beyond the first 8 bytes: a window read per signal.
struct PaddedFrame {
  PaddedBytes padded;

  PaddedFrame(const uint8_t* data, int dataLength) { padBytes(padded, data, dataLength); }
  uint64_t raw(const DatabaseSignal& signal) const {
    return rawOfBits(signal, windowBits(signal, padded.bytes));
  }
};

// For a signal with smallExactScaling.
inline double exactPhysical(const DatabaseSignal& signal, uint64_t raw) {
  // The flag promises that product and sum stay within 2^53, so neither the integers overflow nor
  // the conversion rounds.
  double units = double(int64_t(raw) * signal.factorUnits + signal.offsetUnits);
  // Integer scaling, common for flags and counters, spares the division.
  return signal.divisor == 1 ? units : units / signal.divisor;
}

inline double physicalValue(const DatabaseSignal& signal, uint64_t raw) {
  return signal.smallExactScaling ? exactPhysical(signal, raw) : physicalOfRaw(signal, raw);
}

// The kind of frame is a template parameter, so the loop does not have to choose it again for
// every signal.
template <typename Frame>
inline void decodeEverySignal(const DatabaseMessage& message, const Frame& frame, uint64_t* raws,
                              double* physicals) {
  const DatabaseSignal* signals = message.signals.data();
  size_t count = message.signals.size();
  for (size_t index = 0; index < count; ++index) {
    uint64_t raw = frame.raw(signals[index]);
    raws[index] = raw;
    physicals[index] = physicalValue(signals[index], raw);
  }
}

template <typename Frame>
void decodeSelectedSignals(const DatabaseMessage& message, const Frame& frame, uint64_t* raws,
                           double* physicals) {
  // Left unset at first: decodeOrder puts a signal's multiplexer and earlier siblings before it,
  // so each entry is written before it is read.
  bool active[kDatabaseMaxSignals];
  for (int index : message.decodeOrder) {
    const DatabaseSignal& signal = message.signals[index];
    int muxer = signal.multiplexer;
    active[index] = isActive(signal, active, muxer < 0 ? 0 : int64_t(raws[muxer]));
    // A signal that is not selected reports 0 for both values, which looks the same as a real 0;
    // activeSignals tells them apart.
    uint64_t raw = active[index] ? frame.raw(signal) : 0;
    raws[index] = raw;
    physicals[index] = active[index] ? physicalValue(signal, raw) : 0.0;
  }
}

// Every message but those of plainDecoding; out of line, so that their loop calls nothing.
__attribute__((noinline)) void decodeOtherMessage(const DatabaseMessage& message,
                                                  const uint8_t* data, int dataLength,
                                                  uint64_t* raws, double* physicals) {
  if (message.inFirstWord && message.multiplexed) {
    decodeSelectedSignals(message, FirstWord(data, dataLength), raws, physicals);
  } else if (message.inFirstWord) {
    decodeEverySignal(message, FirstWord(data, dataLength), raws, physicals);
  } else if (message.multiplexed) {
    decodeSelectedSignals(message, PaddedFrame(data, dataLength), raws, physicals);
  } else {
    decodeEverySignal(message, PaddedFrame(data, dataLength), raws, physicals);
  }
}
}  // namespace

uint64_t decodeRaw(const DatabaseSignal& signal, const uint8_t* data, int dataLength) {
  PaddedBytes padded;
  // The padded copy lets any signal be read, wherever it lies and however short the frame is.
  padBytes(padded, data, dataLength);
  return rawOfBits(signal, windowBits(signal, padded.bytes));
}

double physicalOfRaw(const DatabaseSignal& signal, uint64_t raw) {
  if (signal.isFloat) {
    double value = floatValue(signal, raw);
    if (isIdentity(signal)) return value;
    // A single's 24 bits times a factor of at most 29 bits is exact: one rounding, in the division.
    if (signal.exactScaling && signal.length == 32 && signal.factorUnits < (1 << 29) &&
        signal.factorUnits > -(1 << 29)) {
      return std::fma(value, double(signal.factorUnits), double(signal.offsetUnits)) /
             signal.divisor;
    }
    return std::fma(value, signal.factor, signal.offset);
  }
  // Exact when the scaled value is an integer of at most 53 bits over a power of ten: one
  // correctly rounded division gives the decimal result, as the database means it.
  bool fits = signal.isSigned || raw <= uint64_t(INT64_MAX);
  int64_t units;
  if (signal.exactScaling && fits &&
      !__builtin_mul_overflow(int64_t(raw), signal.factorUnits, &units) &&
      !__builtin_add_overflow(units, signal.offsetUnits, &units)) {
    // Without a division the conversion is the single rounding, so the 2^53 limit is not needed
    // here.
    if (signal.divisor == 1) return double(units);
    // Above 2^53 the conversion itself could round before the division does. With factor 0.1, raw
    // 3 gives 3 / 10 = 0.3, where 3 * 0.1 in doubles gives 0.30000000000000004.
    if (double(units) <= kExactIntegerLimit && double(units) >= -kExactIntegerLimit) {
      return double(units) / signal.divisor;
    }
  }
  double value = signal.isSigned ? double(int64_t(raw)) : double(raw);
  return std::fma(value, signal.factor, signal.offset);
}

void encodeRaw(const DatabaseSignal& signal, uint64_t raw, uint8_t* data, int dataLength) {
  int lastMsb0 = 8 * signal.firstByte + signal.windowBit;
  // Bit j of the raw value is written on its own, from the least significant up, and the frame's
  // other bits keep their values.
  for (int j = 0; j < signal.length; ++j) {
    int bit;
    if (signal.motorola) {
      // The least significant bit of a Motorola signal is its last one, so higher bits lie at
      // lower msb0 numbers. With start bit 7 and 16 bits, j = 0 gives msb0 15, which is bit 8, the
      // lowest of byte 1.
      int msb0 = lastMsb0 - j;
      bit = 8 * (msb0 / 8) + 7 - msb0 % 8;
    } else {
      bit = signal.startBit + j;
    }
    // Bits beyond the frame are dropped, and the rest of the signal is still written.
    if (bit / 8 >= dataLength) continue;
    uint8_t mask = uint8_t(1u << (bit % 8));
    if ((raw >> j) & 1) {
      data[bit / 8] |= mask;
    } else {
      data[bit / 8] &= uint8_t(~mask);
    }
  }
}

uint64_t rawOfPhysical(const DatabaseSignal& signal, double value) {
  if (signal.isFloat) {
    double scaled = isIdentity(signal) ? value : (value - signal.offset) / signal.factor;
    if (signal.length == 64) {
      uint64_t bits;
      std::memcpy(&bits, &scaled, sizeof bits);
      return bits;
    }
    float single = float(scaled);
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    return bits;
  }
  if (std::isnan(value)) return 0;  // no number: the raw value 0
  double lowest = signal.isSigned ? -std::ldexp(1.0, signal.length - 1) : 0.0;
  // For 64 unsigned bits this rounds up to 2^64. The comparison below therefore has to be a strict
  // one, which sends 2^64 to the highest raw value and not into a cast it does not fit.
  double highest = std::ldexp(1.0, signal.isSigned ? signal.length - 1 : signal.length) - 1;
  double nearest = std::round((value - signal.offset) / signal.factor);
  // Saturated: a value beyond the signal's range sends its end, never wrapped bits.
  if (signal.isSigned) {
    int64_t low = signal.length >= 64 ? INT64_MIN : -(int64_t{1} << (signal.length - 1));
    int64_t high = signal.length >= 64 ? INT64_MAX : (int64_t{1} << (signal.length - 1)) - 1;
    // With 8 signed bits, 200 at factor 1 becomes 127 and -200 becomes -128; infinities end at the
    // limits in the same way.
    int64_t raw = !(nearest > lowest) ? low : !(nearest < highest) ? high : int64_t(nearest);
    // The division may land one step off; the neighbour that decodes nearer wins.
    int64_t best = raw;
    // The error is measured with the function that decodes, so the choice fits what a receiver
    // using it will see. A tie keeps the first guess.
    double bestError = std::fabs(physicalOfRaw(signal, uint64_t(raw)) - value);
    // At either end of the range there is no neighbour; one step further would leave the signal's
    // width.
    if (raw > low) {
      double error = std::fabs(physicalOfRaw(signal, uint64_t(raw - 1)) - value);
      if (error < bestError) {
        best = raw - 1;
        bestError = error;
      }
    }
    if (raw < high && std::fabs(physicalOfRaw(signal, uint64_t(raw + 1)) - value) < bestError) {
      best = raw + 1;
    }
    return uint64_t(best);
  }
  // The same search in unsigned arithmetic, since 64-bit values may exceed INT64_MAX. With 8 bits
  // at factor 1, 300 becomes 255 and -5 becomes 0.
  uint64_t high = widthMask(signal.length);
  uint64_t raw = !(nearest > lowest) ? 0 : !(nearest < highest) ? high : uint64_t(nearest);
  uint64_t best = raw;
  double bestError = std::fabs(physicalOfRaw(signal, raw) - value);
  if (raw > 0) {
    double error = std::fabs(physicalOfRaw(signal, raw - 1) - value);
    if (error < bestError) {
      best = raw - 1;
      bestError = error;
    }
  }
  if (raw < high && std::fabs(physicalOfRaw(signal, raw + 1) - value) < bestError) best = raw + 1;
  return best;
}

void activeSignals(const DatabaseMessage& message, const uint8_t* data, int dataLength,
                   bool* active) {
  PaddedBytes padded;
  padBytes(padded, data, dataLength);
  // The multiplexer's value is read afresh from the frame, as there are no decoded raws here; the
  // order still matters for the entries in active.
  for (int index : message.decodeOrder) {
    const DatabaseSignal& signal = message.signals[index];
    int muxer = signal.multiplexer;
    int64_t muxerValue = muxer < 0
                             ? 0
                             : int64_t(rawOfBits(message.signals[muxer],
                                                 windowBits(message.signals[muxer], padded.bytes)));
    active[index] = isActive(signal, active, muxerValue);
  }
}

void decodeMessage(const DatabaseMessage& message, const uint8_t* data, int dataLength,
                   uint64_t* raws, double* physicals) {
  if (!message.plainDecoding) {
    decodeOtherMessage(message, data, dataLength, raws, physicals);
    return;
  }
  // plainDecoding promises that every signal lies in the first word and has smallExactScaling, so
  // the loop needs no test of place, selection or overflow.
  FirstWord frame(data, dataLength);
  const DatabaseSignal* signal = message.signals.data();
  const DatabaseSignal* end = signal + message.signals.size();
  // Two signals at a time: their two divisions are one instruction.
  typedef double Pair __attribute__((vector_size(16)));
  for (; end - signal >= 2; signal += 2, raws += 2, physicals += 2) {
    uint64_t first = frame.raw(signal[0]);
    uint64_t second = frame.raw(signal[1]);
    raws[0] = first;
    raws[1] = second;
    Pair units = {double(int64_t(first) * signal[0].factorUnits + signal[0].offsetUnits),
                  double(int64_t(second) * signal[1].factorUnits + signal[1].offsetUnits)};
    Pair divisors = {signal[0].divisor, signal[1].divisor};
    Pair values = units / divisors;
    physicals[0] = values[0];
    physicals[1] = values[1];
  }
  // With an odd number of signals one is left over and is decoded alone by the same formula.
  if (signal != end) {
    uint64_t raw = frame.raw(*signal);
    *raws = raw;
    *physicals = double(int64_t(raw) * signal->factorUnits + signal->offsetUnits) / signal->divisor;
  }
}

void encodeMessage(const DatabaseMessage& message, const double* physicals, const uint64_t* raws,
                   int count, uint8_t* data, int dataLength) {
  bool active[kDatabaseMaxSignals];
  int64_t values[kDatabaseMaxSignals];
  // The order makes sure that a multiplexer's bits are in the frame before a signal that depends
  // on it is considered.
  for (int index : message.decodeOrder) {
    const DatabaseSignal& signal = message.signals[index];
    int muxer = signal.multiplexer;
    active[index] = isActive(signal, active, muxer < 0 ? 0 : values[muxer]);
    if (!active[index]) continue;  // its bits may belong to the signal that is selected
    // Raw values take precedence over physical ones. Signals from count on, or all of them when
    // both arrays are null, keep the bits already in data.
    if (index < count && (physicals != nullptr || raws != nullptr)) {
      uint64_t raw = raws != nullptr ? raws[index] : rawOfPhysical(signal, physicals[index]);
      encodeRaw(signal, raw, data, dataLength);
    }
    // Reading back from the frame gives the value a receiver will see: cut to the signal's width,
    // or the one already there when none was supplied.
    if (signal.isMultiplexer) values[index] = int64_t(decodeRaw(signal, data, dataLength));
  }
}
