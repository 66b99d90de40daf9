// The values that the module keeps in the host: numbers and texts of objects by index and
// element (element 0 is the whole value), texts of panel controls, and the panel of each window.
// A value never set reads as 0 or as an empty text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

struct ValueStore {
  std::map<std::pair<uint32_t, int32_t>, double> numbers;
  std::map<std::pair<uint32_t, int32_t>, std::u16string> texts;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> panelControls;
  std::map<std::u16string, std::u16string> windowPanels;
};

double storedNumber(const ValueStore& store, uint32_t index, int32_t element);
void storeNumber(ValueStore& store, uint32_t index, int32_t element, double value);

std::u16string storedText(const ValueStore& store, uint32_t index, int32_t element);
void storeText(ValueStore& store, uint32_t index, int32_t element, const std::u16string& text);

void storePanelControl(ValueStore& store, const std::u16string& panel, const std::u16string& tag,
                       const std::u16string& text);
void storeWindowPanel(ValueStore& store, const std::u16string& window, const std::u16string& panel);
