// Used when user logic does not define userLongMessage: long messages are ignored.
#include "vexlo/user_handlers.h"

void userLongMessage(LongMessageRecord*) {}
