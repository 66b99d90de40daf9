// Used when user logic does not define userBeforeStarted: nothing to prepare.
#include "vexlo/user_handlers.h"

void userBeforeStarted(void) {}
