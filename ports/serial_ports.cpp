/*
 * Gives user logic serial ports by number, all backed by one shared table of atomic device
 * entries. KPX_RS232Open fills an entry; configuring, sending and receiving fetch the device from
 * it through checkedDevice, which prints the reason when there is none. A failed read or change of
 * the line settings closes the port through forget, while a failed send or receive leaves it open
 * and calls the error hook. A port therefore has to be opened first, and opened anew after a
 * failed configuration.
 */
#include <atomic>
#include <cstddef>
#include <utility>

#include "host/message_texts.h"
#include "platform/platform.h"
#include "vexlo/output.h"
#include "vexlo/ports.h"

// The hooks run on the thread that called the send or receive, before that call returns; null
// means no hook is called.
KPX_RS232SendHook KPX_RS232OnSend = nullptr;
KPX_RS232ReceiveHook KPX_RS232OnReceive = nullptr;
KPX_RS232ErrorHook KPX_RS232OnError = nullptr;

namespace {

constexpr int kPortCount = 255;

// Atomic entries, so that a use racing the host's stop sees either the device or none.
struct PortTable {
  std::atomic<PlatformSerial> entries[kPortCount];

  // Expands to one initialiser per port, since entries without one would be value-initialised
  // instead of holding kPlatformInvalidSerial.
  template <size_t... Ports>
  constexpr explicit PortTable(std::index_sequence<Ports...>)
      : entries{((void)Ports, kPlatformInvalidSerial)...} {}
};
// Constant-initialised: every port is not open when the module is loaded.
PortTable portTable(std::make_index_sequence<kPortCount>{});

// Ports count from 1 and entries from 0, so port 255 is entry 254. The port must have passed
// validPort, as nothing is checked here.
std::atomic<PlatformSerial>& entryOf(int32_t port) {
  return portTable.entries[port - 1];
}

// The unsigned view turns negative numbers into huge ones, so one upper bound refuses both ends:
// -1 becomes 4294967295, which is above 255.
bool validPort(int32_t port) {
  const uint32_t number = static_cast<uint32_t>(port);
  return number != 0 && number <= kPortCount;
}

// The port's device after the common checks, or none once the rejection has been printed.
PlatformSerial checkedDevice(int32_t port, const VexloWChar* invalidText,
                             const VexloWChar* notOpenedText) {
  if (!validPort(port)) {
    outputPrintfW(invalidText, port);
    return kPlatformInvalidSerial;
  }
  const PlatformSerial device = entryOf(port).load();
  if (device == kPlatformInvalidSerial) outputPrintfW(notOpenedText, port);
  return device;
}

// The device is released as well: it is opened exclusively, so an entry that only forgot it
// would keep the port from being opened again.
void forget(int32_t port, PlatformSerial device) {
  // The entry is cleared only while it still holds this device. If another thread has closed or
  // reopened the port meanwhile, the exchange fails and nothing is closed here, so a device is not
  // released twice and a newer one is left alone.
  if (entryOf(port).compare_exchange_strong(device, kPlatformInvalidSerial)) {
    platformSerialClose(device);
  }
}

// The caller tests and calls the one value returned here, so user logic that clears the hook in
// between cannot turn the call into one through null.
template <typename Hook>
Hook loadHook(Hook* hook) {
  // User logic sets the hooks as plain variables; the module reads each once.
  return __atomic_load_n(hook, __ATOMIC_ACQUIRE);
}

int32_t lineStateFailed(const VexloWChar* operation, int32_t port, PlatformSerial device) {
  // Reported before the device is closed, because closing it could replace the last error.
  reportLastError(operation);
  forget(port, device);
  return 0;
}

}  // namespace

