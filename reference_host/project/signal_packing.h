// The host's signal layout: signals follow each other by their raw widths, little-endian, from
// bit 0 of byte 0. Bits beyond the data length are neither read nor written.
#pragma once

#include <cstdint>
#include <vector>

uint64_t unpackSignal(const uint8_t* data, int dataLength, int bitOffset, int width);
void packSignal(uint8_t* data, int dataLength, int bitOffset, int width, uint64_t raw);

// Bit offset of each signal.
std::vector<int> signalOffsets(const std::vector<int>& widths);
// Bytes that hold every signal.
int packedLength(const std::vector<int>& widths);

// Physical values are the raw values (factor 1, offset 0); out-of-range values are clamped.
uint64_t physicalToRaw(double value, int width);
double rawToPhysical(uint64_t raw);
