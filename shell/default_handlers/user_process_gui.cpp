// Used when user logic does not define userProcessGUI: the GUI tick is ignored.
#include "vexlo/user_handlers.h"

void userProcessGUI(void) {}
