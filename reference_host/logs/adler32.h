// Adler-32, the checksum that ends each zlib stream, as zlib computes it, many bytes at a time:
// the BLF reader checks its containers with it while zlib inflates them raw, since zlib's own
// check costs a sixth of reading a BLF file.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of `length` more bytes at `data`, after `adler` (1 before the first byte).
uint32_t adler32Of(uint32_t adler, const uint8_t* data, size_t length);
