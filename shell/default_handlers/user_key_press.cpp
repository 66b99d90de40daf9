// Used when user logic does not define userKeyPress: keys are ignored.
#include "vexlo/user_handlers.h"

void userKeyPress(uint16_t, int, int) {}
