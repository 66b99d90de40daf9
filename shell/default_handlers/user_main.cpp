// Used when user logic does not define userMain: the main thread has nothing to do and returns.
#include "vexlo/user_handlers.h"

void userMain(void) {}
