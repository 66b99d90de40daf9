/*
 * Formats text and shows it in the host's output window. Narrow text is formatted as bytes and
 * then widened by outputAnsiText, wide text is formatted directly, and both end in printToHost.
 * The printing functions return the number of UTF-16 units produced, a newline included, even when
 * there is no host service to show them. System errors are reported through the same wide path.
 */
#include "vexlo/output.h"

#include <cstdarg>
#include <cstdlib>

#include "host/host_services.h"
#include "host/message_texts.h"
#include "platform/platform.h"

using vexlo::hostContext;
using vexlo::hostServices;

namespace {

constexpr int kBufferUnits = VEXLO_FORMAT_BUFFER_UNITS;

void printToHost(const VexloWChar* text) {
  // Nothing can be shown before the host has lent its print service.
  if (hostServices.hostPrint != nullptr) hostServices.hostPrint(hostContext, text, 0, 0);
}

int formatWideAndPrint(bool appendNewline, const VexloWChar* format, va_list arguments) {
  VexloWChar buffer[kBufferUnits];
  // The line variant formats one unit shorter so that its newline always fits.
  int count = platformFormatWide(buffer, appendNewline ? kBufferUnits - 1 : kBufferUnits, format,
                                 arguments);
  // The count serves as an index, so it must be the number of units stored: at most kBufferUnits -
  // 2 here, which leaves the last two units for the newline and the terminator.
  if (appendNewline) {
    buffer[count++] = u'\n';
    buffer[count] = 0;
  }
  printToHost(buffer);
  return count;
}

int formatAnsiAndPrint(bool appendNewline, const char* format, va_list arguments) {
  char buffer[kBufferUnits];
  int count =
      platformFormat(buffer, appendNewline ? kBufferUnits - 1 : kBufferUnits, format, arguments);
  if (appendNewline) {
    buffer[count++] = '\n';
    buffer[count] = 0;
  }
  return outputAnsiText(buffer, count);
}

}  // namespace

int outputAnsiText(const char* text, int length) {
  // The first call has no target and only measures; the block then gets one unit more for the
  // terminator.
  int units = platformAnsiToWide(text, length, nullptr, 0);
  VexloWChar* converted = static_cast<VexloWChar*>(std::malloc((units + 1) * sizeof(VexloWChar)));
  if (converted == nullptr) {
    // Without memory the text is still shown, cut to a buffer of the usual size.
    VexloWChar fallback[kBufferUnits];
    units = platformAnsiToWide(text, length, fallback, kBufferUnits - 1);
    fallback[units] = 0;
    printToHost(fallback);
    return units;
  }
  platformAnsiToWide(text, length, converted, units);
  converted[units] = 0;
  printToHost(converted);
  std::free(converted);
  return units;
}

int outputPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // Formatting uses up the argument list, so a second pass over it would need its own va_copy.
  int count = formatAnsiAndPrint(false, format, arguments);
  va_end(arguments);
  return count;
}

int outputPrintfLine(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int count = formatAnsiAndPrint(true, format, arguments);
  va_end(arguments);
  return count;
}

int outputPrintfW(const VexloWChar* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int count = formatWideAndPrint(false, format, arguments);
  va_end(arguments);
  return count;
}

int outputPrintfLineW(const VexloWChar* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int count = formatWideAndPrint(true, format, arguments);
  va_end(arguments);
  return count;
}

void reportLastError(const VexloWChar* operationName) {
  // Read first: any later call may change it.
  uint32_t code = platformLastError();
  VexloWChar text[kBufferUnits];
  const VexloWChar* shown = text;
  if (platformErrorText(code, text, kBufferUnits) == 0) shown = VEXLO_TEXT_NO_SYSTEM_TEXT;
  // The message texts print the code with %d, so a code above 2147483647 shows as negative:
  // 0x80004005 appears as -2147467259.
  const int printedCode = static_cast<int>(code);
  if (operationName != nullptr) {
    outputPrintfW(VEXLO_TEXT_FAILED_WITH_ERROR, operationName, printedCode, shown);
  } else {
    outputPrintfW(VEXLO_TEXT_ERROR, printedCode, shown);
  }
}