int32_t KPX_RS232Open(int32_t port) {
  if (!validPort(port)) {
    outputPrintfW(VEXLO_TEXT_INVALID_PORT("KPX_RS232Open"), port);
    return 0;
  }
  const PlatformSerial device = platformSerialOpen(port);
  // The exchange hands the earlier device to this call alone, which then has to close it.
  const PlatformSerial previous = entryOf(port).exchange(device);
  if (device == kPlatformInvalidSerial) reportLastError(VEXLO_W("KPX_RS232Open"));
  // A failed open leaves the port not open even when it held a device, and that device is
  // released: it would otherwise stay open with no way left to close it.
  if (previous != kPlatformInvalidSerial) platformSerialClose(previous);
  return device != kPlatformInvalidSerial ? 1 : 0;
}

int32_t KPX_RS232Close(int32_t port) {
  const PlatformSerial device = checkedDevice(port, VEXLO_TEXT_INVALID_PORT("KPX_RS232Close"),
                                              VEXLO_TEXT_PORT_NOT_OPENED("KPX_RS232Close"));
  if (device == kPlatformInvalidSerial) return 0;
  forget(port, device);
  return 1;
}

void KPX_RS232CloseAll(void) {
  for (int32_t port = 1; port <= kPortCount; ++port) {
    // Emptying the entry and fetching its device are one step, so a KPX_RS232Close running at the
    // same time cannot close the same device again.
    const PlatformSerial device = entryOf(port).exchange(kPlatformInvalidSerial);
    if (device != kPlatformInvalidSerial) platformSerialClose(device);
  }
  unloadInpOut32();
}

int32_t KPX_RS232Config(int32_t port, uint32_t baudRate, int32_t dataBits, int32_t stopBits,
                        int32_t parity) {
  // Without a timeout of the caller's own, reads and writes get 10 ms.
  return KPX_RS232ConfigTimeout(port, baudRate, dataBits, stopBits, parity, 10);
}

int32_t KPX_RS232ConfigTimeout(int32_t port, uint32_t baudRate, int32_t dataBits, int32_t stopBits,
                               int32_t parity, uint32_t timeoutMs) {
  const PlatformSerial device =
      checkedDevice(port, VEXLO_TEXT_INVALID_PORT("KPX_RS232ConfigTimeout"),
                    VEXLO_TEXT_PORT_NOT_OPENED("KPX_RS232Config"));
  if (device == kPlatformInvalidSerial) return 0;
  PlatformSerialState current;
  if (!platformSerialGetState(device, &current)) {
    return lineStateFailed(VEXLO_W("KPX_RS232Config"), port, device);
  }
  // Starts from the settings just read, so that everything but these four values goes back to the
  // device unchanged.
  PlatformSerialState changed = current;
  changed.baudRate = baudRate;
  changed.byteSize = static_cast<uint8_t>(dataBits);
  changed.parity = static_cast<uint8_t>(parity);
  changed.stopBits = static_cast<uint8_t>(stopBits);
  if (!platformSerialSetState(device, &changed)) {
    return lineStateFailed(VEXLO_W("KPX_RS232Config"), port, device);
  }
  PlatformSerialTimeouts timeouts;
  platformSerialGetTimeouts(device, &timeouts);
  // With both multipliers at 0 the limit does not grow with the byte count: at a timeoutMs of 10,
  // a transfer of 8 bytes and one of 800 each get 10 ms in total.
  timeouts.readInterval = 0;
  timeouts.readTotalMultiplier = 0;
  timeouts.readTotalConstant = timeoutMs;
  timeouts.writeTotalMultiplier = 0;
  timeouts.writeTotalConstant = timeoutMs;
  platformSerialSetTimeouts(device, &timeouts);
  return 1;
}

