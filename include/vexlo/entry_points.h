/* The twelve exported entry points, by name (export ordinal in brackets), as the host calls them. */
#ifndef VEXLO_ENTRY_POINTS_H
#define VEXLO_ENTRY_POINTS_H

#include "host_table.h"

VEXLO_EXTERN_C_BEGIN

typedef void(VEXLO_CALL* KPXVexloExtensionInitFn)(HostContext, HostFunctionTable*); /* 1 */
typedef void(VEXLO_CALL* KPXVexloExtensionProcessMsFn)(int32_t);                     /* 2 */
typedef int(VEXLO_CALL* KPXVexloExtensionBeforeStartedFn)(void);                     /* 3 */
typedef void(VEXLO_CALL* KPXVexloExtensionStartedFn)(void);                          /* 4 */
typedef void(VEXLO_CALL* KPXVexloExtensionStoppedFn)(void);                          /* 5 */
typedef void(VEXLO_CALL* KPXVexloExtensionKeyPressFn)(int32_t key, int32_t keyFlags); /* 6 */
typedef void(VEXLO_CALL* KPXVexloExtensionMainFn)(int32_t ignored);                  /* 7 */
typedef void(VEXLO_CALL* KPXVexloExtensionErrorFrameFn)(int32_t, int32_t, int32_t, int32_t); /* 8 */
typedef void(VEXLO_CALL* KPXVexloExtensionErrorStateFn)(int32_t, int32_t, int32_t, int32_t); /* 9 */
typedef void(VEXLO_CALL* KPXVexloExtensionEveryMessageFn)(int32_t network, uint32_t id,
                                                          int64_t hostValue64, int32_t hostValue32,
                                                          int32_t dataLength, uint32_t flags,
                                                          const uint8_t* data); /* 10 */
typedef int(VEXLO_CALL* KPXVexloAPIVersionCheckFn)(int32_t* hostVersion,
                                                   int32_t* moduleVersion); /* 11 */
typedef void(VEXLO_CALL* KPXVexloExtensionProcessGUIFn)(void);              /* 12 */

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
                                                           int64_t hostValue64,
                                                           int32_t hostValue32, int32_t dataLength,
                                                           uint32_t flags, const uint8_t* data);
VEXLO_EXPORT int VEXLO_CALL KPXVexloAPIVersionCheck(int32_t* hostVersion, int32_t* moduleVersion);
VEXLO_EXPORT void VEXLO_CALL KPXVexloExtensionProcessGUI(void);
#endif

VEXLO_EXTERN_C_END

#endif
