// Used when user logic does not define userStarted: nothing to start.
#include "vexlo/user_handlers.h"

void userStarted(void) {}
