/*
 * Cuts a text line into fields that point into it without copying, reads numbers and decimal times
 * from them, and converts between microseconds since 1970 and local dates. The conversions share
 * two helpers: a division that rounds down, so that instants before 1970 work, and a calendar
 * breakdown that knows no zone. Only mktime brings in the zone, so its setting decides each local
 * result. No function keeps state between calls.
 */
#include "logs/log_text.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Rounds toward minus infinity where C++ division rounds toward zero: -1 by 86400 gives -1, not 0.
// The remainder that callers derive from it is therefore never negative. The divisor must be
// positive.
int64_t floorDivide(int64_t value, int64_t divisor) {
  return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

struct CivilTime {
  int year, month, day, hour, minute, second, weekday;
};

// The calendar date and time of day of seconds since 1970 on the universal clock.
CivilTime civilOf(int64_t seconds) {
  int64_t days = floorDivide(seconds, 86400);
  int64_t inDay = seconds - days * 86400;
  CivilTime civil{};
  civil.hour = static_cast<int>(inDay / 3600);
  civil.minute = static_cast<int>(inDay / 60 % 60);
  civil.second = static_cast<int>(inDay % 60);
  // Adding 4 makes day 0 a Thursday (4); the rounded-down division keeps days before 1970 in 0 to
  // 6, so day -1 gives 3, Wednesday.
  civil.weekday = static_cast<int>(days + 4 - 7 * floorDivide(days + 4, 7));  // 1970-01-01: Thu
  // Days to a proleptic Gregorian date, counting eras of 400 years from 0000-03-01.
  int64_t z = days + 719468;
  int64_t era = floorDivide(z, 146097);
  int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days before dividing by 365. For 1970-01-01, dayOfEra is 135080 in era 4,
  // which gives year 369 of the era and dayOfYear 306.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Years start in March here, so a leap day falls at the year's end and the month lengths follow
  // one formula. Day 306 gives shifted month 10, which becomes January 1.
  int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  civil.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  civil.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // January and February belong to the March-based year before, hence the 1 added: 369 + 1600 + 1
  // = 1970.
  civil.year = static_cast<int>(yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0));
  return civil;
}

int digitValue(char c, int base) {
  int value = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
  // The 99 for other characters is above both bases in use; 'a' in base 10 has the value 10 and is
  // refused too.
  return value < base ? value : -1;
}
}  // namespace

bool Field::is(const char* word) const {
  return std::strlen(word) == length && std::memcmp(text, word, length) == 0;
}

bool Field::isNoCase(const char* word) const {
  return std::strlen(word) == length && startsNoCase(word);
}

