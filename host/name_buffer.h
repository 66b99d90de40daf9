// The allocator of getMessageName's conversion buffer (calloc); tests substitute it to reach the
// path where no memory is left. The buffer is released with free.
#pragma once

#include <cstddef>

namespace vexlo {

extern void* (*messageNameAllocate)(size_t count, size_t size);

}  // namespace vexlo
