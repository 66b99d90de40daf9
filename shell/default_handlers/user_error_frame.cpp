// Used when user logic does not define userErrorFrame: error frames are ignored.
#include "vexlo/user_handlers.h"

void userErrorFrame(int32_t, int32_t, int32_t, int32_t) {}
