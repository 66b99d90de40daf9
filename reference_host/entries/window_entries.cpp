// The entries on the host's windows: the output window, commands and panels.
#include <chrono>

#include "console/console.h"
#include "entries/entry_call.h"
#include "entries/host_entries.h"
#include "entries/trace_text.h"
#include "text.h"
#include "vexlo/other_services.h"
#include "vexlo/value_access.h"

int32_t VEXLO_CALL hostPrint(HostContext context, const VexloWChar* text, int32_t zero1,
                             int32_t zero2) {
  // Declared outside runEntry because the body fills it and the arguments function reads it
  // afterwards for the trace line.
  std::string utf8;
  return runEntry(
      context, "hostPrint", [&] { return quoted(utf8) + format(", %d, %d", zero1, zero2); },
      [&](std::string&) {
        utf8 = utf16ToUtf8(text);
        consoleWindowText(utf8);
        return 1;
      });
}

// Knows `version`, `time` and `echo ` followed by text. Anything else returns 0, with the empty
// answer still handed to writeWide.
int32_t VEXLO_CALL hostCommand(HostContext context, const VexloWChar* command, VexloWChar* response,
                               int32_t capacity) {
  std::string text;
  return runEntry(
      context, "hostCommand", [&] { return quoted(text) + format(", capacity %d", capacity); },
      [&](std::string& outcome) -> int32_t {
        text = utf16ToUtf8(command);
        std::string answer;
        int32_t result = 1;
        if (text == "version") {
          answer = "vexlo_host 1";
        } else if (text == "time") {
          auto elapsed = std::chrono::steady_clock::now() - hostState().start;
          // Seconds since the host started, with three decimals: 1.5 seconds give "1.500".
          answer = format("%.3f", std::chrono::duration<double>(elapsed).count());
        } else if (text.compare(0, 5, "echo ") == 0) {
          // Drops the five characters of "echo ", so "echo abc" answers "abc". A bare "echo" lacks
          // the space and counts as unknown.
          answer = text.substr(5);
        } else {
          result = 0;
        }
        writeWide(utf8ToUtf16(answer), response, capacity);
        outcome = quoted(answer);
        return result;
      });
}

int32_t VEXLO_CALL hostWindowPanel(HostContext context, const VexloWChar* windowName,
                                   const VexloWChar* panelName) {
  // The body copies both names into these strings, and the trace line is built from the copies.
  std::u16string window;
  std::u16string panel;
  return runEntry(
      context, "hostWindowPanel",
      [&] { return quoted(utf16ToUtf8(window)) + ", " + quoted(utf16ToUtf8(panel)); },
      [&](std::string&) {
        window = wideText(windowName);
        panel = wideText(panelName);
        storeWindowPanel(hostState().values, window, panel);
        return 1;
      });
}

// Both names are converted before the kind is checked, so a refused call is still traced with its
// panel and control.
int32_t VEXLO_CALL hostPanelControl(HostContext context, const VexloWChar* panelName,
                                    const VexloWChar* controlTag, int32_t valueKind,
                                    const void* value) {
  std::u16string panel;
  std::u16string tag;
  return runEntry(
      context, "hostPanelControl",
      [&] {
        return quoted(utf16ToUtf8(panel)) + ", " + quoted(utf16ToUtf8(tag)) +
               format(", kind %d, %p", valueKind, value);
      },
      [&](std::string& outcome) -> int32_t {
        panel = wideText(panelName);
        tag = wideText(controlTag);
        // Only texts are known; the pointer of any other kind is not read.
        if (valueKind != VEXLO_PANEL_VALUE_TEXT || value == nullptr) return 0;
        // The call carries no length for the text, so a fixed number of units limits the read.
        std::u16string text =
            wideText(static_cast<const VexloWChar*>(value), VEXLO_TEXT_AREA_UNITS);
        storePanelControl(hostState().values, panel, tag, text);
        // Set only on success; a refused value leaves just the pointer from the arguments in the
        // trace.
        outcome = quoted(utf16ToUtf8(text));
        return 1;
      });
}
