/*
 * Forwards each user handler to the matching hook in the global userHooks and does nothing when
 * that hook is empty. The hooks are read without a lock, so set or reset them while no other
 * thread can be inside a handler.
 */
#include "tests/support/recording_handlers.h"

UserHandlerHooks userHooks;

void userBeforeStarted(void) {
  if (userHooks.beforeStarted) userHooks.beforeStarted();
}
void userStarted(void) {
  if (userHooks.started) userHooks.started();
}
void userMain(void) {
  if (userHooks.main) userHooks.main();
}
void userStopped(void) {
  if (userHooks.stopped) userHooks.stopped();
}
void userKeyPress(uint16_t key, int bit0, int bit1) {
  if (userHooks.keyPress) userHooks.keyPress(key, bit0, bit1);
}
void userErrorFrame(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (userHooks.errorFrame) userHooks.errorFrame(a, b, c, d);
}
void userErrorState(int32_t a, int32_t b, int32_t c, int32_t d) {
  if (userHooks.errorState) userHooks.errorState(a, b, c, d);
}
void userProcessMs(int32_t value) {
  if (userHooks.processMs) userHooks.processMs(value);
}
void userProcessGUI(void) {
  if (userHooks.processGUI) userHooks.processGUI();
}
// The hook gets the caller's own pointer, so changes it makes reach the caller's record.
void userMessage(MessageRecord* message) {
  if (userHooks.message) userHooks.message(message);
}
void userLongMessage(LongMessageRecord* message) {
  if (userHooks.longMessage) userHooks.longMessage(message);
}
