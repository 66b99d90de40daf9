// The little that the host needs from the operating system; posix/ and win32/ implement it with
// the same file names and CMake picks the folder.
#pragma once

#include <cstdint>
#include <string>

// Binary standard streams and UTF-8 output on a console.
void systemPrepareStreams();

// Run-time loading of the module; null with the system's reason in `error`.
void* systemLoadLibrary(const std::string& path, std::string& error);
void* systemLibrarySymbol(void* library, const char* name);

// 0 standard input, 1 standard output, 2 standard error.
bool systemIsTerminal(int stream);

// Key presses from the terminal without echo or line buffering; Ctrl-C still interrupts.
bool systemStartRawKeys();
void systemStopRawKeys();
// The bytes typed since the last call, without waiting; function keys arrive as the escape
// sequences of a terminal.
int systemReadKeyBytes(uint8_t* out, int capacity);

// `handler` runs on Ctrl-C and termination requests; it may only set an atomic flag.
void systemOnInterrupt(void (*handler)());

std::string systemAbsolutePath(const std::string& path);
