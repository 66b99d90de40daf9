/*
 * Reads and writes the maps of ValueStore, where storing under an existing key replaces the value.
 */
#include "core/value_store.h"

// Looks up with find, since operator[] would add an entry for a value that was merely read.
// Elements are separate keys: storing element 3 leaves element 0 as it was.
double storedNumber(const ValueStore& store, uint32_t index, int32_t element) {
  auto found = store.numbers.find(std::make_pair(index, element));
  return found != store.numbers.end() ? found->second : 0.0;
}

void storeNumber(ValueStore& store, uint32_t index, int32_t element, double value) {
  store.numbers[std::make_pair(index, element)] = value;
}

std::u16string storedText(const ValueStore& store, uint32_t index, int32_t element) {
  auto found = store.texts.find(std::make_pair(index, element));
  return found != store.texts.end() ? found->second : std::u16string();
}

void storeText(ValueStore& store, uint32_t index, int32_t element, const std::u16string& text) {
  store.texts[std::make_pair(index, element)] = text;
}

// The key is panel and tag together, so the same tag on two panels keeps two texts.
void storePanelControl(ValueStore& store, const std::u16string& panel, const std::u16string& tag,
                       const std::u16string& text) {
  store.panelControls[std::make_pair(panel, tag)] = text;
}

// A window holds one panel; a second call for it replaces the first.
void storeWindowPanel(ValueStore& store, const std::u16string& window,
                      const std::u16string& panel) {
  store.windowPanels[window] = panel;
}
