// This system's CAN interfaces on the live bus (--can): a raw CAN socket per interface, served by
// the loop's thread beside the socketcand peers. A frame read carries the kernel's receive time;
// the frames for an interface go out at once where it takes them, else in order as soon as it does.
#include <algorithm>
#include <cstring>

#include "live/live_state.h"

namespace {
// The receive buffer asked of the system: a 4095-byte ISO 15765-2 message comes as 586 frames,
// back to back on a virtual interface, faster than a busy host may read them; this holds two (the
// kernel counts about 770 bytes a frame and doubles what is asked). An unprivileged process gets
// up to net.core.rmem_max.
const int kReceiveBuffer = 512 * 1024;
// Frames read from one interface in a round of the loop, so that the other inputs get their turn.
const int kFramesPerRound = 512;
const int kBatch = 64;
// Frames that wait for an interface whose transmit queue is full; further ones are dropped.
const size_t kOutLimit = 4096;
// How soon a full transmit queue is tried again: a raw CAN socket says ENOBUFS rather than
// waking a poll once the queue drains.
const std::chrono::milliseconds kSendRetry(1);
// Lost frames are told at most this often, as a flood would lose some in every read.
const std::chrono::seconds kLostNoteSpacing(1);
// A removed interface (an adapter unplugged) is looked for again this often.
const std::chrono::seconds kReopenSpacing(1);

std::string describe(const LiveBus& bus, const CanPort& port) {
  return port.interface + " (" + bus.networks[port.network].name + ")";
}

std::string bridgedNote(const LiveBus& bus, const CanPort& port) {
  const BusNetwork& network = bus.networks[port.network];
  return "bridged to " + network.interface + " (" + network.name + ")" +
         (port.fd ? ", CAN FD frames on" : ", classic CAN");
}

PlatformCanFrame toPlatform(const CanFrame& frame) {
  PlatformCanFrame out;
  out.id = frame.id;
  out.extended = frame.extended;
  out.fd = frame.fd;
  out.fdFlags = frame.fdFlags;
  out.length = frame.length;
  std::memcpy(out.data, frame.data, frame.length);
  return out;
}

CanFrame fromPlatform(const PlatformCanFrame& in, int64_t micros) {
  CanFrame frame;
  frame.id = in.id;
  frame.extended = in.extended;
  frame.fd = in.fd;
  frame.fdFlags = in.fdFlags;
  frame.length = std::min<uint8_t>(in.length, kFdMaxData);
  std::memcpy(frame.data, in.data, frame.length);
  frame.micros = micros;
  return frame;
}

void tellLost(LiveBus& bus, CanPort& port, LiveClock::time_point now) {
  liveNote(bus, describe(bus, port) + ": " + std::to_string(port.lostUntold) +
                    " received frames were lost: the host read them too late, and the socket's "
                    "receive buffer overflowed");
  port.lostUntold = 0;
  port.lostNoteAt = now + kLostNoteSpacing;
}

void portGone(LiveBus& bus, CanPort& port, const std::string& reason, LiveClock::time_point now) {
  liveNote(bus, describe(bus, port) + ": " + reason +
                    "; the frames for it are dropped until it is back (looked for every second)");
  if (port.lostUntold > 0) tellLost(bus, port, now);
  platformSocketClose(port.socket);
  port.socket = kPlatformNoSocket;
  port.out.clear();
  port.reopenAt = now + kReopenSpacing;
}

void portDown(LiveBus& bus, CanPort& port, const std::string& reason) {
  if (port.downTold) return;
  port.downTold = true;
  liveNote(bus, describe(bus, port) + ": " + reason +
                    "; the frames for it are dropped while it is, and it is read again once up");
}

// A frame passed: an interface that was told down is up again.
void passed(LiveBus& bus, CanPort& port) {
  if (!port.downTold) return;
  port.downTold = false;
  liveNote(bus, describe(bus, port) + " passes frames again");
}

// 1 sent, 0 the interface takes none now, -1 dropped (and told).
int trySend(LiveBus& bus, CanPort& port, const CanFrame& frame) {
  std::string error;
  int result = platformCanSend(port.socket, toPlatform(frame), error);
  switch (result) {
    case 1:
      passed(bus, port);
      return 1;
    case 0:
      return 0;
    case kPlatformCanGone:
      portGone(bus, port, error, LiveClock::now());
      return -1;
    case kPlatformCanDown:
      portDown(bus, port, error);
      return -1;
    default:
      noteOnce(bus, "can send " + port.interface + error,
               describe(bus, port) + " refuses a frame: " + error + "; it is dropped (told once)");
      return -1;
  }
}

void flush(LiveBus& bus, CanPort& port, LiveClock::time_point now) {
  while (!port.out.empty() && port.socket != kPlatformNoSocket) {
    int sent = trySend(bus, port, port.out.front());
    if (sent == 0) {
      port.retryAt = now + kSendRetry;
      return;
    }
    port.out.pop_front();
  }
}

void hold(LiveBus& bus, CanPort& port, const CanFrame& frame) {
  if (port.out.size() >= kOutLimit) {
    noteOnce(bus, "can full " + port.interface,
             describe(bus, port) + ": the interface takes frames more slowly than they come; " +
                 std::to_string(kOutLimit) + " wait for it, and further ones are dropped");
    return;
  }
  port.out.push_back(frame);
}

// `clockOffset`: the host's clock less the clock of the kernel's timestamps.
void receive(LiveBus& bus, CanPort& port, const PlatformCanFrame& in, int64_t clockOffset) {
  passed(bus, port);
  int64_t micros = in.stampMicros + clockOffset;
  if (in.remote) {
    noteOnce(bus, "can remote " + port.interface,
             describe(bus, port) +
                 ": remote frames are skipped, as the message entry point carries data frames "
                 "only (told once)");
    return;
  }
  if (in.error) {
    ReceivedMessage message;
    message.network = bus.networks[port.network].index;
    message.id = in.id;
    message.micros = micros;
    message.errorFrame = true;
    message.data.assign(in.data, in.data + kClassicMaxData);
    queueForModule(bus, std::move(message));
    return;
  }
  CanFrame frame = fromPlatform(in, micros);
  std::string error;
  if (!fitFrameToNetwork(bus.networks[port.network], frame, error)) {
    noteOnce(bus, "can skipped " + port.interface,
             describe(bus, port) + ": a frame is skipped: " + error + " (told once)");
    return;
  }
  frameFromNetwork(bus, port.network, frame, &port);
}
}  // namespace

