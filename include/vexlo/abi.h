/* Binary conventions shared by the module, its user logic and any host. */
#ifndef VEXLO_ABI_H
#define VEXLO_ABI_H

#include <stddef.h>
#include <stdint.h>

/* Set on 32-bit Windows, the product's platform, where pointers in shared layouts are 32 bits. */
#if defined(_WIN32) && !defined(_WIN64)
#define VEXLO_WIN32_LAYOUT 1
#else
#define VEXLO_WIN32_LAYOUT 0
#endif

/* One calling convention for every entry point and host service; a host that needs another
 * changes this line only. */
#if VEXLO_WIN32_LAYOUT
#define VEXLO_CALL __cdecl
#else
#define VEXLO_CALL
#endif

/* A UTF-16 code unit. Windows' wchar_t is one; elsewhere wchar_t is 32 bits wide. */
#if defined(_WIN32)
typedef wchar_t VexloWChar;
#define VEXLO_W(text) L##text
#elif defined(__cplusplus)
typedef char16_t VexloWChar;
#define VEXLO_W(text) u##text
#else
typedef uint16_t VexloWChar;
#define VEXLO_W(text) u##text
#endif

/* Opaque handle lent by the host at initialisation; never dereferenced by the module. */
typedef void* HostContext;

/* A catalogue object's index variable; host entries receive its low 16 bits. */
typedef int32_t ObjectIndex;

/* Layouts that the host and the module share are held by assertions beside their declarations,
 * so that a slip fails the build of every target, the 32-bit product included. */
#ifdef __cplusplus
#define VEXLO_STATIC_ASSERT(condition, what) static_assert(condition, what)
#else
#define VEXLO_STATIC_ASSERT(condition, what) _Static_assert(condition, what)
#endif

#ifdef __cplusplus
#define VEXLO_EXTERN_C_BEGIN extern "C" {
#define VEXLO_EXTERN_C_END }
#else
#define VEXLO_EXTERN_C_BEGIN
#define VEXLO_EXTERN_C_END
#endif

#endif
