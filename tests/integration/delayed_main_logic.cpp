// User logic of a test module: the module's own main-thread loop, unchanged, with a start delay
// of 500 ms asked for in before-started. The loop's empty before-started handler is renamed away.
#define userBeforeStarted moduleUserBeforeStarted
#include "shell/user_logic.cpp"
#undef userBeforeStarted

extern "C" void userBeforeStarted(void) {
  setStartDelay(500);
}
