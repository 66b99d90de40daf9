// The pieces of the text formats' lines: blank-separated fields, numbers in a base, decimal times,
// and dates of the wall clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Field {
  const char* text = nullptr;
  size_t length = 0;
  bool is(const char* word) const;            // exactly this text
  bool isNoCase(const char* word) const;      // this text in either case
  bool startsNoCase(const char* word) const;  // begins with it, in either case
  std::string str() const { return std::string(text, length); }
};

// The blank-separated fields of a line, at most `capacity` of them kept; returns how many there
// are in all.
int splitFields(const char* line, size_t length, Field* fields, int capacity);

// An unsigned number in base 10 or 16 of at most `maxValue`; nothing else in the field.
bool parseNumber(const Field& field, int base, uint64_t maxValue, uint64_t& value);

// A decimal time such as "12.345678" in units of `unitMicros` microseconds (1000000 for seconds,
// 1000 for milliseconds), rounded to the microsecond; a leading '-' is refused.
bool parseDecimalTime(const Field& field, int64_t unitMicros, int64_t& micros);

// Local time to microseconds since 1970, as mktime reads it; false for a date that is no date.
bool localEpochMicros(int year, int month, int day, int hour, int minute, int second, int micros,
                      int64_t& epochMicros);

// Microseconds on the local clock since its 1970-01-01 00:00 (a count that dates such as TRC's
// start time give) to microseconds since 1970.
bool localClockEpochMicros(int64_t localMicros, int64_t& epochMicros);

// Broken down back into local time; false when the time cannot be shown.
struct LocalTime {
  int year, month, day, hour, minute, second, micros, weekday;  // weekday 0 = Sunday
};
bool localTimeOf(int64_t epochMicros, LocalTime& time);

extern const char* const kMonthNames[12];   // "Jan" ...
extern const char* const kWeekdayNames[7];  // "Sun" ...
