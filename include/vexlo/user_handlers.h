/* The eleven handlers that user logic defines; the module calls each from its entry point. A
 * user-logic file that includes this header is checked against these signatures. */
#ifndef VEXLO_USER_HANDLERS_H
#define VEXLO_USER_HANDLERS_H

#include "records.h"

VEXLO_EXTERN_C_BEGIN

void userBeforeStarted(void);
void userStarted(void);
/* Runs on the host's main thread and may never return. */
void userMain(void);
void userStopped(void);
void userKeyPress(uint16_t key, int flagBit0, int flagBit1);
void userErrorFrame(int32_t a, int32_t b, int32_t c, int32_t d);
void userErrorState(int32_t a, int32_t b, int32_t c, int32_t d);
void userProcessMs(int32_t value);
void userProcessGUI(void);
/* The record lives on the dispatcher's stack: do not keep the pointer past the call. */
void userMessage(MessageRecord* message);
void userLongMessage(LongMessageRecord* message);

VEXLO_EXTERN_C_END

#endif