int32_t KPX_RS232SetHandshake(int32_t port, int32_t mode, int32_t xonLimit, int32_t xoffLimit,
                              int32_t xonChar, int32_t xoffChar) {
  const PlatformSerial device =
      checkedDevice(port, VEXLO_TEXT_INVALID_PORT("KPX_RS232SetHandshake"),
                    VEXLO_TEXT_PORT_NOT_OPENED("KPX_RS232SetHandshake"));
  if (device == kPlatformInvalidSerial) return 0;
  PlatformSerialState state;
  if (!platformSerialGetState(device, &state)) {
    return lineStateFailed(VEXLO_W("KPX_RS232SetHandshake"), port, device);
  }
  if (mode != KPX_RS232_HANDSHAKE_RTS) return 1;
  state.rtsControl = 2;
  state.xonLimit = static_cast<uint16_t>(xonLimit);
  state.xoffLimit = static_cast<uint16_t>(xoffLimit);
  state.xonChar = static_cast<uint8_t>(xonChar);
  state.xoffChar = static_cast<uint8_t>(xoffChar);
  if (!platformSerialSetState(device, &state)) {
    return lineStateFailed(VEXLO_W("RS232SetHandshake"), port, device);
  }
  return 1;
}

int32_t KPX_RS232Send(int32_t port, const void* data, uint32_t count) {
  const PlatformSerial device = checkedDevice(port, VEXLO_TEXT_INVALID_PORT("KPX_RS232Send"),
                                              VEXLO_TEXT_PORT_NOT_OPENED("KPX_RS232Send"));
  if (device == kPlatformInvalidSerial) return 0;
  uint32_t written = 0;
  if (platformSerialWrite(device, data, count, &written)) {
    // The send hook hears of the bytes that did go out, even when the send then fails. With count
    // 8 and written 5 it gets 5, the short send is printed, the error hook follows and the result
    // is 0.
    if (KPX_RS232SendHook hook = loadHook(&KPX_RS232OnSend)) hook(port, data, written);
    if (written == count) return 1;
    // A write cut short by the timeout lost the rest of the data: a failure, not a success.
    outputPrintfW(VEXLO_TEXT_SHORT_SEND, count, written);
  } else {
    reportLastError(VEXLO_W("KPX_RS232Send"));
  }
  // Reached both by a refused write and by a short one.
  if (KPX_RS232ErrorHook hook = loadHook(&KPX_RS232OnError)) hook(port, KPX_RS232_ERROR_SEND);
  return 0;
}

// Rejections and errors are printed under the name KPX_RS232Send, as the whole call is passed on.
int32_t KPX_RS232Write(int32_t port, const void* data, uint32_t count) {
  return KPX_RS232Send(port, data, count);
}

int32_t KPX_RS232WriteByte(int32_t port, int32_t value) {
  // Only the low 8 bits are sent, so 0x141 goes out as 0x41. The byte lives on this call's stack,
  // so a send hook must not keep the pointer.
  const uint8_t byte = static_cast<uint8_t>(value);
  return KPX_RS232Send(port, &byte, 1);
}

int32_t KPX_RS232Receive(int32_t port, void* buffer, uint32_t count) {
  const PlatformSerial device = checkedDevice(port, VEXLO_TEXT_INVALID_PORT("KPX_RS232Receive"),
                                              VEXLO_TEXT_PORT_NOT_OPENED("KPX_RS232Receive"));
  if (device == kPlatformInvalidSerial) return 0;
  uint32_t received = 0;
  if (platformSerialRead(device, buffer, count, &received)) {
    // A short read is still a success, and a zero byte marks where its data ends: 3 bytes received
    // of 8 put the zero at index 3. A full read has no room for it, so the buffer is then not
    // terminated.
    if (received < count) static_cast<uint8_t*>(buffer)[received] = 0;
    if (KPX_RS232ReceiveHook hook = loadHook(&KPX_RS232OnReceive)) hook(port, buffer, count);
    return 1;
  }
  reportLastError(VEXLO_W("KPX_RS232Receive"));
  if (KPX_RS232ErrorHook hook = loadHook(&KPX_RS232OnError)) hook(port, KPX_RS232_ERROR_RECEIVE);
  return 0;
}

int32_t KPX_RS232Reserved(int32_t, int32_t, int32_t) {
  return 0;
}
