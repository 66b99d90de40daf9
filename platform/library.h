// Run-time loading of libraries and the path of the running program: the project's one loader.
// The module loads the parallel-port library with it, the reference host and the tests' module
// loader load the module with it. posix/library.cpp and win32/library.cpp implement it.
#pragma once

// Full path of the executable of the current process (the host's, not this module's), in the
// ANSI code page, terminated. Returns its length, or 0 when it fails or does not fit `capacity`.
int platformExecutablePath(char* out, int capacity);
// The directory separator of library paths.
extern const char platformPathSeparator;

// Run-time library loading by path. Null on failure.
void* platformLoadLibrary(const char* path);
// Why the calling thread's last platformLoadLibrary failed, in the system's words (UTF-8),
// terminated and cut to `capacity` whole characters. Returns its length, or 0 when the system
// gives no reason. Ask right after the failure: the next system call may replace it.
int platformLoadLibraryError(char* out, int capacity);
void* platformLibrarySymbol(void* library, const char* name);
// The export of that ordinal; null where the system has no export ordinals (off Windows).
void* platformLibraryOrdinal(void* library, int ordinal);
void platformFreeLibrary(void* library);
// Whether the library loaded from `path` is still in the process. After platformFreeLibrary,
// false means that the next load starts from a fresh image, with load-time state all zero.
bool platformLibraryIsLoaded(const char* path);
