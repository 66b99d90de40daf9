// The host as a socketcand client (--connect): it joins a server's bus in raw mode and bridges it
// to a module network both ways. A lost connection is told once and tried again with back-off.
#include <algorithm>
#include <cstdio>

#include "live/live_state.h"

namespace {
// Pauses between attempts run 500, 1000, 2000, 4000 and then 8000 ms for each further failure,
// until a handshake completes and goLive starts the row again.
const std::chrono::milliseconds kFirstBackoff(500);
const std::chrono::milliseconds kLongestBackoff(8000);
// From the connection's start to the answer to "< rawmode >".
const std::chrono::seconds kHandshakeLimit(5);

// Begins an attempt without waiting for its outcome, which remoteWritable picks up later. An
// immediate failure leaves the phase at kIdle with a new retryAt, so remoteTimers tries again.
void connectNow(LiveBus& bus, Peer& peer, LiveClock::time_point now) {
  RemoteServer& remote = *peer.remote;
  std::string error;
  peer.socket = platformConnect(remote.target.host, remote.target.port, error);
  if (peer.socket == kPlatformNoSocket) {
    remoteFailed(bus, peer, error, now);
    return;
  }
  remote.phase = RemoteServer::kConnecting;
  // Set once per attempt and not renewed by later phases, so a server that answers each step
  // slowly still has 5 s for the whole handshake.
  remote.deadline = now + kHandshakeLimit;
  remote.serverErrorNoted = false;
  remote.skippedFrameNoted = false;
  remote.errorFramesNoted = false;
}

// Ends the handshake. Only here are the back-off and troubleReported reset, so a server that
// accepts connections but fails each handshake is reported once and tried ever more rarely.
void goLive(LiveBus& bus, Peer& peer) {
  RemoteServer& remote = *peer.remote;
  const BusNetwork& network = bus.networks[peer.network];
  liveNote(bus, std::string(remote.everConnected ? "connected again to " : "connected to ") +
                    peer.label + ", bridged to " + network.interface + " (" + network.name + ")");
  remote.phase = RemoteServer::kLive;
  remote.backoff = kFirstBackoff;
  remote.everConnected = true;
  remote.troubleReported = false;
  // Held back until now so that no bus frame is queued among the handshake's elements.
  peer.receivesFrames = true;
}
}  // namespace

// Opens no socket: the peer starts in kIdle with its retry time already reached, so the next
// remoteTimers call makes the first attempt.
void addRemote(LiveBus& bus, const ConnectTarget& target, int network) {
  std::unique_ptr<Peer> peer(new Peer());
  peer->label =
      "socketcand server " + target.host + ":" + std::to_string(target.port) + "/" + target.bus;
  peer->network = network;
  peer->remote.reset(new RemoteServer());
  peer->remote->target = target;
  // Must not stay at its default of zero, which doubling would keep at zero, leaving no pause
  // between attempts.
  peer->remote->backoff = kFirstBackoff;
  peer->remote->retryAt = LiveClock::now();
  bus.peers.push_back(std::move(peer));
}

// One deadline covers the phases from kConnecting to kAwaitRawMode; a live connection has no time
// limit here.
void remoteTimers(LiveBus& bus, Peer& peer, LiveClock::time_point now) {
  RemoteServer& remote = *peer.remote;
  if (remote.phase == RemoteServer::kIdle) {
    if (now >= remote.retryAt) connectNow(bus, peer, now);
  } else if (remote.phase != RemoteServer::kLive && now >= remote.deadline) {
    remoteFailed(bus, peer, "no answer within 5 s", now);
  }
}

// A result of zero changes nothing: the phase stays kConnecting until a later call or the
// deadline. Once connected, the host sends nothing yet, because the server greets first.
void remoteWritable(LiveBus& bus, Peer& peer, LiveClock::time_point now) {
  std::string error;
  int result = platformConnectResult(peer.socket, error);
  if (result < 0) {
    remoteFailed(bus, peer, error, now);
  } else if (result > 0) {
    peer.remote->phase = RemoteServer::kAwaitHi;
  }
}

