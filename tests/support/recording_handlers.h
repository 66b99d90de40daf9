// User handlers for unit tests: each calls the hook that a test sets, if any.
#pragma once

#include <functional>

#include "vexlo/user_handlers.h"

struct UserHandlerHooks {
  std::function<void()> beforeStarted, started, main, stopped, processGUI;
  std::function<void(uint16_t, int, int)> keyPress;
  std::function<void(int32_t, int32_t, int32_t, int32_t)> errorFrame, errorState;
  std::function<void(int32_t)> processMs;
  std::function<void(MessageRecord*)> message;
  std::function<void(LongMessageRecord*)> longMessage;
};

// Reset by each test; hooks run on whichever thread the module calls the handler.
extern UserHandlerHooks userHooks;
