/*
 * Compares the module's view of its message records with the project's database messages and
 * writes notes where they disagree; it changes neither side. checkBoundRecords walks the catalogue
 * after binding and can compare widths, capacity, identifiers and signal names, while
 * checkLoadedRecord has just the two counts that a load passes in. Both set recordChecked, and a
 * load of a message that already has it returns at once, so the binding check has to come before
 * the loads for its fuller comparison to stand in for theirs.
 */
#include "core/record_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/entries/trace_text.h"
#include "text/text.h"
#include "vexlo/host_table.h"
#include "vexlo/records.h"

namespace {

std::string widthList(const std::vector<int>& widths) {
  std::string text;
  for (int width : widths) text += (text.empty() ? "" : ", ") + std::to_string(width);
  return text;
}

// Widths 8 and 16 give "2 signal slots (8, 16 bits)"; an empty list has its own wording, so no
// empty brackets appear.
std::string slotsText(const std::vector<int>& widths) {
  if (widths.empty()) return "no signal slots";
  return std::to_string(widths.size()) + (widths.size() == 1 ? " signal slot" : " signal slots") +
         " (" + widthList(widths) + " bits)";
}

std::string sourceOf(const HostObject& message) {
  return message.layoutSource.empty() ? "the host's invented message" : message.layoutSource;
}

// Identifier 0x123 gives "0x123" or, when extended, "0x00000123 (29-bit)", so two identifiers that
// differ in format alone still read differently in a note.
std::string identifierText(uint32_t id, bool extended) {
  return format(extended ? "0x%08X (29-bit)" : "0x%03X", id);
}

// What differs between the module's record, as its catalogue entry (and description) gives it, and
// the project's message; empty when nothing does.
std::string differences(const CatalogueEntry& entry, const DatabaseMessage* described,
                        const HostObject& message) {
  std::vector<std::string> found;
  // Count, order and width all matter here: 8, 16 against 16, 8 is a difference although the
  // totals agree.
  if (entry.widths != message.widths) {
    found.push_back(slotsText(entry.widths) + " in the module, " + slotsText(message.widths) +
                    " for the project");
  }
  if (entry.dataCapacity != message.capacity) {
    found.push_back(format("%d data bytes in the module, %d for the project", entry.dataCapacity,
                           message.capacity));
  }
  // Identifiers and names need a description on both sides; without one, widths and capacity alone
  // decide.
  if (described != nullptr && message.database) {
    const DatabaseMessage& project = *message.database;
    bool extended = (message.flags & VEXLO_FLAG_EXTENDED_ID) != 0;
    if (described->id != message.id || described->extended != extended) {
      found.push_back("identifier " + identifierText(described->id, described->extended) +
                      " in the module, " + identifierText(message.id, extended) +
                      " for the project");
    }
    size_t common = std::min(described->signals.size(), project.signals.size());
    for (size_t i = 0; i < common; ++i) {
      if (described->signals[i].name == project.signals[i].name) continue;
      found.push_back("slot " + std::to_string(i) + " is " + described->signals[i].name +
                      " in the module, " + project.signals[i].name + " for the project");
      // A signal inserted early shifts the names after it, so the first mismatch is told and the
      // rest left out.
      break;
    }
  }
  std::string text;
  for (const std::string& what : found) text += (text.empty() ? "" : "; ") + what;
  return text;
}

// Whether the module asked for exactly the names of this host's catalogue, in its order.
bool builtFromOwnCatalogue(const HostCore& core) {
  const std::vector<CatalogueEntry>& entries = catalogueEntries();
  // Comparing the sizes first also keeps core.bound[i] within range in the loop.
  if (core.bound.size() != entries.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (core.bound[i].kind != entries[i].kind || core.bound[i].name != entries[i].name) {
      return false;
    }
  }
  return true;
}

}  // namespace

void checkBoundRecords(HostCore& core) {
  // The catalogue's widths say nothing about the records of a module bound otherwise; its messages
  // stay unchecked here and are compared at their first load.
  if (!builtFromOwnCatalogue(core)) return;
  for (const CatalogueEntry& entry : catalogueEntries()) {
    if (entry.kind != VEXLO_OBJECT_DATABASE_MESSAGE) continue;
    HostObject* message = findObject(core.db, entry.kind, utf8ToUtf16(entry.name));
    if (message == nullptr) continue;  // told as lacking
    // Set whether or not a difference is found, so that a later load does not judge the message
    // again.
    message->recordChecked = true;
    std::string what = differences(entry, catalogueMessage(entry.name), *message);
    if (what.empty()) continue;
    core.outputs.note(std::string(entry.name) +
                      ": the module's record does not fit the project's message (" +
                      sourceOf(*message) + "): " + what);
  }
}

void checkLoadedRecord(HostCore& core, const char* entry, HostObject& message, int32_t capacity,
                       int32_t slots) {
  if (message.kind != VEXLO_OBJECT_DATABASE_MESSAGE || message.recordChecked) return;
  message.recordChecked = true;
  int32_t signals = static_cast<int32_t>(message.widths.size());
  // A load passes counts without widths, so 8, 16 against 16, 8 is not noticed here.
  if (slots == signals && capacity == message.capacity) return;
  noteOnce(core, format("%s: %s: the module's record does not fit the project's message (", entry,
                        message.name.c_str()) +
                     sourceOf(message) +
                     format("): %d signal slots and %d data bytes in the module, %d signals and "
                            "%d data bytes for the project; the module was built from another "
                            "database",
                            slots, capacity, signals, message.capacity));
}