bool openCanPorts(LiveBus& bus, const std::vector<CanTarget>& targets,
                  const std::vector<std::string>& networks, std::string& error) {
  for (size_t i = 0; i < targets.size(); ++i) {
    std::unique_ptr<CanPort> port(new CanPort());
    port->interface = targets[i].interface;
    for (size_t n = 0; n < bus.networks.size(); ++n) {
      if (bus.networks[n].name == networks[i]) port->network = static_cast<int>(n);
    }
    if (port->network < 0) {
      error = "--can " + port->interface + ": the project has no network '" + networks[i] + "'";
      return false;
    }
    std::string reason;
    port->socket = platformCanOpen(port->interface, kReceiveBuffer, port->fd, reason);
    if (port->socket == kPlatformNoSocket) {
      error = "--can " + port->interface + ": " + reason;
      closeCanPorts(bus);
      return false;
    }
    BusNetwork& network = bus.networks[port->network];
    if (network.fd && !port->fd) {
      // The bus is what the interface carries: the module's long messages leave in segments of 8.
      network.fd = false;
      liveNote(bus, port->interface +
                        " carries classic CAN only (its MTU is below 72): " + network.interface +
                        " (" + network.name + "), a CAN FD network, is served as classic CAN");
    }
    liveNote(bus, "SocketCAN interface " + port->interface + " " + bridgedNote(bus, *port));
    bus.canPorts.push_back(std::move(port));
  }
  return true;
}

