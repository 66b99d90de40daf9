/*
 * Runs the live bus: one thread polls the wake socket, the listener, the peers and the CAN ports,
 * and serves whatever is ready. A frame from outside passes through frameFromNetwork, which
 * repeats it to the others on its network and then either hands it to the segment handling or
 * queues it for the module; the module's own messages enter by transmitOnNetwork. The bus's mutex
 * guards the shared state: the module's calls take it, the loop releases it while it waits, and
 * the inner helpers expect it to be held. startLiveBus binds its targets to the networks that
 * setLiveBusNetworks stored, so that call comes first.
 */
#include "live/live_bus.h"

#include <algorithm>
#include <cstdlib>

#include "isotp/diagnostic_ids.h"
#include "live/live_state.h"
#include "platform/host_can.h"
#include "vexlo/host_table.h"
#include "vexlo/records.h"

namespace {
// The longest the loop waits without looking at its timers.
const std::chrono::milliseconds kLongestWait(200);
// Bytes read from the peers in one round, shared among those ready, and at least this much each:
// a round of many busy peers adds little before the frames of the next round, a quiet peer's.
const size_t kRoundReadBytes = 4096;
// This takes over from nine ready peers on, where an equal share (4096 / 9 = 455) would fall below
// it.
const size_t kLeastRead = 512;

bool parsePort(const std::string& text, uint16_t& port) {
  // The digit check keeps out the signs and blanks that strtol would accept, and five digits fit
  // any long, so only the range is left to test: "65536" gets this far and fails there. Port 0
  // passes; whether it makes sense is the caller's to decide.
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// "HOST:PORT" or "[IPV6]:PORT"; a text without a colon is "PORT" when `portAlone`.
bool splitHostPort(const std::string& text, bool portAlone, std::string& host, uint16_t& port) {
  std::string portText;
  if (!text.empty() && text[0] == '[') {
    // For "[::1]:5000" the bracket closes at 4, so the host is the 3 characters from 1 and the
    // port starts at 6.
    size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return false;
    }
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
      if (!portAlone) return false;
      // `host` is left as the caller set it, so a default address survives a text that is only a
      // port.
      portText = text;
    } else {
      host = text.substr(0, colon);
      portText = text.substr(colon + 1);
      // An IPv6 address without brackets is refused, since its last colon cannot be told from the
      // one before a port.
      if (host.empty() || host.find(':') != std::string::npos) return false;
    }
  }
  // `host` may be written even when the port turns out wrong, which is why the callers parse into
  // a copy of their own.
  return parsePort(portText, port);
}

// Compares the text only and looks nothing up; the answer decides whether startLiveBus adds its
// note about who can reach the server.
bool isLoopback(const std::string& address) {
  return address == "localhost" || address == "::1" || address.compare(0, 4, "127.") == 0;
}

uint32_t flagsOf(const CanFrame& frame) {
  uint32_t flags = 0;
  if (frame.extended) flags |= VEXLO_FLAG_EXTENDED_ID;
  if (frame.fd) flags |= VEXLO_FLAG_LONG_FORMAT;
  return flags;
}

// Reads until nothing waits, as a byte left behind would end the next poll at once. Until the flag
// is cleared here, wakeLiveBus sends no further byte.
void drainWake(LiveBus& bus) {
  char bytes[64];
  std::string ignored;
  while (platformSocketReceive(bus.wake[0], bytes, sizeof bytes, ignored) > 0) {
  }
  bus.wakePending.store(false);
}

// The text "closed by the peer" marks an orderly end, here and in readLeaving, so it must stay the
// same as what the platform's receive reports. A client that ends that way is passed on with an
// empty reason.
void peerEnded(LiveBus& bus, Peer& peer, const std::string& error, LiveClock::time_point now) {
  if (peer.remote) {
    remoteFailed(bus, peer, error, now);
  } else {
    clientGone(bus, peer, error == "closed by the peer" ? "" : error, false, now);
  }
}

// The whole elements that the peer's reader holds; a client told to go is served no more, but for
// what it sent before it was dropped.
void serveElements(LiveBus& bus, Peer& peer, LiveClock::time_point now) {
  std::string element;
  std::string error;
  // Checked anew for each element, because serving one may drop the client or close the server's
  // socket, and closePeer replaces the reader as well.
  while (!peer.gone && (!peer.closing || peer.servesInput) &&
         (!peer.remote || peer.socket != kPlatformNoSocket)) {
    SocketcandTake take = socketcandTake(peer.reader, element, error);
    if (take == kSocketcandNeedMore) break;
    if (take == kSocketcandMalformed) {
      if (peer.remote) {
        remoteFailed(bus, peer, "the server sent " + error, now);
      } else if (peer.closing) {
        // This client already has its farewell, so no second reason is given; its remaining input
        // is just no longer served.
        peer.servesInput = false;
      } else {
        clientGone(bus, peer, error, true, now);
      }
      break;
    }
    if (peer.remote) {
      remoteElement(bus, peer, element, now);
    } else {
      serveElement(bus, peer, element, now);
    }
  }
}

