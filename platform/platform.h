// The only interface between the module and the operating system. platform/win32 and
// platform/posix implement it with the same file names; CMake picks the folder. Library loading
// (library.h) is a library of its own that the hosts share; host_program.h is the reference
// host's alone.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/library.h"
#include "vexlo/abi.h"

// Milliseconds since the machine started, wrapping every 2^32 ms.
uint32_t platformTickCount();
// Sleeps about the given number of milliseconds, or less when platformWakeSleepers is called
// meanwhile.
void platformSleep(uint32_t milliseconds);
// Ends every sleep under way now; sleeps begun afterwards run their full time.
void platformWakeSleepers();

// Tests substitute the clock through this seam; null restores the system's clock.
struct PlatformClock {
  uint32_t (*tickCount)();
  void (*sleep)(uint32_t milliseconds);
  void (*wakeSleepers)();
};
void platformSetClock(const PlatformClock* clock);

// ANSI code page (UTF-8 off Windows) to UTF-16. Converts `length` bytes, or up to and without the
// terminator when `length` is negative. With a null `out` it only measures. Output that would
// exceed `capacity` units is cut there, never in the middle of a character. Returns the units
// written (or needed). Writes no terminator. Invalid bytes become U+FFFD.
int platformAnsiToWide(const char* text, int length, VexloWChar* out, int capacity);
// UTF-16 to the ANSI code page, with the same conventions; a character that would not fit whole
// is left out.
int platformWideToAnsi(const VexloWChar* text, int length, char* out, int capacity);
// Number of UTF-16 units before the terminator.
int platformWideLength(const VexloWChar* text);
// Like platformWideLength, but stops at `limit`, so that an unterminated area is never read past.
int platformWideLengthBounded(const VexloWChar* text, int limit);

// Bounded printf into `out` of `capacity` units (capacity >= 1). Always terminates; a longer text
// is cut. Returns the units written before the terminator.
int platformFormat(char* out, int capacity, const char* format, va_list arguments);
int platformFormatWide(VexloWChar* out, int capacity, const VexloWChar* format, va_list arguments);

// The calling thread's last system error code (GetLastError / errno).
uint32_t platformLastError();
// Sets it, so that callers can hand a failure of their own to reportLastError.
void platformSetLastError(uint32_t code);
// The system's text for `code` into `out`, terminated; returns its length in units, or 0 when
// the system has none.
int platformErrorText(uint32_t code, VexloWChar* out, int capacity);

// Serial devices, shaped after the Win32 communications calls. A handle is the system's own (a
// HANDLE on Windows, a file descriptor elsewhere); all bits set is none. Every failing call leaves
// its error in platformLastError().
typedef uintptr_t PlatformSerial;
constexpr PlatformSerial kPlatformInvalidSerial = ~static_cast<PlatformSerial>(0);

// Line state in the codes of the Win32 device control block.
struct PlatformSerialState {
  uint32_t baudRate;   // bits per second
  uint8_t byteSize;    // 5 to 8
  uint8_t parity;      // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stopBits;    // 0 one, 1 one and a half, 2 two
  uint8_t rtsControl;  // 0 off, 1 on, 2 handshake, 3 toggle
  uint16_t xonLimit;
  uint16_t xoffLimit;
  uint8_t xonChar;
  uint8_t xoffChar;
  // The rest of the system's line state, carried unchanged from get to set.
  alignas(8) unsigned char system[96];
};

// Milliseconds, as in Win32 COMMTIMEOUTS: all 0 is no timeout at all.
struct PlatformSerialTimeouts {
  uint32_t readInterval;
  uint32_t readTotalMultiplier;
  uint32_t readTotalConstant;
  uint32_t writeTotalMultiplier;
  uint32_t writeTotalConstant;
};

// Opens serial port `port` (1 to 255) for reading and writing, exclusively: a second open of the
// same device fails. Windows: \\.\COM<port>. Elsewhere: /dev/ttyS<port-1>, in raw mode.
PlatformSerial platformSerialOpen(int32_t port);
// Also ends the transfers that other threads have in progress on the device: they fail, with
// ECANCELED or ERROR_OPERATION_ABORTED.
void platformSerialClose(PlatformSerial device);
// Each returns 1 on success and 0 on failure.
int platformSerialGetState(PlatformSerial device, PlatformSerialState* state);
int platformSerialSetState(PlatformSerial device, const PlatformSerialState* state);
int platformSerialGetTimeouts(PlatformSerial device, PlatformSerialTimeouts* timeouts);
int platformSerialSetTimeouts(PlatformSerial device, const PlatformSerialTimeouts* timeouts);
// Synchronous transfers of up to `count` bytes within the device's timeouts; a transfer cut
// short by a timeout succeeds with the count moved so far. A hang-up of the line fails them.
int platformSerialRead(PlatformSerial device, void* buffer, uint32_t count, uint32_t* transferred);
int platformSerialWrite(PlatformSerial device, const void* data, uint32_t count,
                        uint32_t* transferred);
#if !defined(_WIN32)
// Test seam: port `port` opens `path` (e.g. a pseudo-terminal) instead of /dev/ttyS<port-1>;
// null restores that. The caller keeps the text alive while it is set.
void platformSerialSetDevicePath(int32_t port, const char* path);
#endif