// Moves the handshake one phase per expected answer. The replies to open and rawmode are the same
// verb, so the phase alone tells which request was answered.
void remoteElement(LiveBus& bus, Peer& peer, const std::string& element,
                   LiveClock::time_point now) {
  RemoteServer& remote = *peer.remote;
  SocketcandCommand command;
  std::string error;
  // Holds in the live phase too: one element that cannot be parsed gives up the connection.
  if (!parseSocketcandElement(element, command, error)) {
    remoteFailed(bus, peer, "the server sent '< " + element + " >': " + error, now);
    return;
  }
  std::string unexpected = "the server answered '< " + element + " >' to ";
  switch (remote.phase) {
    case RemoteServer::kAwaitHi:
      if (command.verb != kSocketcandHi) {
        remoteFailed(bus, peer, "the server greeted with '< " + element + " >', not '< hi >'", now);
        return;
      }
      queueToPeer(bus, peer, socketcandOpenElement(remote.target.bus));
      remote.phase = RemoteServer::kAwaitOpen;
      return;
    case RemoteServer::kAwaitOpen:
      if (command.verb != kSocketcandOk) {
        remoteFailed(bus, peer, unexpected + "'< open " + remote.target.bus + " >'", now);
        return;
      }
      queueToPeer(bus, peer, kSocketcandRawModeElement);
      remote.phase = RemoteServer::kAwaitRawMode;
      return;
    case RemoteServer::kAwaitRawMode:
      if (command.verb != kSocketcandOk) {
        remoteFailed(bus, peer, unexpected + "'< rawmode >'", now);
        return;
      }
      goLive(bus, peer);
      return;
    case RemoteServer::kLive:
      // Each kind told once per connection: a server that refuses every frame would say so for
      // each, and a bus would repeat its frames and error frames.
      if (command.verb == kSocketcandFrame || command.verb == kSocketcandFdFrame) {
        // A copy, since fitting may mark the frame as CAN FD and pad it, for example from 10 data
        // bytes to 12.
        CanFrame frame = command.frame;
        if (fitFrameToNetwork(bus.networks[peer.network], frame, error)) {
          frameFromPeer(bus, peer, frame);
        } else if (!remote.skippedFrameNoted) {
          remote.skippedFrameNoted = true;
          liveNote(bus, peer.label + " sent a frame that is skipped: " + error);
        }
      } else if (command.verb == kSocketcandErrorFrame && !remote.errorFramesNoted) {
        remote.errorFramesNoted = true;
        char errorClass[16];
        std::snprintf(errorClass, sizeof errorClass, "0x%X", command.errorClass);
        liveNote(bus, peer.label + " reports error frames on its bus (the first of error class " +
                          errorClass + "); the host passes no error frames to the module");
      } else if (command.verb == kSocketcandError && !remote.serverErrorNoted) {
        remote.serverErrorNoted = true;
        liveNote(bus, peer.label + " says: " + command.text);
      }
      return;
    default:
      return;
  }
}

// Every failure, from connecting to a lost live connection, ends here and schedules the next
// attempt. Later failures are silent until goLive clears troubleReported.
void remoteFailed(LiveBus& bus, Peer& peer, const std::string& reason, LiveClock::time_point now) {
  RemoteServer& remote = *peer.remote;
  if (!remote.troubleReported) {
    // Read before the phase is reset below, as it chooses between "lost" and "cannot reach".
    bool wasLive = remote.phase == RemoteServer::kLive;
    liveNote(bus, std::string(wasLive ? "lost " : "cannot reach ") + peer.label + ": " + reason +
                      "; trying again with back-off");
    remote.troubleReported = true;
  }
  closePeer(peer);
  remote.phase = RemoteServer::kIdle;
  // Uses the pause before it is doubled, so a connection lost while live is tried again after 500
  // ms, and after 1000 ms if that attempt fails.
  remote.retryAt = now + remote.backoff;
  remote.backoff = std::min(remote.backoff * 2, kLongestBackoff);
  (void)bus;
}