// Receives once and serves the whole elements; false when the connection ended or failed, with
// why in `error`. `received` is 0 when nothing waited.
bool readOnce(LiveBus& bus, Peer& peer, size_t most, LiveClock::time_point now, long& received,
              std::string& error) {
  char bytes[kRoundReadBytes];
  received = platformSocketReceive(peer.socket, bytes, std::min(most, sizeof bytes), error);
  if (received < 0) return false;
  if (received > 0) {
    socketcandFeed(peer.reader, bytes, static_cast<size_t>(received));
    serveElements(bus, peer, now);
  }
  return true;
}

void readPeer(LiveBus& bus, Peer& peer, size_t most, LiveClock::time_point now) {
  long received = 0;
  std::string error;
  if (!readOnce(bus, peer, most, now, received, error)) peerEnded(bus, peer, error, now);
}

// The connection failed or was reset (`error`, when a send said so): what the peer sent before
// still counts, as far as the system kept it.
void connectionBroken(LiveBus& bus, Peer& peer, std::string error, LiveClock::time_point now) {
  // Bounded: a system that keeps the input of a reset connection holds at most its buffer.
  for (int i = 0; i < 1024; ++i) {
    // Serving what was read can itself drop the peer or close its socket, so this is looked at
    // before each further read.
    if (peer.gone || peer.closing || peer.socket == kPlatformNoSocket) break;
    long received = 0;
    std::string ended;
    if (!readOnce(bus, peer, kRoundReadBytes, now, received, ended)) {
      // A reason that came from a failed send is kept; the read's own reason only fills an empty
      // one.
      if (error.empty()) error = ended;
      break;
    }
    if (received == 0) break;
  }
  if (peer.gone || peer.socket == kPlatformNoSocket) return;
  // The peer was already told to go and why, so all that remains is to close it.
  if (peer.closing) {
    closePeer(peer);
    return;
  }
  peerEnded(bus, peer, error.empty() ? "the connection failed" : error, now);
}

void writePeer(LiveBus& bus, Peer& peer, LiveClock::time_point now) {
  std::string error;
  if (!flushPeer(peer, error)) connectionBroken(bus, peer, error, now);
}

// A client told to go: the input it sent before it was dropped is served, the rest read away;
// once it ends its stream after the host ended its own, the connection closes in order.
void readLeaving(LiveBus& bus, Peer& peer, LiveClock::time_point now) {
  char bytes[16384];
  size_t room = sizeof bytes;
  if (peer.inputToServe == 0) peer.servesInput = false;
  // The read must not cross from the input that came before the drop into what came later. With
  // 100 bytes to serve it takes at most 100; once they are served, later reads take up to 16384
  // and throw them away.
  if (peer.servesInput && peer.inputToServe < room) room = peer.inputToServe;
  std::string error;
  long received = platformSocketReceive(peer.socket, bytes, room, error);
  if (received < 0) {
    // serveRound stops asking for input from here on. If the farewell is not out yet, an orderly
    // end does not close the socket here: flushPeer does so once the last byte is sent, or the
    // closeBy limit ends it.
    peer.inputEnded = true;
    peer.servesInput = false;
    if (peer.writeShut || error != "closed by the peer") closePeer(peer);
    return;
  }
  if (received == 0 || !peer.servesInput) return;
  peer.inputToServe -= std::min(peer.inputToServe, static_cast<size_t>(received));
  socketcandFeed(peer.reader, bytes, static_cast<size_t>(received));
  serveElements(bus, peer, now);
  if (peer.inputToServe == 0) peer.servesInput = false;
}

void serveLeaving(LiveBus& bus, Peer& peer, const PlatformPollEntry& entry,
                  LiveClock::time_point now) {
  // A poll can report a socket readable unasked, as after a hangup; once the input has ended there
  // is nothing more to read.
  if (entry.readable && entry.wantRead) readLeaving(bus, peer, now);
  std::string error;
  // The read above may already have closed the client, which `gone` shows.
  if (!peer.gone && entry.writable && !flushPeer(peer, error)) closePeer(peer);
}

