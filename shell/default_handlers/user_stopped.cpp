// Used when user logic does not define userStopped: nothing to release.
#include "vexlo/user_handlers.h"

void userStopped(void) {}
