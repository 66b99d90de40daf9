// What the reference host needs from the system besides loading the module (library.h): its
// standard streams, the keys typed at its terminal, interrupts, full paths of the files it names,
// and the programs it runs. posix/host_*.cpp and win32/host_*.cpp implement it; only the host
// links them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Binary standard streams and UTF-8 output on a console.
void platformPrepareStreams();

// 0 standard input, 1 standard output, 2 standard error.
bool platformIsTerminal(int stream);

// Key presses from the terminal without echo or line buffering; Ctrl-C still interrupts.
bool platformStartRawKeys();
void platformStopRawKeys();
// The bytes typed since the last call, without waiting; function keys arrive as the escape
// sequences of a terminal.
int platformReadKeyBytes(uint8_t* out, int capacity);

// `handler` runs on Ctrl-C and termination requests; it may only set an atomic flag.
void platformOnInterrupt(void (*handler)());

// Ends the process at once with `status`: no destructors, no exit handlers, no flushing, no
// library unload notifications, whatever the other threads are doing. Safe in a signal handler.
[[noreturn]] void platformExitNow(int status);

// A file, or standard input for "-", read as its bytes come: a read from a pipe returns what the
// writer has written so far. -1 with errno set when it cannot be opened.
int platformOpenInput(const std::string& path);
// Bytes read into `out`, waiting for at least one; 0 at the end, -1 on an error (errno set).
long platformReadInput(int handle, char* out, size_t capacity);
// The size of the file behind `handle` now; -1 for a pipe or a terminal, which have none.
long long platformInputSize(int handle);

// The full path of `path`, whether or not the file exists yet.
std::string platformAbsolutePath(const std::string& path);

// Runs a program and waits for it: arguments[0] is its path (on Windows a name that the PATH
// finds will do), standard input empty, standard output and error both into `output` as they
// come. Returns its exit status; -1, with the system's reason in `output`, when it could not be
// started.
int platformRunProgram(const std::vector<std::string>& arguments, std::string& output);