// One round of the loop: wait for the sockets or the next timer, then serve what is ready.
void serveRound(LiveBus& bus) {
  std::vector<PlatformPollEntry> entries;
  std::vector<Peer*> polled;
  std::vector<CanPort*> polledPorts;
  int timeout = 0;
  {
    // The mutex is held to build the list and again to serve it, but not during the poll, so that
    // other threads can queue frames meanwhile. The Peer pointers outlast the wait, as a closed
    // client is only marked gone and is erased at the end of a round.
    std::lock_guard<std::mutex> lock(bus.mutex);
    LiveClock::time_point now = LiveClock::now();
    LiveClock::time_point wakeAt = nextTransferEvent(bus, now + kLongestWait);
    // The order of the entries is relied on after the wait: the wake socket, the listener if there
    // is one, the peers as in `polled`, then the CAN ports as in `polledPorts`.
    entries.push_back({bus.wake[0], true, false, false, false});
    if (bus.listener != kPlatformNoSocket) {
      entries.push_back({bus.listener, true, false, false, false});
    }
    // While the module is behind, peers are left unread, so the waiting falls on their connections
    // rather than on this queue. takeReceivedMessages wakes the loop when it empties a queue that
    // had reached this limit.
    bool readMore = bus.received.size() < kPeerReadLimit;
    for (const std::unique_ptr<Peer>& owned : bus.peers) {
      Peer& peer = *owned;
      if (peer.remote) {
        RemoteServer& remote = *peer.remote;
        if (remote.phase == RemoteServer::kIdle) {
          // An idle server has no connection to poll; it only sets when the loop must wake to try
          // it again.
          wakeAt = std::min(wakeAt, remote.retryAt);
          continue;
        }
        if (remote.phase != RemoteServer::kLive) wakeAt = std::min(wakeAt, remote.deadline);
      }
      if (peer.closing) wakeAt = std::min(wakeAt, peer.closeBy);
      bool pending = peer.out.size() > peer.outStart;
      if (pending && peer.holdUntil > now) wakeAt = std::min(wakeAt, peer.holdUntil);
      bool connecting = peer.remote && peer.remote->phase == RemoteServer::kConnecting;
      // Output held back until a later time does not ask for writability: the socket is probably
      // writable already, and the poll would return at once, over and over, until then.
      bool wantWrite = connecting || (pending && peer.holdUntil <= now);
      // A client told to go is read to its end whatever waits for the module: input left unread
      // would reset the connection.
      bool wantRead = peer.closing ? !peer.inputEnded : readMore && !connecting;
      entries.push_back({peer.socket, wantRead, wantWrite, false, false});
      polled.push_back(&peer);
    }
    pollCanPorts(bus, bus.received.size() < kReceivedLimit, wakeAt, entries, polledPorts);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count();
    // The cast cuts off fractions, so one is added: with 3.7 ms left the count is 3 and the wait
    // 4, and the timer is due on waking instead of being missed by a moment. A time already past
    // gives 0.
    timeout = static_cast<int>(std::max<long long>(0, wait + 1));
  }
  platformPoll(entries.data(), entries.size(), timeout);

  std::lock_guard<std::mutex> lock(bus.mutex);
  LiveClock::time_point now = LiveClock::now();
  size_t first = 1;
  if (entries[0].readable) drainWake(bus);
  // The listener is opened before this thread starts and closed after it was joined, so this test
  // comes out as it did when the entries were built.
  if (bus.listener != kPlatformNoSocket) {
    if (entries[1].readable) acceptClients(bus, now);
    first = 2;
  }
  size_t reading = 0;
  for (size_t i = 0; i < polled.size(); ++i) reading += entries[first + i].readable ? 1 : 0;
  // With 3 peers ready each gets 1365 bytes, with 16 it is 512. The inner maximum avoids a
  // division by zero when none is.
  size_t share = std::max(kLeastRead, kRoundReadBytes / std::max<size_t>(reading, 1));
  for (size_t i = 0; i < polled.size(); ++i) {
    Peer& peer = *polled[i];
    const PlatformPollEntry& entry = entries[first + i];
    // Closed, or connected anew, since the wait: the entry speaks of another socket.
    if (peer.gone || peer.socket != entry.socket) continue;
    if (peer.remote && peer.remote->phase == RemoteServer::kConnecting) {
      // Readiness of either kind means that the connection attempt has an outcome, good or bad.
      if (entry.readable || entry.writable) remoteWritable(bus, peer, now);
      continue;
    }
    if (peer.closing) {
      serveLeaving(bus, peer, entry, now);
      continue;
    }
    // Ready for what was not asked: the connection failed or was reset.
    if ((entry.readable && !entry.wantRead) || (entry.writable && !entry.wantWrite)) {
      connectionBroken(bus, peer, "", now);
      continue;
    }
    if (entry.writable) writePeer(bus, peer, now);
    // The write before this may have closed the peer, so the entry is checked against its socket
    // once more.
    if (entry.readable && !peer.gone && peer.socket == entry.socket)
      readPeer(bus, peer, share, now);
  }
  for (size_t i = 0; i < polledPorts.size(); ++i) {
    serveCanPort(bus, *polledPorts[i], entries[first + polled.size() + i], now);
  }
  // Comes after the reads, so that flow control that arrived in this round already counts for the
  // transfers.
  advanceTransfers(bus, now);
  expireReceptions(bus, now);
  for (const std::unique_ptr<Peer>& owned : bus.peers) {
    Peer& peer = *owned;
    // queueToPeer only notes this failure, as it may run on another thread or in the middle of a
    // walk over the peers; the server is given up here, on the bus's own thread.
    if (peer.remote && !peer.failure.empty()) {
      remoteFailed(bus, peer, peer.failure, now);
      peer.failure.clear();
    }
    if (peer.remote) remoteTimers(bus, peer, now);
    // Ends the wait for a client that neither reads its farewell nor ends its stream.
    if (peer.closing && !peer.gone && now >= peer.closeBy) closePeer(peer);
  }
  for (const std::unique_ptr<CanPort>& port : bus.canPorts) canPortTimers(bus, *port, now);
  // Erased last, since `polled` holds plain pointers to these peers throughout the round.
  bus.peers.erase(std::remove_if(bus.peers.begin(), bus.peers.end(),
                                 [](const std::unique_ptr<Peer>& peer) { return peer->gone; }),
                  bus.peers.end());
}

void serve(LiveBus* bus) {
  while (!bus->stopping.load()) serveRound(*bus);
}
}  // namespace

