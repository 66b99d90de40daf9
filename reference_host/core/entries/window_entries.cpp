// The entries on the host's windows: the output window, commands and panels.
#include "core/entries/entry_call.h"
#include "core/entries/host_entries.h"
#include "core/entries/trace_text.h"
#include "text/text.h"
#include "vexlo/other_services.h"
#include "vexlo/value_access.h"

namespace host_entries {

// The text is converted in the body but kept outside both lambdas, so that the describing one can
// quote it; until the body has run it quotes an empty string. The two numbers are described and
// otherwise not used.
int32_t VEXLO_CALL hostPrint(HostContext context, const VexloWChar* text, int32_t zero1,
                             int32_t zero2) {
  std::string utf8;
  return runEntry(
      context, "hostPrint",
      [&](HostCore&) { return quoted(utf8) + format(", %d, %d", zero1, zero2); },
      [&](HostCore& core, std::string&) {
        utf8 = utf16ToUtf8(text);
        core.outputs.windowText(utf8);
        return 1;
      });
}

// Knows three commands, compared with case: "version", "time" and whatever starts with "echo ".
// Any other text gives result 0 and an empty answer.
int32_t VEXLO_CALL hostCommand(HostContext context, const VexloWChar* command, VexloWChar* response,
                               int32_t capacity) {
  std::string text;
  return runEntry(
      context, "hostCommand",
      [&](HostCore&) { return quoted(text) + format(", capacity %d", capacity); },
      [&](HostCore& core, std::string& outcome) -> int32_t {
        text = utf16ToUtf8(command);
        std::string answer;
        int32_t result = 1;
        if (text == "version") {
          answer = "vexlo_host 1";
        } else if (text == "time") {
          // Seconds since initialisation: 2500000 microseconds after the start read "2.500".
          answer = format("%.3f", double(core.clock.nowMicros() - core.startMicros) / 1e6);
        } else if (text.compare(0, 5, "echo ") == 0) {
          // "echo hi" answers "hi", and "echo " an empty text with result 1; "echo" without the
          // space is unknown.
          answer = text.substr(5);
        } else {
          result = 0;
        }
        // Reached for an unknown command too, so that its empty answer is also passed to the
        // response buffer.
        writeWide(utf8ToUtf16(answer), response, capacity);
        outcome = quoted(answer);
        return result;
      });
}

int32_t VEXLO_CALL hostWindowPanel(HostContext context, const VexloWChar* windowName,
                                   const VexloWChar* panelName) {
  std::u16string window;
  std::u16string panel;
  return runEntry(
      context, "hostWindowPanel",
      [&](HostCore&) { return quoted(utf16ToUtf8(window)) + ", " + quoted(utf16ToUtf8(panel)); },
      [&](HostCore& core, std::string&) {
        // Both names are copied before the store, so the description quotes the same texts that
        // are stored.
        window = wideText(windowName);
        panel = wideText(panelName);
        storeWindowPanel(core.values, window, panel);
        return 1;
      });
}

int32_t VEXLO_CALL hostPanelControl(HostContext context, const VexloWChar* panelName,
                                    const VexloWChar* controlTag, int32_t valueKind,
                                    const void* value) {
  std::u16string panel;
  std::u16string tag;
  return runEntry(
      context, "hostPanelControl",
      [&](HostCore&) {
        return quoted(utf16ToUtf8(panel)) + ", " + quoted(utf16ToUtf8(tag)) +
               format(", kind %d, %s", valueKind, value ? "value" : "no value");
      },
      [&](HostCore& core, std::string& outcome) -> int32_t {
        // Copied before the kind is checked, so that a refused call can still be described by its
        // panel and tag.
        panel = wideText(panelName);
        tag = wideText(controlTag);
        // Only texts are known; the pointer of any other kind is not read.
        if (valueKind != VEXLO_PANEL_VALUE_TEXT || value == nullptr) return 0;
        // The kind test above is what makes this cast valid.
        std::u16string text =
            wideText(static_cast<const VexloWChar*>(value), VEXLO_TEXT_AREA_UNITS);
        storePanelControl(core.values, panel, tag, text);
        outcome = quoted(utf16ToUtf8(text));
        return 1;
      });
}

}  // namespace host_entries
