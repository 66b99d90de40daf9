/* The eleven handlers of user logic; the module calls each from its entry point. User logic
 * defines the ones it needs: for every other one the module's own default runs, which does
 * nothing. A user-logic file that includes this header is checked against these signatures.
 *
 * Each handler is tagged with the thread that calls it and with what the start delay does to it:
 *   [host thread]  the thread on which the host calls the entry point. The host calls entry points
 *                  from several threads at once, and the module takes no lock: state that two
 *                  handlers share needs care of the user logic's own.
 *   [main thread]  the thread that the host gives KPXVexloExtensionMain, for as long as it runs.
 *   [gate: none]   called whatever the start delay.
 *   [gate: holds]  called once the start delay has passed; the host's call waits until then.
 *   [gate: drops]  not called while the start delay is pending: the event is lost, not queued.
 * Every handler may call every operation of vexlo.h. */
#ifndef VEXLO_USER_HANDLERS_H
#define VEXLO_USER_HANDLERS_H

#include "records.h"

VEXLO_EXTERN_C_BEGIN

/* [host thread] [gate: none] Runs before the start deadline is armed, so a delay set here with
 * setStartDelay holds this run. Must not block: the host waits for it to start the run. */
void userBeforeStarted(void);
/* [host thread] [gate: holds] Must not block: the host's started call waits for it. Not called
 * when the host stops the run during the start delay. */
void userStarted(void);
/* [main thread] [gate: holds] The body of the main thread: it may loop until the host stops the
 * measurement, and must then return, so that the host can end the thread and unload the module:
 * a loop looks at vexloStopRequested() after each sleep. Must sleep between its rounds
 * (vexloSleep, which a stop cuts short) rather than spin, and must not use a serial port while
 * the host stops the module. Not called when the host stops the run during the start delay. */
void userMain(void);
/* [host thread] [gate: none] Runs once vexloStopRequested() reads 1 and the sleeps under way have
 * been cut short. After it returns the module closes every serial port and releases the
 * parallel-port library: must not leave a port or the library in use on another thread. */
void userStopped(void);
/* [host thread] [gate: drops] key: the low 16 bits of the host's key; flagBit0 and flagBit1: bits
 * 0 and 1 of its key flags, as 0 or 1. Must not block: the host's events wait for it. */
void userKeyPress(uint16_t key, int flagBit0, int flagBit1);
/* [host thread] [gate: drops] The host's four values, unread. Must not block. */
void userErrorFrame(int32_t a, int32_t b, int32_t c, int32_t d);
/* [host thread] [gate: drops] The host's four values, unread. Must not block. */
void userErrorState(int32_t a, int32_t b, int32_t c, int32_t d);
/* [host thread] [gate: drops] The host's periodic tick with its value, unread. Must not block. */
void userProcessMs(int32_t value);
/* [host thread] [gate: drops] The host's GUI tick. Must not block. */
void userProcessGUI(void);
/* [host thread] [gate: drops] Every message that the host reports, with at most 16 data bytes.
 * The record lives on the dispatcher's stack: must not keep the pointer past the call. It may be
 * changed: its long-format flag and DataLength, as this handler leaves them, decide whether
 * userLongMessage follows. Must not block. */
void userMessage(MessageRecord* message);
/* [host thread] [gate: drops] Right after userMessage, for a message with more data than a
 * MessageRecord holds or with the long-format flag, with up to 4096 data bytes. The record lives
 * on the dispatcher's stack: must not keep the pointer past the call. Must not block. */
void userLongMessage(LongMessageRecord* message);

VEXLO_EXTERN_C_END

#endif