int64_t liveMicros(LiveBus& bus) {
  return bus.clock.nowMicros();
}

void liveNote(LiveBus& bus, const std::string& note) {
  bus.outputs.note(note);
}

void wakeLiveBus(LiveBus& bus) {
  // The holding thread's wakes are only remembered; releaseLiveBusWakes turns them all into one.
  if (bus.wakesHeld && std::this_thread::get_id() == bus.holder) {
    bus.wakeHeldBack = true;
    return;
  }
  // The exchange gives true when a byte is already on its way, so a burst of wakes costs a single
  // send.
  if (!bus.running || bus.wakePending.exchange(true)) return;
  std::string ignored;
  char byte = 1;
  platformSocketSend(bus.wake[1], &byte, 1, ignored);
}

void sendQueued(LiveBus& bus) {
  if (bus.wakesHeld && std::this_thread::get_id() == bus.holder) {
    bus.sendHeldBack = true;
    return;
  }
  if (!bus.running) return;
  // The bus's own thread sends what its round queued once the round is done.
  if (std::this_thread::get_id() == bus.thread.get_id()) {
    wakeLiveBus(bus);
    return;
  }
  // Sent from this thread rather than through the bus's thread: a frame that the module answers
  // with goes out without waking another thread first.
  bool left = false;
  LiveClock::time_point now = LiveClock::now();
  for (const std::unique_ptr<Peer>& owned : bus.peers) {
    Peer& peer = *owned;
    // A peer that is closing is left to the bus's thread, because flushing it can shut down or
    // close its socket.
    if (peer.out.size() == peer.outStart || peer.closing || peer.gone ||
        peer.socket == kPlatformNoSocket) {
      continue;
    }
    std::string error;
    // A failed connection is the bus's thread's to close; it finds out when it looks.
    if (peer.holdUntil > now || !flushPeer(peer, error) || peer.out.size() > peer.outStart) {
      // Covers held output, a failed send and a partial one alike; the wake makes the loop poll
      // these sockets.
      left = true;
    }
  }
  if (left) wakeLiveBus(bus);
}

// The key alone decides, so a note whose text varies, say by a length, is still given once.
void noteOnce(LiveBus& bus, const std::string& key, const std::string& note) {
  if (bus.notesGiven.insert(key).second) liveNote(bus, note);
}

bool parseListenAddress(const std::string& text, ListenAddress& address, std::string& error) {
  ListenAddress parsed;
  if (!splitHostPort(text, true, parsed.address, parsed.port)) {
    error = "--listen needs [ADDRESS:]PORT with a port from 0 to 65535, not '" + text + "'";
    return false;
  }
  address = parsed;
  return true;
}

bool parseConnectTarget(const std::string& text, ConnectTarget& target, std::string& error) {
  ConnectTarget parsed;
  std::string where = text;
  size_t slash = text.find('/');
  // "host:5000/can1" names the bus can1; without a slash the target keeps the bus it has by
  // default.
  if (slash != std::string::npos) {
    parsed.bus = text.substr(slash + 1);
    where = text.substr(0, slash);
  }
  // The bus name travels inside a socketcand element, where blanks separate the words and angle
  // brackets delimit the whole. Port 0 is refused here, though --listen takes it, as there is
  // nothing to connect to at port 0.
  bool busOk = !parsed.bus.empty() && parsed.bus.find_first_of(" <>\t") == std::string::npos;
  if (!busOk || !splitHostPort(where, false, parsed.host, parsed.port) || parsed.port == 0) {
    error = "--connect needs HOST:PORT[/BUS] with a port from 1 to 65535, not '" + text + "'";
    return false;
  }
  target = parsed;
  return true;
}

bool parseCanTarget(const std::string& text, CanTarget& target, std::string& error) {
  if (!platformCanSupported()) {
    error = "--can " + text +
            ": SocketCAN exists on Linux only; join a socketcand server beside the adapter "
            "instead (--connect)";
    return false;
  }
  CanTarget parsed;
  size_t equals = text.find('=');
  // Without an equals sign the count is npos, and the whole text is the interface.
  parsed.interface = text.substr(0, equals);
  if (equals != std::string::npos) parsed.network = text.substr(equals + 1);
  if (parsed.interface.empty() || (equals != std::string::npos && parsed.network.empty())) {
    error = "--can needs IFACE or IFACE=NETWORK, not '" + text + "'";
    return false;
  }
  target = parsed;
  return true;
}

bool resolveCanTargets(std::vector<CanTarget>& targets,
                       const std::vector<NetworkInterface>& networks, std::string& error) {
  for (size_t i = 0; i < targets.size(); ++i) {
    CanTarget& target = targets[i];
    for (size_t j = 0; j < i; ++j) {
      if (targets[j].interface == target.interface) {
        error = "--can " + target.interface + " is given twice: an interface carries one network";
        return false;
      }
    }
    // Left empty on purpose: startLiveBus binds these together with the buses of --connect.
    if (target.network.empty()) continue;
    // A list of one lends this option the name matching of the interface mappings; their error
    // text is replaced by one that speaks of --can.
    std::vector<InterfaceMapping> named(1, InterfaceMapping{target.interface, target.network});
    std::string ignored;
    if (!resolveInterfaceMappings(named, networks, ignored)) {
      error = "--can " + target.interface + "=" + target.network +
              ": the project has no network or interface '" + target.network +
              "' (vexlo_host --networks lists them)";
      return false;
    }
    // From here on this is the project's own network name, which openCanPorts compares exactly.
    target.network = named.front().network;
  }
  return true;
}

