/* User logic that defines userMessage and nothing else: every other handler is the module's
 * default, empty one. Plain C, as much user logic is. */
#include "vexlo.h"

void userMessage(MessageRecord* message) {
  outputPrintf("message network=%d id=%X length=%d\n", (int)message->Network, (unsigned)message->Id,
               (int)message->DataLength);
}
