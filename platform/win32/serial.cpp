/*
 * Gives access to a COM port through the Win32 communications calls, with the system's structures
 * translated to and from the platform's own. A port is opened first, then its line state and
 * timeouts are read, changed and written back, and after that bytes are moved with blocking reads
 * and writes. The whole device control block travels inside the state, so settings without a field
 * of their own survive the round trip. Apart from opening and closing, the functions return 1 on
 * success and 0 on failure.
 */
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

static_assert(sizeof(DCB) <= sizeof(PlatformSerialState::system),
              "the device control block is carried whole");

namespace {

HANDLE handleOf(PlatformSerial device) {
  return reinterpret_cast<HANDLE>(device);
}

}  // namespace

PlatformSerial platformSerialOpen(int32_t port) {
  // "\\.\COM255" and its terminator take 11 units.
  wchar_t name[20];
  wsprintfW(name, L"\\\\.\\COM%d", static_cast<int>(port));
  // Share mode 0 makes the port exclusive: a second open fails while this handle lives. Without
  // the overlapped flag, reads and writes block the calling thread.
  HANDLE device = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed open passes INVALID_HANDLE_VALUE on, which is not null.
  return reinterpret_cast<PlatformSerial>(device);
}

void platformSerialClose(PlatformSerial device) {
  // A transfer that another thread waits in without a timeout would otherwise outlive the port.
  CancelIoEx(handleOf(device), nullptr);
  CloseHandle(handleOf(device));
}

int platformSerialGetState(PlatformSerial device, PlatformSerialState* state) {
  DCB block;
  std::memset(&block, 0, sizeof block);
  block.DCBlength = sizeof block;
  if (!GetCommState(handleOf(device), &block)) return 0;
  state->baudRate = block.BaudRate;
  state->byteSize = block.ByteSize;
  state->parity = block.Parity;
  state->stopBits = block.StopBits;
  state->rtsControl = static_cast<uint8_t>(block.fRtsControl);
  state->xonLimit = block.XonLim;
  state->xoffLimit = block.XoffLim;
  state->xonChar = static_cast<uint8_t>(block.XonChar);
  state->xoffChar = static_cast<uint8_t>(block.XoffChar);
  // Kept so that platformSerialSetState can start from the fields that have no counterpart above.
  std::memcpy(state->system, &block, sizeof block);
  return 1;
}

// The state must come from platformSerialGetState, since the block, its length field included, is
// taken from it. The named fields are then laid over that copy and win over it.
int platformSerialSetState(PlatformSerial device, const PlatformSerialState* state) {
  DCB block;
  std::memcpy(&block, state->system, sizeof block);
  block.BaudRate = state->baudRate;
  block.ByteSize = state->byteSize;
  block.Parity = state->parity;
  block.StopBits = state->stopBits;
  // Bits 12 and 13 of the flag word; RTS_CONTROL_HANDSHAKE is 2.
  block.fRtsControl = state->rtsControl & 3u;
  block.XonLim = state->xonLimit;
  block.XoffLim = state->xoffLimit;
  block.XonChar = static_cast<char>(state->xonChar);
  block.XoffChar = static_cast<char>(state->xoffChar);
  return SetCommState(handleOf(device), &block) ? 1 : 0;
}

// On failure the caller's structure is left untouched.
int platformSerialGetTimeouts(PlatformSerial device, PlatformSerialTimeouts* timeouts) {
  COMMTIMEOUTS system;
  if (!GetCommTimeouts(handleOf(device), &system)) return 0;
  timeouts->readInterval = system.ReadIntervalTimeout;
  timeouts->readTotalMultiplier = system.ReadTotalTimeoutMultiplier;
  timeouts->readTotalConstant = system.ReadTotalTimeoutConstant;
  timeouts->writeTotalMultiplier = system.WriteTotalTimeoutMultiplier;
  timeouts->writeTotalConstant = system.WriteTotalTimeoutConstant;
  return 1;
}

int platformSerialSetTimeouts(PlatformSerial device, const PlatformSerialTimeouts* timeouts) {
  COMMTIMEOUTS system;
  system.ReadIntervalTimeout = timeouts->readInterval;
  system.ReadTotalTimeoutMultiplier = timeouts->readTotalMultiplier;
  system.ReadTotalTimeoutConstant = timeouts->readTotalConstant;
  system.WriteTotalTimeoutMultiplier = timeouts->writeTotalMultiplier;
  system.WriteTotalTimeoutConstant = timeouts->writeTotalConstant;
  return SetCommTimeouts(handleOf(device), &system) ? 1 : 0;
}

// The count is stored on failure as well. A read that runs into its timeout still succeeds, with
// fewer bytes than asked for or none, so callers have to look at the count and not only at the
// result.
int platformSerialRead(PlatformSerial device, void* buffer, uint32_t count, uint32_t* transferred) {
  DWORD moved = 0;
  const BOOL ok = ReadFile(handleOf(device), buffer, count, &moved, nullptr);
  *transferred = moved;
  return ok ? 1 : 0;
}

// As with reading, a write timeout can show as success with a short count.
int platformSerialWrite(PlatformSerial device, const void* data, uint32_t count,
                        uint32_t* transferred) {
  DWORD moved = 0;
  const BOOL ok = WriteFile(handleOf(device), data, count, &moved, nullptr);
  *transferred = moved;
  return ok ? 1 : 0;
}