// Turns the project's network index into a position in `bus.networks`. Peers and ports store the
// position, while messages to and from the module carry the index; the two must not be mixed.
int busNetworkOf(const LiveBus& bus, int32_t index) {
  for (size_t i = 0; i < bus.networks.size(); ++i) {
    if (bus.networks[i].index == index) return static_cast<int>(i);
  }
  return -1;
}

int busNetworkNamed(LiveBus& bus, const std::string& busName) {
  std::string name = networkOfMappedInterface(bus.map, bus.projectNetworks, busName);
  for (size_t i = 0; i < bus.networks.size(); ++i) {
    // An empty name means that nothing matched, and it must not find a network that happens to
    // have no name.
    if (!name.empty() && bus.networks[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool fitFrameToNetwork(const BusNetwork& network, CanFrame& frame, std::string& error) {
  std::string where = " on " + network.interface + " (" + network.name + ")";
  if (!network.fd && frame.length > kClassicMaxData) {
    error = std::to_string(frame.length) + " data bytes do not fit a classic CAN frame" + where;
    return false;
  }
  if (!network.fd && frame.fd) {
    error = "a CAN FD frame does not travel on classic CAN" + where;
    return false;
  }
  // A frame marked as CAN FD is brought to a length that exists there, such as 9 bytes to 12. One
  // without the mark is not changed, so 9 bytes are refused by the next test.
  if (frame.fd) frame.length = static_cast<uint8_t>(fdLengthFor(frame.length));
  if (network.fd && !isFdLength(frame.length)) {
    error = std::to_string(frame.length) +
            " data bytes are no CAN FD length (0-8, 12, 16, 20, 24, 32, 48, 64)" + where;
    return false;
  }
  // On a CAN FD network an unmarked frame of 12 bytes becomes a CAN FD frame. On classic CAN the
  // checks above leave nothing that could set this.
  frame.fd = frame.fd || frame.length > kClassicMaxData;
  return true;
}

// Tells whether a frame on this network would reach anyone: a peer that takes frames or an
// interface whose socket is open.
bool networkHasPeers(const LiveBus& bus, int network) {
  for (const std::unique_ptr<Peer>& peer : bus.peers) {
    if (peer->network == network && peer->receivesFrames && !peer->closing && !peer->gone) {
      return true;
    }
  }
  for (const std::unique_ptr<CanPort>& port : bus.canPorts) {
    if (port->network == network && port->socket != kPlatformNoSocket) return true;
  }
  return false;
}

void emitFrame(LiveBus& bus, int network, const CanFrame& frame, const void* origin,
               FrameSource source) {
  // Only the host's own frames are logged here; those from peers and from a replay are not.
  if (source == kFromHost) {
    const BusNetwork& where = bus.networks[network];
    bus.log.logFrame(where.interface, frame);
  }
  // Each form of the text is built when the first peer needs it and then shared by the others.
  std::string asFrame;
  std::string asFdFrame;
  std::string asSend;
  bool queued = false;
  for (const std::unique_ptr<Peer>& owned : bus.peers) {
    Peer& peer = *owned;
    if (&peer == origin || peer.network != network || !peer.receivesFrames || peer.closing ||
        peer.gone) {
      continue;
    }
    // A client of the server reads frames, CAN FD ones as "fdframe" once it has shown that it
    // speaks them (python-can reads "frame" alone, of any length); a server the host joined is
    // told what to send.
    bool asFd = !peer.remote && peer.speaksFd && frame.fd;
    std::string& text = peer.remote ? asSend : asFd ? asFdFrame : asFrame;
    if (text.empty()) {
      text = peer.remote ? socketcandSendElement(frame)
             : asFd      ? socketcandFdFrameElement(frame)
                         : socketcandFrameElement(frame);
    }
    queueToPeer(bus, peer, text);
    queued = true;
  }
  // Sent after the walk, so that sendQueued goes through the peers once for the whole frame.
  if (queued) sendQueued(bus);
  // A replayed frame is shown to the peers but never put on a CAN interface.
  if (source == kFromReplay) return;
  for (const std::unique_ptr<CanPort>& port : bus.canPorts) {
    // The port that a frame came from is skipped, as its peer is above, or the frame would go back
    // to its sender. Frames with a null origin go to all.
    if (port->network == network && port.get() != origin) sendToCanPort(bus, *port, frame);
  }
}

void frameFromPeer(LiveBus& bus, Peer& peer, CanFrame frame) {
  // A peer's frame is stamped with the host's time of arrival; frames of CAN ports come stamped
  // already and enter by frameFromNetwork directly.
  frame.micros = liveMicros(bus);
  frameFromNetwork(bus, peer.network, frame, &peer);
}

void frameFromNetwork(LiveBus& bus, int network, const CanFrame& frame, const void* origin) {
  // Passed on before the segment handling, so that the other peers also see the frames of a
  // segmented message that the module does not get one by one.
  emitFrame(bus, network, frame, origin, kFromPeer);
  takeFlowControl(bus, network, frame);
  // A diagnostic frame is queued as it stands only when receiveSegment returns true; other frames
  // are queued without asking it.
  if (isDiagnosticId(bus.networks[network].diagnostic, frame.id, frame.extended) &&
      !receiveSegment(bus, network, frame)) {
    return;
  }
  ReceivedMessage message;
  message.network = bus.networks[network].index;
  message.id = frame.id;
  message.flags = flagsOf(frame);
  message.micros = frame.micros;
  message.data.assign(frame.data, frame.data + frame.length);
  queueForModule(bus, std::move(message));
}

void queueForModule(LiveBus& bus, ReceivedMessage message) {
  // No limit is applied here: the loop keeps the queue in bounds by not reading while it is long.
  bus.received.push_back(std::move(message));
  // Costs a system call only while the loop sleeps: once for a burst.
  if (bus.moduleWakeup != nullptr) platformWakeupSignal(*bus.moduleWakeup);
}

void queueToPeer(LiveBus& bus, Peer& peer, const std::string& text) {
  if (peer.closing || peer.gone) return;
  peer.out += text;
  // Bytes before `outStart` are sent already and do not count as waiting.
  size_t waiting = peer.out.size() - peer.outStart;
  if (waiting <= kPeerQueueLimit) return;
  if (peer.remote) {
    peer.failure = "the server reads too slowly: " + std::to_string(waiting) + " bytes wait for it";
    // Stops further frames from piling up until the loop has dealt with the failure.
    peer.receivesFrames = false;
    return;
  }
  std::string network = peer.network >= 0 ? " (" + bus.networks[peer.network].interface + ")" : "";
  liveNote(bus, peer.label + network + " reads too slowly: " + std::to_string(waiting) +
                    " bytes wait for it; it is dropped");
  sayFarewell(peer,
              socketcandErrorElement("dropped: more than " + std::to_string(kPeerQueueLimit) +
                                     " bytes waited for this client to read them"),
              true, true, LiveClock::now());
}

bool flushPeer(Peer& peer, std::string& error) {
  while (peer.outStart < peer.out.size()) {
    long sent = platformSocketSend(peer.socket, peer.out.data() + peer.outStart,
                                   peer.out.size() - peer.outStart, error);
    if (sent < 0) return false;
    // The system takes no more now. That is a success too, so callers compare `outStart` with the
    // size to learn whether something is left.
    if (sent == 0) break;
    // Where the sent bytes end: inside an element or between two.
    for (size_t i = peer.outStart + static_cast<size_t>(sent); i > peer.outStart; --i) {
      char c = peer.out[i - 1];
      if (c == '<' || c == '>') {
        // After "< ok >< fra" the last bracket is an opening one, so an element is half sent. A
        // piece without any bracket leaves the flag as it was. sayFarewell depends on it.
        peer.insideElement = c == '<';
        break;
      }
    }
    peer.outStart += static_cast<size_t>(sent);
  }
  if (peer.outStart == peer.out.size()) {
    peer.out.clear();
    peer.outStart = 0;
    // With both directions finished the socket can close. Otherwise only the sending side ends, so
    // the client sees the end of the stream while its input is still being read.
    if (peer.closing && peer.inputEnded) {
      closePeer(peer);
    } else if (peer.closing && !peer.writeShut) {
      platformSocketShutdownWrite(peer.socket);
      peer.writeShut = true;
    }
  }
  return true;
}

void sayFarewell(Peer& peer, const std::string& element, bool dropQueued, bool serveInput,
                 LiveClock::time_point now) {
  // The first farewell stands: a second one would push back the time limit and follow a stream
  // that may already be ended.
  if (peer.closing || peer.gone) return;
  if (dropQueued) {
    // The element that is half sent is finished, so that the client can read the farewell after
    // it.
    size_t cut = peer.outStart;
    // With "me can0 >< frame" unsent, the cut falls right after the first '>'. The sent part
    // before `outStart` stays in the string, so that position remains valid.
    if (peer.insideElement) cut = peer.out.find('>', peer.outStart) + 1;
    peer.out.resize(cut);
  }
  // Only queued here; the loop sends it, and flushPeer then ends the sending side.
  peer.out += element;
  peer.receivesFrames = false;
  peer.closing = true;
  peer.closeBy = now + kFarewellLinger;
  peer.servesInput = serveInput;
  // Counts what waits in the system at this moment; readLeaving serves that much and discards what
  // comes later.
  peer.inputToServe = serveInput ? platformSocketPendingInput(peer.socket) : 0;
  // Room in the system's buffer for the farewell beside what it holds already: the system keeps
  // delivering it, and the end of the stream, to a client that reads only after the host closed.
  platformSocketSetSendBuffer(peer.socket, 2 * kClientSendBuffer);
}

void closePeer(Peer& peer) {
  // Input left unread makes the system reset the connection, which may cost the peer the last
  // thing it was sent (often why it is closed): it is read away first, as far as it has come.
  char ignored[4096];
  std::string error;
  // At most 64 reads of 4096 bytes, 256 KiB, so a peer that keeps sending cannot hold the caller,
  // and the mutex with it, for long.
  for (int i = 0; i < 64 && peer.socket != kPlatformNoSocket &&
                  platformSocketReceive(peer.socket, ignored, sizeof ignored, error) > 0;
       ++i) {
  }
  platformSocketClose(peer.socket);
  peer.socket = kPlatformNoSocket;
  peer.out.clear();
  peer.outStart = 0;
  peer.insideElement = false;
  // Half an element from the old connection must not be joined to the first bytes of a server's
  // next one.
  peer.reader = SocketcandReader();
  peer.receivesFrames = false;
  peer.closing = false;
  peer.writeShut = false;
  peer.inputEnded = false;
  peer.servesInput = false;
  peer.inputToServe = 0;
  // A server the host joined stays, to be tried again.
  if (!peer.remote) peer.gone = true;
}

void LiveBusDeleter::operator()(LiveBus* bus) const {
  delete bus;
}

LiveBusHandle makeLiveBus(HostOutputs& outputs, HostClock& clock, FrameLog& log) {
  return LiveBusHandle(new LiveBus(outputs, clock, log));
}

void setLiveBusNetworks(LiveBus& bus, const ProjectDatabase& db,
                        const std::vector<InterfaceMapping>& map) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  bus.map = map;
  bus.projectNetworks = projectNetworks(db);
  // Peers and ports refer to networks by position, so this list must not be rebuilt once they
  // exist.
  bus.networks.clear();
  for (const NetworkInterface& project : bus.projectNetworks) {
    BusNetwork network;
    network.index = project.index;
    network.name = project.name;
    network.interface = project.interface;
    network.fd = project.fd;
    bus.networks.push_back(network);
  }
  for (const HostObject& object : db.objects) {
    const DatabaseMessage* message = object.database.get();
    // Only diagnostic messages declare identifiers; frameFromNetwork consults these to decide
    // which frames may be segments.
    if (message == nullptr || message->diagnostic == DatabaseMessage::kNotDiagnostic) continue;
    int network = busNetworkOf(bus, object.network);
    if (network < 0) continue;
    DiagnosticId declared;
    declared.id = message->id;
    declared.extended = message->extended;
    declared.hasPartner = message->hasFlowControlId;
    declared.partner = message->flowControlId;
    bus.networks[network].diagnostic.declared.push_back(declared);
  }
}

bool startLiveBus(LiveBus& bus, const LiveBusOptions& options, std::string& error) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  // Nothing was asked for: this succeeds without a thread, and `running` stays false, which the
  // sending and waking functions check.
  if (!options.listen && options.connects.empty() && options.cans.empty()) return true;
  // Each target's bus, and each interface without a network of its own, stands for a network: its
  // --map, its interface, or the one guess allowed among them all.
  std::vector<std::string> names;
  for (const ConnectTarget& target : options.connects) names.push_back(target.bus);
  for (const CanTarget& target : options.cans) {
    if (target.network.empty()) names.push_back(target.interface);
  }
  std::vector<std::string> networks;
  std::string note;
  std::string reason;
  std::string which = options.cans.empty()       ? "--connect: "
                      : options.connects.empty() ? "--can: "
                                                 : "--connect and --can: ";
  if (!bindInterfaces(names, bus.map, bus.projectNetworks, networks, note, reason)) {
    error = which + reason;
    return false;
  }
  std::vector<std::string> canNetworks;
  // The results come in the order of `names`: first one for each --connect, then one for each
  // --can without a network. With two connects, the first such interface takes networks[2].
  // `canNetworks` ends up with one entry per interface, as openCanPorts walks both lists with one
  // index.
  size_t bound = options.connects.size();
  for (const CanTarget& target : options.cans) {
    canNetworks.push_back(target.network.empty() ? networks[bound++] : target.network);
  }
  if (!openCanPorts(bus, options.cans, canNetworks, error)) return false;
  if (!note.empty()) liveNote(bus, which + note);
  if (!platformSocketsStart(error) || !platformSocketPair(bus.wake, error)) return false;
  if (options.listen) {
    const ListenAddress& at = options.listenAt;
    bus.listener = platformListen(at.address, at.port, error);
    if (bus.listener == kPlatformNoSocket) {
      error = "cannot listen on " + at.address + ":" + std::to_string(at.port) + ": " + error;
      return false;
    }
    // With port 0 the system picks one, so the note asks the socket for its port. An IPv6 address
    // gets the brackets that --listen itself expects.
    std::string where =
        at.address.find(':') != std::string::npos ? "[" + at.address + "]" : at.address;
    where += ":" + std::to_string(platformSocketLocalPort(bus.listener));
    std::string buses = bus.networks.empty() ? "no buses"
                                             : "buses " + bus.networks.front().interface + " to " +
                                                   bus.networks.back().interface;
    liveNote(bus, "socketcand server on " + where + ": " + buses + " (vexlo_host --networks)");
    if (!isLoopback(at.address)) {
      liveNote(bus,
               "the server on " + where +
                   " exposes the module's networks: whoever reaches it reads and sends frames");
    }
  }
  for (size_t i = 0; i < options.connects.size(); ++i) {
    std::string name = networks[i];
    int network = -1;
    for (size_t n = 0; n < bus.networks.size(); ++n) {
      if (bus.networks[n].name == name) network = static_cast<int>(n);
    }
    addRemote(bus, options.connects[i], network);
  }
  // The mutex is still held, so the new thread's first round waits until `bus.thread` is assigned;
  // sendQueued compares against it.
  bus.running = true;
  bus.thread = std::thread(serve, &bus);
  return true;
}

void stopLiveBus(LiveBus& bus) {
  {
    std::lock_guard<std::mutex> lock(bus.mutex);
    // Makes a second call, or one without a start, do nothing.
    if (!bus.running) return;
    bus.stopping.store(true);
    // Cleared so that a byte is sent even if an earlier wake is marked as pending.
    bus.wakePending.store(false);
    wakeLiveBus(bus);
  }
  // Joined without the mutex, which the thread needs to finish its round. Only afterwards is it
  // sure that nobody polls the sockets closed below.
  bus.thread.join();
  std::lock_guard<std::mutex> lock(bus.mutex);
  bus.running = false;
  for (std::unique_ptr<Peer>& peer : bus.peers) {
    std::string ignored;
    // One last try for what is queued; what the system does not take now is discarded by the
    // close.
    flushPeer(*peer, ignored);
    closePeer(*peer);
  }
  bus.peers.clear();
  platformSocketClose(bus.listener);
  bus.listener = kPlatformNoSocket;
  closeCanPorts(bus);
  for (PlatformSocket& socket : bus.wake) {
    platformSocketClose(socket);
    socket = kPlatformNoSocket;
  }
}

bool liveBusServesPeers(LiveBus& bus) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  return bus.running;
}

void transmitOnNetwork(LiveBus& bus, const SentMessage& message) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  int where = busNetworkOf(bus, int32_t(message.network->index));
  if (where < 0) return;
  bool extended = (message.flags & VEXLO_FLAG_EXTENDED_ID) != 0 || isExtendedId(message.id);
  bool longFormat = (message.flags & VEXLO_FLAG_LONG_FORMAT) != 0;
  int length = message.length;
  bool fd = bus.networks[where].fd;
  // 20 bytes are one frame on a CAN FD network but a segmented transfer on classic CAN. Its first
  // step is taken right away, and the wake lets the loop work out its timeout anew with the
  // transfer in mind.
  if (length > (fd ? kFdMaxData : kClassicMaxData)) {
    startTransfer(bus, where, message.id, extended, message.data, length);
    advanceTransfers(bus, LiveClock::now());
    wakeLiveBus(bus);
    return;
  }
  // A long-format message on a classic network goes out as a classic frame.
  bool fdFrame = fd && (longFormat || length > kClassicMaxData);
  CanFrame frame = makeFrame(message.id, extended, fdFrame, message.data, length,
                             fdFrame ? fdLengthFor(length) : length);
  frame.micros = message.micros;
  // Reached even when no thread runs: the frame is then logged and finds no peers.
  emitFrame(bus, where, frame, nullptr, kFromHost);
}

