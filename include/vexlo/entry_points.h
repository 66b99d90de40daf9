/* The twelve exported entry points, as the host calls them. */
#ifndef VEXLO_ENTRY_POINTS_H
#define VEXLO_ENTRY_POINTS_H

#include "host_table.h"

VEXLO_EXTERN_C_BEGIN

/* What KPXVexloAPIVersionCheck writes: the host interface that the module was built against, and
 * the module's own interface. It returns 1. */
enum { VEXLO_HOST_INTERFACE_VERSION = 2, VEXLO_MODULE_INTERFACE_VERSION = 1 };

/* Each entry point's signature, as the host calls it. */
typedef void VEXLO_CALL KPXVexloExtensionInitSignature(HostContext context,
                                                       HostFunctionTable* table);
typedef void VEXLO_CALL KPXVexloExtensionProcessMsSignature(int32_t value);
typedef int VEXLO_CALL KPXVexloExtensionBeforeStartedSignature(void);
typedef void VEXLO_CALL KPXVexloExtensionStartedSignature(void);
typedef void VEXLO_CALL KPXVexloExtensionStoppedSignature(void);
typedef void VEXLO_CALL KPXVexloExtensionKeyPressSignature(int32_t key, int32_t keyFlags);
typedef void VEXLO_CALL KPXVexloExtensionMainSignature(int32_t ignored);
typedef void VEXLO_CALL KPXVexloExtensionErrorFrameSignature(int32_t a, int32_t b, int32_t c,
                                                             int32_t d);
typedef void VEXLO_CALL KPXVexloExtensionErrorStateSignature(int32_t a, int32_t b, int32_t c,
                                                             int32_t d);
typedef void VEXLO_CALL KPXVexloExtensionEveryMessageSignature(int32_t network, uint32_t id,
                                                               int64_t hostValue64,
                                                               int32_t hostValue32,
                                                               int32_t dataLength, uint32_t flags,
                                                               const uint8_t* data);
typedef int VEXLO_CALL KPXVexloAPIVersionCheckSignature(int32_t* hostVersion,
                                                        int32_t* moduleVersion);
typedef void VEXLO_CALL KPXVexloExtensionProcessGUISignature(void);

/* The one list of the module's exports: X(ordinal, exported name, member name), in ordinal order.
 * The module's declarations below, the .def file of the Windows DLL and the version script of the
 * Linux library (both written by the build, cmake/export_lists.cmake), the export check and a
 * host's table of entry points are all made from it. The module defines no entry point that is
 * not listed here: its build refuses a definition without a declaration. */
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

/* A pointer to each entry point: KPXVexloExtensionInitFn, ... */
#define VEXLO_ENTRY_POINT_POINTER(ordinal, name, member) typedef name##Signature* name##Fn;
VEXLO_ENTRY_POINTS(VEXLO_ENTRY_POINT_POINTER)
#undef VEXLO_ENTRY_POINT_POINTER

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
#define VEXLO_DECLARE_ENTRY_POINT(ordinal, name, member) VEXLO_EXPORT name##Signature name;
VEXLO_ENTRY_POINTS(VEXLO_DECLARE_ENTRY_POINT)
#undef VEXLO_DECLARE_ENTRY_POINT
#endif

VEXLO_EXTERN_C_END

#endif
