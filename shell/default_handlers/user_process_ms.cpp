// Used when user logic does not define userProcessMs: the tick is ignored.
#include "vexlo/user_handlers.h"

void userProcessMs(int32_t) {}
