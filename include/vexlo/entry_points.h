/* The twelve exported entry points, by name (export ordinal in brackets), as the host calls them.
 */
#ifndef VEXLO_ENTRY_POINTS_H
#define VEXLO_ENTRY_POINTS_H

#include "host_table.h"

VEXLO_EXTERN_C_BEGIN

/* What KPXVexloAPIVersionCheck writes: the host interface that the module was built against, and
 * the module's own interface. It returns 1. */
enum { VEXLO_HOST_INTERFACE_VERSION = 2, VEXLO_MODULE_INTERFACE_VERSION = 1 };

typedef void(VEXLO_CALL* KPXVexloExtensionInitFn)(HostContext, HostFunctionTable*);          /* 1 */
typedef void(VEXLO_CALL* KPXVexloExtensionProcessMsFn)(int32_t);                             /* 2 */
typedef int(VEXLO_CALL* KPXVexloExtensionBeforeStartedFn)(void);                             /* 3 */
typedef void(VEXLO_CALL* KPXVexloExtensionStartedFn)(void);                                  /* 4 */
typedef void(VEXLO_CALL* KPXVexloExtensionStoppedFn)(void);                                  /* 5 */
typedef void(VEXLO_CALL* KPXVexloExtensionKeyPressFn)(int32_t key, int32_t keyFlags);        /* 6 */
typedef void(VEXLO_CALL* KPXVexloExtensionMainFn)(int32_t ignored);                          /* 7 */
typedef void(VEXLO_CALL* KPXVexloExtensionErrorFrameFn)(int32_t, int32_t, int32_t, int32_t); /* 8 */
typedef void(VEXLO_CALL* KPXVexloExtensionErrorStateFn)(int32_t, int32_t, int32_t, int32_t); /* 9 */
typedef void(VEXLO_CALL* KPXVexloExtensionEveryMessageFn)(int32_t network, uint32_t id,
                                                          int64_t hostValue64, int32_t hostValue32,
                                                          int32_t dataLength, uint32_t flags,
                                                          const uint8_t* data); /* 10 */
typedef int(VEXLO_CALL* KPXVexloAPIVersionCheckFn)(int32_t* hostVersion,
                                                   int32_t* moduleVersion); /* 11 */
typedef void(VEXLO_CALL* KPXVexloExtensionProcessGUIFn)(void);              /* 12 */

/* The twelve entry points as X(ordinal, exported name, member name), in ordinal order, so that a
 * host resolves them from one list. */
#define VEXLO_ENTRY_POINTS(X)                         \
  X(1, KPXVexloExtensionInit, init)                   \
  X(2, KPXVexloExtensionProcessMs, processMs)         \
  X(3, KPXVexloExtensionBeforeStarted, beforeStarted) \
  X(4, KPXVexloExtensionStarted, started)             \
  X(5, KPXVexloExtensionStopped, stopped)             \
  X(6, KPXVexloExtensionKeyPress, keyPress)           \
  X(7, KPXVexloExtensionMain, main)                   \
  X(8, KPXVexloExtensionErrorFrame, errorFrame)       \
  X(9, KPXVexloExtensionErrorState, errorState)       \
  X(10, KPXVexloExtensionEveryMessage, everyMessage)  \
  X(11, KPXVexloAPIVersionCheck, versionCheck)        \
  X(12, KPXVexloExtensionProcessGUI, processGUI)

/* The entry points as a host holds them once resolved. */
typedef struct VexloEntryPoints {
#define VEXLO_ENTRY_POINT_MEMBER(ordinal, name, member) name##Fn member;
  VEXLO_ENTRY_POINTS(VEXLO_ENTRY_POINT_MEMBER)
#undef VEXLO_ENTRY_POINT_MEMBER
} VexloEntryPoints;

#ifdef VEXLO_BUILDING_MODULE
#if defined(_WIN32)
#define VEXLO_EXPORT
#else
#define VEXLO_EXPORT __attribute__((visibility("default")))
#endif
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionInit(HostContext context, HostFunctionTable* table);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionProcessMs(int32_t value);
VEXLO_EXPORT int VEXLO_CALL KPXVexloExtensionBeforeStarted(void);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionStarted(void);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionStopped(void);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionKeyPress(int32_t key, int32_t keyFlags);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionMain(int32_t ignored);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionErrorFrame(int32_t a, int32_t b, int32_t c,
                                                         int32_t d);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionErrorState(int32_t a, int32_t b, int32_t c,
                                                         int32_t d);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionEveryMessage(int32_t network, uint32_t id,
                                                           int64_t hostValue64, int32_t hostValue32,
                                                           int32_t dataLength, uint32_t flags,
                                                           const uint8_t* data);
VEXLO_EXPORT int VEXLO_CALL KPXVexloAPIVersionCheck(int32_t* hostVersion, int32_t* moduleVersion);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionProcessGUI(void);
#endif

VEXLO_EXTERN_C_END

#endif
