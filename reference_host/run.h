// The run of a loaded module: lifecycle calls, the main thread, the event loop and the stop.
#pragma once

#include "bus/replay.h"
#include "module.h"
#include "options.h"

// Never returns: after the stop call the process ends without waiting for the module's main
// thread, which never returns. Exit status 0, or 3 when the module called an entry it must not.
[[noreturn]] void runModule(const Module& module, const Options& options, const ReplayLog& replay);
