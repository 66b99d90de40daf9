// The run of a loaded module: lifecycle calls, the main thread, the event loop and the stop.
#pragma once

#include "bus/replay.h"
#include "module.h"
#include "options.h"

// Never returns: runs until --seconds, Ctrl-C or the replay's end (unless --stay), calls the stop
// entry and ends the process once the module's main thread has returned, or after a bounded wait.
// Exit status 0; 2 when the replay ends on a bad line or a network the project lacks; 3 when the
// module called an entry it must not. `replay` is null without --replay.
[[noreturn]] void runModule(const Module& module, const Options& options, ReplayStream* replay);
