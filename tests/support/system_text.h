// The system's own text for an error code, obtained independently of the module's platform layer
// so that tests compare the module's output against it.
#pragma once

#include <cstdint>
#include <string>

std::u16string systemText(uint32_t code);
