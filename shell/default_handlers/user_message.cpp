// Used when user logic does not define userMessage: messages are ignored.
#include "vexlo/user_handlers.h"

void userMessage(MessageRecord*) {}
