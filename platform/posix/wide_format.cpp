// printf over UTF-16 formats. The C library's wide printf works on 32-bit wchar_t here, so each
// conversion is formatted on its own: numbers by snprintf, strings and characters directly.
// As with the Windows build, %ls and %lc take UTF-16, %s and %c take narrow (UTF-8) text.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "platform/platform.h"

namespace {

// Bounded output shared by all the put functions. The count never passes the limit, and cut
// records that a unit was dropped, which ends the loops here and in platformFormatWide.
struct WideSink {
  VexloWChar* out;
  int limit;  // units before the terminator
  int count;
  bool cut;
};

void putUnit(WideSink& sink, uint16_t unit) {
  if (sink.count < sink.limit) {
    sink.out[sink.count++] = static_cast<VexloWChar>(unit);
  } else {
    sink.cut = true;
  }
}

void putUnits(WideSink& sink, const VexloWChar* text, int length) {
  for (int i = 0; i < length && !sink.cut; ++i) putUnit(sink, static_cast<uint16_t>(text[i]));
}

// Stopping at the cut matters for speed too: a width of 900000000 ends as soon as the output is
// full.
void putPadding(WideSink& sink, int length, uint16_t unit) {
  for (int i = 0; i < length && !sink.cut; ++i) putUnit(sink, unit);
}

// Converts up to `maxUnits` units of narrow text, never a character in part.
void putNarrow(WideSink& sink, const char* text, int length, int maxUnits) {
  const int room = sink.limit - sink.count;
  const int wanted = platformAnsiToWide(text, length, nullptr, 0);
  const int allowed = maxUnits < wanted ? maxUnits : wanted;
  const int written =
      platformAnsiToWide(text, length, sink.out + sink.count, allowed < room ? allowed : room);
  sink.count += written;
  if (written < allowed) sink.cut = true;
}

// Must start zeroed: flags and length are read as C strings and get their terminators only from
// that.
struct Conversion {
  char flags[8];
  int flagCount;
  bool leftAlign;
  int width;      // 0 when absent
  int precision;  // -1 when absent
  char length[3];
  char letter;
};

// The narrow printf directive equivalent to `conversion`, with '*' already resolved.
void narrowDirective(const Conversion& conversion, char* out, size_t capacity) {
  char flags[sizeof conversion.flags + 1] = {};
  int used = 0;
  for (int i = 0; i < conversion.flagCount; ++i) flags[used++] = conversion.flags[i];
  if (conversion.leftAlign) flags[used++] = '-';
  char width[16] = {};
  // A width of 0 is left out, since a written 0 would be read as a flag. Precision 0 is written,
  // because it differs from an absent one.
  if (conversion.width > 0) std::snprintf(width, sizeof width, "%d", conversion.width);
  char precision[16] = {};
  if (conversion.precision >= 0)
    std::snprintf(precision, sizeof precision, ".%d", conversion.precision);
  std::snprintf(out, capacity, "%%%s%s%s%s%c", flags, width, precision, conversion.length,
                conversion.letter);
}

// T must be the type that the length letters and the conversion letter name, because snprintf
// reads the value back through its own variable arguments.
template <typename T>
void putNumber(WideSink& sink, const Conversion& conversion, T value) {
  // The longest directive fits: a percent sign, 5 flags, 10 digits of width, 11 characters of
  // precision, 2 length letters and the conversion letter make 30.
  char directive[48];
  narrowDirective(conversion, directive, sizeof directive);
  char chunk[512];
  const int length = std::snprintf(chunk, sizeof chunk, directive, value);
  if (length < 0) return;
  // snprintf returns the full length even when it cuts, so a length of 512 or more means that
  // chunk holds only the first 511 characters.
  if (length < static_cast<int>(sizeof chunk)) {
    putNarrow(sink, chunk, length, length);
    return;
  }
  if (sink.limit - sink.count < static_cast<int>(sizeof chunk)) {
    // Numbers are ASCII: the cut text is a prefix of the units, and longer than the room left.
    putNarrow(sink, chunk, sizeof chunk - 1, length);
    return;
  }
  // A very wide field into a very large output: the one case that needs more room.
  char* whole = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  // Without memory the first 511 characters still appear.
  if (whole == nullptr) {
    putNarrow(sink, chunk, sizeof chunk - 1, length);
    return;
  }
  std::snprintf(whole, static_cast<size_t>(length) + 1, directive, value);
  putNarrow(sink, whole, length, length);
  std::free(whole);
}

// Called before and after the content with opposite padBefore, so only one of the two calls
// writes. Width 5 with 3 units gives two spaces, in front unless left-aligned. Widths count UTF-16
// units, and the padding is spaces even with the 0 flag.
void putPadded(WideSink& sink, const Conversion& conversion, int units, bool padBefore) {
  const int padding = conversion.width > units ? conversion.width - units : 0;
  if (padBefore == !conversion.leftAlign) putPadding(sink, padding, u' ');
}

void putWideString(WideSink& sink, const Conversion& conversion, const VexloWChar* text) {
  static const VexloWChar kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (text == nullptr) text = kNull;
  // With a precision the text needs no terminator within that many units; without one it does.
  const int units = conversion.precision >= 0
                        ? platformWideLengthBounded(text, conversion.precision)
                        : platformWideLength(text);
  putPadded(sink, conversion, units, true);
  putUnits(sink, text, units);
  putPadded(sink, conversion, units, false);
}

void putNarrowString(WideSink& sink, const Conversion& conversion, const char* text) {
  if (text == nullptr) text = "(null)";
  // Measured after conversion, so width and precision count UTF-16 units and not bytes: a two-byte
  // letter such as U+00E9 counts as 1.
  int units = platformAnsiToWide(text, -1, nullptr, 0);
  if (conversion.precision >= 0 && conversion.precision < units) units = conversion.precision;
  putPadded(sink, conversion, units, true);
  putNarrow(sink, text, -1, units);
  putPadded(sink, conversion, units, false);
}

void putCharacter(WideSink& sink, const Conversion& conversion, uint16_t unit) {
  putPadded(sink, conversion, 1, true);
  putUnit(sink, unit);
  putPadded(sink, conversion, 1, false);
}

bool isLength(char16_t unit) {
  return unit == u'h' || unit == u'l' || unit == u'j' || unit == u'z' || unit == u't' ||
         unit == u'L';
}

// Leaves the cursor on the first non-digit. No digits give 0, which is why "%.f" means precision
// 0. The result stays at or below 999999999, so it cannot overflow; further digits are skipped.
int readNumber(const VexloWChar*& cursor) {
  int value = 0;
  for (; *cursor >= u'0' && *cursor <= u'9'; ++cursor) {
    // Absurd widths are capped; the output is bounded anyway.
    if (value < 100000000) value = value * 10 + (*cursor - u'0');
  }
  return value;
}

// Reads the directive after '%' and formats it. Returns false for a directive it does not know.
bool formatDirective(WideSink& sink, const VexloWChar*& cursor, va_list* arguments) {
  Conversion conversion = {};
  conversion.precision = -1;
  // Flags come in any order. Minus is kept apart because a negative '*' width can set it as well;
  // of the others, those after the fourth are read but dropped.
  for (;; ++cursor) {
    const char16_t unit = static_cast<char16_t>(*cursor);
    if (unit == u'-') {
      conversion.leftAlign = true;
    } else if (unit == u'+' || unit == u' ' || unit == u'#' || unit == u'0') {
      if (conversion.flagCount < 4)
        conversion.flags[conversion.flagCount++] = static_cast<char>(unit);
    } else {
      break;
    }
  }
  if (*cursor == u'*') {
    ++cursor;
    const int width = va_arg(*arguments, int);
    if (width < 0) conversion.leftAlign = true;
    // A width argument of -8 means 8, left-aligned. INT_MIN has no positive counterpart in int, so
    // negating it would overflow; it counts as no width.
    conversion.width = width < 0 ? (width == INT_MIN ? 0 : -width) : width;
  } else {
    conversion.width = readNumber(cursor);
  }
  if (*cursor == u'.') {
    ++cursor;
    if (*cursor == u'*') {
      ++cursor;
      const int precision = va_arg(*arguments, int);
      // By the C rule a negative precision argument counts as absent.
      conversion.precision = precision < 0 ? -1 : precision;
    } else {
      conversion.precision = readNumber(cursor);
    }
  }
  // Two letters at most, which leaves the last element of length as terminator. A third one is
  // taken as the conversion letter and ends up unknown.
  for (int used = 0; used < 2 && isLength(static_cast<char16_t>(*cursor)); ++used, ++cursor) {
    conversion.length[used] = static_cast<char>(*cursor);
  }
  const char16_t letter = static_cast<char16_t>(*cursor);
  // The format ended inside the directive. The cursor stays on the terminator, so the caller's
  // loop ends after showing the fragment.
  if (letter == 0) return false;
  ++cursor;
  conversion.letter = static_cast<char>(letter);
  const char* length = conversion.length;
  const char lengthFirst = length[0];
  const bool lengthDouble = length[1] != 0;
  using SignedSize = std::make_signed_t<size_t>;
  using UnsignedDifference = std::make_unsigned_t<ptrdiff_t>;
  // Each case has to read exactly the type that was passed; a wrong size would shift the arguments
  // of later directives.
  switch (letter) {
    case u'd':
    case u'i':
      if (lengthFirst == 'l' && lengthDouble) {
        putNumber(sink, conversion, va_arg(*arguments, long long));
      } else if (lengthFirst == 'l') {
        putNumber(sink, conversion, va_arg(*arguments, long));
      } else if (lengthFirst == 'j') {
        putNumber(sink, conversion, va_arg(*arguments, intmax_t));
      } else if (lengthFirst == 'z') {
        putNumber(sink, conversion, va_arg(*arguments, SignedSize));
      } else if (lengthFirst == 't') {
        putNumber(sink, conversion, va_arg(*arguments, ptrdiff_t));
      } else {
        // Arguments for h and hh arrive promoted to int. The letters stay in the directive, so
        // snprintf narrows the value: 300 with %hhd prints 44.
        putNumber(sink, conversion, va_arg(*arguments, int));
      }
      return true;
    case u'u':
    case u'o':
    case u'x':
    case u'X':
      if (lengthFirst == 'l' && lengthDouble) {
        putNumber(sink, conversion, va_arg(*arguments, unsigned long long));
      } else if (lengthFirst == 'l') {
        putNumber(sink, conversion, va_arg(*arguments, unsigned long));
      } else if (lengthFirst == 'j') {
        putNumber(sink, conversion, va_arg(*arguments, uintmax_t));
      } else if (lengthFirst == 'z') {
        putNumber(sink, conversion, va_arg(*arguments, size_t));
      } else if (lengthFirst == 't') {
        putNumber(sink, conversion, va_arg(*arguments, UnsignedDifference));
      } else {
        putNumber(sink, conversion, va_arg(*arguments, unsigned int));
      }
      return true;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
      if (lengthFirst == 'L') {
        putNumber(sink, conversion, va_arg(*arguments, long double));
      } else {
        conversion.length[0] = 0;  // %lf means %f
        putNumber(sink, conversion, va_arg(*arguments, double));
      }
      return true;
    case u'p':
      conversion.length[0] = 0;
      putNumber(sink, conversion, va_arg(*arguments, void*));
      return true;
    // The argument is still consumed, so that later directives read their own.
    case u'n':
      // Writing through the argument is refused, as by the Windows runtime.
      (void)va_arg(*arguments, void*);
      return true;
    case u'c': {
      const int value = va_arg(*arguments, int);
      if (lengthFirst == 'l') {
        putCharacter(sink, conversion, static_cast<uint16_t>(value));
      } else {
        // A narrow byte from 0x80 up is only a piece of a UTF-8 character and has no unit of its
        // own.
        const auto byte = static_cast<unsigned char>(value);
        putCharacter(sink, conversion, byte < 0x80 ? byte : 0xFFFD);
      }
      return true;
    }
    case u's':
      if (lengthFirst == 'l') {
        putWideString(sink, conversion, va_arg(*arguments, const VexloWChar*));
      } else {
        putNarrowString(sink, conversion, va_arg(*arguments, const char*));
      }
      return true;
    case u'%':
      putUnit(sink, u'%');
      return true;
    // Nothing has been written yet, and the cursor is past the letter, so the caller can show the
    // whole directive. Arguments taken for '*' stay consumed.
    default:
      return false;
  }
}

}  // namespace