void showReplayedFrame(LiveBus& bus, int32_t network, uint32_t id, uint32_t flags,
                       const uint8_t* data, int length) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  if (!bus.running) return;
  int where = busNetworkOf(bus, network);
  // A replayed message longer than one CAN FD frame is left out; nothing is segmented here.
  if (where < 0 || length > kFdMaxData) return;
  CanFrame frame = makeFrame(id, (flags & VEXLO_FLAG_EXTENDED_ID) != 0,
                             (flags & VEXLO_FLAG_LONG_FORMAT) != 0, data, length, length);
  frame.micros = liveMicros(bus);
  emitFrame(bus, where, frame, nullptr, kFromReplay);
}

void takeReceivedMessages(LiveBus& bus, std::vector<ReceivedMessage>& out) {
  out.clear();
  std::lock_guard<std::mutex> lock(bus.mutex);
  if (bus.received.empty()) return;
  bool wasFull = bus.received.size() >= kPeerReadLimit;
  // The swap gives the queue the caller's emptied vector, so its memory is used again and the
  // mutex is held only briefly.
  out.swap(bus.received);
  // The loop stopped reading when the queue was full; it reads again now.
  if (wasFull) wakeLiveBus(bus);
}

size_t liveBusMessagesWaiting(LiveBus& bus) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  return bus.received.size();
}

void setLiveBusWakeup(LiveBus& bus, PlatformWakeup* wakeup) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  // Kept as a plain pointer and not owned: it must stay valid until it is replaced, and null turns
  // the signal off.
  bus.moduleWakeup = wakeup;
}

void holdLiveBusWakes(LiveBus& bus) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  // Holds back only the calling thread's wakes and sends; other threads carry on. This is a single
  // flag, so holds do not nest, and the first release ends them.
  bus.wakesHeld = true;
  bus.holder = std::this_thread::get_id();
}

void releaseLiveBusWakes(LiveBus& bus) {
  std::lock_guard<std::mutex> lock(bus.mutex);
  bus.wakesHeld = false;
  // A batch's frames are many: the bus's thread sends them while this one goes on.
  if (bus.sendHeldBack || bus.wakeHeldBack) {
    bus.sendHeldBack = false;
    bus.wakeHeldBack = false;
    // One wake serves for both, since the loop asks to write for each peer that has output due.
    wakeLiveBus(bus);
  }
}
