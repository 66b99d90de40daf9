// Used when user logic does not define userErrorState: error states are ignored.
#include "vexlo/user_handlers.h"

void userErrorState(int32_t, int32_t, int32_t, int32_t) {}