// Capacity includes the terminator, which is written even after a cut; the result excludes it.
int platformFormatWide(VexloWChar* out, int capacity, const VexloWChar* format, va_list arguments) {
  if (out == nullptr || capacity <= 0) return 0;
  WideSink sink = {out, capacity - 1, 0, false};
  // Where va_list is an array type, the parameter has decayed to a pointer and its address has the
  // wrong type for formatDirective. A local copy avoids that.
  va_list remaining;
  va_copy(remaining, arguments);
  for (const VexloWChar* cursor = format; *cursor != 0 && !sink.cut;) {
    if (*cursor != u'%') {
      putUnit(sink, static_cast<uint16_t>(*cursor++));
      continue;
    }
    const VexloWChar* directive = cursor++;
    // An unknown directive is shown as written.
    if (!formatDirective(sink, cursor, &remaining))
      putUnits(sink, directive, static_cast<int>(cursor - directive));
  }
  va_end(remaining);
  // A cut never leaves half of a surrogate pair.
  const uint16_t last = sink.count > 0 ? static_cast<uint16_t>(out[sink.count - 1]) : 0;
  // With capacity 3, 'a' D83D DE00 stores 'a' D83D and is cut; the count drops to 1. Without a
  // cut, a lone high surrogate from the input stays.
  if (sink.cut && last >= 0xD800 && last <= 0xDBFF) --sink.count;
  out[sink.count] = 0;
  return sink.count;
}