bool Field::startsNoCase(const char* word) const {
  size_t n = std::strlen(word);
  if (n > length) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

int splitFields(const char* line, size_t length, Field* fields, int capacity) {
  int count = 0;
  size_t at = 0;
  while (at < length) {
    while (at < length && isBlank(line[at])) ++at;
    if (at == length) break;
    size_t begin = at;
    while (at < length && !isBlank(line[at])) ++at;
    // Fields past the capacity are counted but not stored, so a caller must clamp the returned
    // count before it indexes the array.
    if (count < capacity) fields[count] = Field{line + begin, at - begin};
    ++count;
  }
  return count;
}

bool parseNumber(const Field& field, int base, uint64_t maxValue, uint64_t& value) {
  if (field.length == 0) return false;
  value = 0;
  for (size_t i = 0; i < field.length; ++i) {
    int digit = digitValue(field.text[i], base);
    if (digit < 0) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    // Checked after each digit, so the value cannot wrap while maxValue times the base, plus a
    // digit, fits 64 bits. On failure `value` holds a partial number.
    if (value > maxValue) return false;
  }
  return true;
}

bool parseDecimalTime(const Field& field, int64_t unitMicros, int64_t& micros) {
  // Whole units are kept below 2^53 microseconds, far beyond any capture.
  const int64_t kMaxWhole = (int64_t(1) << 53) / unitMicros;
  const char* at = field.text;
  const char* end = field.text + field.length;
  int64_t whole = 0;
  int wholeDigits = 0;
  for (; at < end && *at != '.'; ++at, ++wholeDigits) {
    if (*at < '0' || *at > '9') return false;
    whole = whole * 10 + (*at - '0');
    // Stops before the product with unitMicros could overflow; with seconds as the unit the limit
    // is 9007199254.
    if (whole > kMaxWhole) return false;
  }
  // A digit is needed before the dot, and one after it if there is a dot: "5" is read, ".5" and
  // "5." are refused.
  if (wholeDigits == 0) return false;
  // The fraction's first 15 digits, as a numerator over a power of ten.
  uint64_t numerator = 0;
  long double denominator = 1;
  if (at < end) {
    ++at;  // the dot
    if (at == end) return false;
    for (int digits = 0; at < end; ++at, ++digits) {
      if (*at < '0' || *at > '9') return false;
      // Later digits are still checked but no longer counted, which keeps the numerator within 64
      // bits.
      if (digits < 15) {
        numerator = numerator * 10 + static_cast<uint64_t>(*at - '0');
        denominator *= 10;
      }
    }
  }
  // The fraction is scaled apart from the whole units, so only it is rounded: "12.3456" with a
  // unit of 1000 gives 12000 + 346 = 12346.
  micros = whole * unitMicros +
           std::llround(static_cast<long double>(numerator) * unitMicros / denominator);
  return true;
}

bool localEpochMicros(int year, int month, int day, int hour, int minute, int second, int micros,
                      int64_t& epochMicros) {
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 || micros < 0 ||
      micros > 999999) {
    return false;
  }
  std::tm broken{};
  broken.tm_year = year - 1900;
  broken.tm_mon = month - 1;
  broken.tm_mday = day;
  broken.tm_hour = hour;
  broken.tm_min = minute;
  broken.tm_sec = second;
  // A negative value lets mktime find out whether summer time applies on that date.
  broken.tm_isdst = -1;
  std::time_t seconds = std::mktime(&broken);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  epochMicros = static_cast<int64_t>(seconds) * 1000000 + micros;
  return true;
}

// Goes through calendar fields rather than subtracting a fixed offset, so the zone's rule for that
// very date applies. Local dates before 1970 are refused by localEpochMicros.
bool localClockEpochMicros(int64_t localMicros, int64_t& epochMicros) {
  int64_t seconds = floorDivide(localMicros, 1000000);
  CivilTime local = civilOf(seconds);
  return localEpochMicros(local.year, local.month, local.day, local.hour, local.minute,
                          local.second, static_cast<int>(localMicros - seconds * 1000000),
                          epochMicros);
}

bool localTimeOf(int64_t epochMicros, LocalTime& time) {
  // mktime is the one standard conversion between local and universal time that is safe on any
  // thread; the local time of an instant is found from the offset it gives near that instant.
  int64_t seconds = floorDivide(epochMicros, 1000000);
  CivilTime universal = civilOf(seconds);
  std::tm broken{};
  broken.tm_year = universal.year - 1900;
  broken.tm_mon = universal.month - 1;
  broken.tm_mday = universal.day;
  broken.tm_hour = universal.hour;
  broken.tm_min = universal.minute;
  broken.tm_sec = universal.second;
  broken.tm_isdst = -1;
  std::time_t asLocal = std::mktime(&broken);
  if (asLocal == static_cast<std::time_t>(-1)) return false;
  // The universal fields were read as if local, so the result is off by the zone's offset. One
  // hour east, 36000 comes back as 32400; the difference of 3600 is added and 10:00 becomes 11:00.
  CivilTime local = civilOf(seconds + (seconds - static_cast<int64_t>(asLocal)));
  time.year = local.year;
  time.month = local.month;
  time.day = local.day;
  time.hour = local.hour;
  time.minute = local.minute;
  time.second = local.second;
  time.weekday = local.weekday;
  time.micros = static_cast<int>(epochMicros - seconds * 1000000);
  return true;
}