void pollCanPorts(LiveBus& bus, bool readMore, LiveClock::time_point& wakeAt,
                  std::vector<PlatformPollEntry>& entries, std::vector<CanPort*>& polled) {
  for (const std::unique_ptr<CanPort>& owned : bus.canPorts) {
    CanPort& port = *owned;
    if (port.socket == kPlatformNoSocket) {
      wakeAt = std::min(wakeAt, port.reopenAt);
      continue;
    }
    if (!port.out.empty()) wakeAt = std::min(wakeAt, port.retryAt);
    if (port.lostUntold > 0) wakeAt = std::min(wakeAt, port.lostNoteAt);
    entries.push_back({port.socket, readMore, false, false, false});
    polled.push_back(&port);
  }
}

void serveCanPort(LiveBus& bus, CanPort& port, const PlatformPollEntry& entry,
                  LiveClock::time_point now) {
  // Gone since the wait, or not ready.
  if (port.socket != entry.socket || !entry.readable) return;
  PlatformCanFrame frames[kBatch];
  int taken = 0;
  // One batch at least, so that a failure the poll reports is read and cleared.
  do {
    std::string error;
    uint32_t lost = port.lostSeen;
    int count = platformCanReceive(port.socket, frames, kBatch, lost, error);
    if (count == kPlatformCanGone) {
      portGone(bus, port, error, now);
      return;
    }
    if (count == kPlatformCanDown) {
      portDown(bus, port, error);
      return;
    }
    if (count < 0) {
      noteOnce(bus, "can receive " + port.interface + error,
               describe(bus, port) + ": reading failed: " + error + " (told once)");
      return;
    }
    port.lostUntold += static_cast<uint32_t>(lost - port.lostSeen);
    port.lostSeen = lost;
    // Read side by side, so that the kernel's timestamps land on the host's clock where they are.
    int64_t clockOffset = liveMicros(bus) - platformCanClockMicros();
    for (int i = 0; i < count; ++i) receive(bus, port, frames[i], clockOffset);
    taken += count;
    if (count < kBatch) break;
  } while (taken < kFramesPerRound && bus.received.size() < kReceivedLimit);
  if (port.lostUntold > 0 && now >= port.lostNoteAt) tellLost(bus, port, now);
}

void canPortTimers(LiveBus& bus, CanPort& port, LiveClock::time_point now) {
  if (port.socket == kPlatformNoSocket) {
    if (now < port.reopenAt) return;
    std::string ignored;
    port.socket = platformCanOpen(port.interface, kReceiveBuffer, port.fd, ignored);
    if (port.socket == kPlatformNoSocket) {
      port.reopenAt = now + kReopenSpacing;
      return;
    }
    port.lostSeen = 0;
    port.downTold = false;
    liveNote(bus, port.interface + " is back, " + bridgedNote(bus, port));
    return;
  }
  if (!port.out.empty() && now >= port.retryAt) flush(bus, port, now);
  if (port.lostUntold > 0 && now >= port.lostNoteAt) tellLost(bus, port, now);
}

void sendToCanPort(LiveBus& bus, CanPort& port, const CanFrame& frame) {
  // Gone: dropped, as was told when it went.
  if (port.socket == kPlatformNoSocket) return;
  if (!port.out.empty()) {
    hold(bus, port, frame);
    return;
  }
  if (trySend(bus, port, frame) != 0) return;
  hold(bus, port, frame);
  port.retryAt = LiveClock::now() + kSendRetry;
  // The loop may be waiting longer than that.
  wakeLiveBus(bus);
}

void closeCanPorts(LiveBus& bus) {
  LiveClock::time_point now = LiveClock::now();
  for (const std::unique_ptr<CanPort>& port : bus.canPorts) {
    if (port->lostUntold > 0) tellLost(bus, *port, now);
    platformSocketClose(port->socket);
  }
  bus.canPorts.clear();
}
