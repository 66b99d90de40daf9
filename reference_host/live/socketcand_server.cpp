// The host's socketcand server: a client opens one bus, reads its frames in raw mode and sends
// frames onto it.
#include "live/live_state.h"

namespace {
const size_t kMaxClients = 64;
// python-can reads the answer to "< rawmode >" with one receive that must hold that answer alone,
// so the first frames follow it only after a pause.
const std::chrono::milliseconds kFramesAfterRawMode(100);

// The clients served, or else those told to go.
size_t clientCount(const LiveBus& bus, bool leaving) {
  size_t count = 0;
  for (const std::unique_ptr<Peer>& peer : bus.peers) {
    if (!peer->remote && !peer->gone && peer->closing == leaving) ++count;
  }
  return count;
}

void answerError(LiveBus& bus, Peer& peer, const std::string& text) {
  queueToPeer(bus, peer, socketcandErrorElement(text));
}

std::string busOf(const LiveBus& bus, const Peer& peer) {
  const BusNetwork& network = bus.networks[peer.network];
  return network.interface + " (" + network.name + ")";
}
}  // namespace

void acceptClients(LiveBus& bus, LiveClock::time_point now) {
  for (;;) {
    std::string name;
    PlatformSocket socket = platformAccept(bus.listener, name);
    if (socket == kPlatformNoSocket) return;
    bool refused = clientCount(bus, false) >= kMaxClients;
    std::string refusal;
    if (refused) {
      refusal = socketcandErrorElement("too many clients: this server serves " +
                                       std::to_string(kMaxClients) + " at once");
      noteOnce(
          bus, "too many clients",
          "socketcand clients beyond " + std::to_string(kMaxClients) + " at once are turned away");
    }
    // A crowd turned away at once is told as far as one send goes: the clients that linger are
    // bounded, and so the host's sockets.
    if (refused && clientCount(bus, true) >= kMaxClients) {
      std::string ignored;
      platformSocketSend(socket, refusal.data(), refusal.size(), ignored);
      platformSocketClose(socket);
      continue;
    }
    std::unique_ptr<Peer> peer(new Peer());
    peer->label = "socketcand client " + name;
    peer->socket = socket;
    platformSocketSetSendBuffer(socket, kClientSendBuffer);
    if (refused) {
      sayFarewell(*peer, refusal, false, false, now);
    } else {
      peer->out = kSocketcandHiElement;
    }
    bus.peers.push_back(std::move(peer));
  }
}

void serveElement(LiveBus& bus, Peer& peer, const std::string& element, LiveClock::time_point now) {
  SocketcandCommand command;
  std::string error;
  if (!parseSocketcandElement(element, command, error)) {
    answerError(bus, peer, error);
    return;
  }
  // A client told to go is served the frames it sent before, nothing more.
  if (peer.closing && command.verb != kSocketcandSend && command.verb != kSocketcandFdSend) return;
  switch (command.verb) {
    case kSocketcandOpen: {
      if (peer.network >= 0) {
        answerError(bus, peer, "a bus is open already: " + bus.networks[peer.network].interface);
        return;
      }
      int network = busNetworkNamed(bus, command.text);
      if (network < 0) {
        // As a socketcand daemon does: the error, then the connection closes.
        clientGone(bus, peer,
                   "unknown bus '" + command.text + "' (vexlo_host --networks lists the buses)",
                   true, now);
        return;
      }
      peer.network = network;
      queueToPeer(bus, peer, kSocketcandOkElement);
      liveNote(bus, peer.label + " opened " + busOf(bus, peer));
      return;
    }
    case kSocketcandRawMode:
    case kSocketcandBcmMode:
      if (peer.network < 0) {
        answerError(bus, peer, command.word + ": open a bus first");
        return;
      }
      queueToPeer(bus, peer, kSocketcandOkElement);
      // The frames of the bus in raw mode; broadcast manager jobs are not served.
      peer.receivesFrames = command.verb == kSocketcandRawMode;
      if (peer.receivesFrames) {
        flushPeer(peer, error);
        peer.holdUntil = now + kFramesAfterRawMode;
      }
      return;
    case kSocketcandSend:
    case kSocketcandFdSend: {
      if (peer.network < 0) {
        answerError(bus, peer, command.word + ": open a bus first");
        return;
      }
      if (command.verb == kSocketcandFdSend) peer.speaksFd = true;
      CanFrame frame = command.frame;
      if (!fitFrameToNetwork(bus.networks[peer.network], frame, error)) {
        answerError(bus, peer, command.word + ": " + error);
        return;
      }
      frameFromPeer(bus, peer, frame);
      return;
    }
    case kSocketcandEcho:
      queueToPeer(bus, peer, kSocketcandEchoElement);
      return;
    default:
      answerError(bus, peer,
                  "unknown command '" + command.word +
                      "': this server serves open, rawmode, bcmmode, send, fdsend and echo");
      return;
  }
}

void clientGone(LiveBus& bus, Peer& peer, const std::string& reason, bool tell,
                LiveClock::time_point now) {
  if (!tell) {
    // Clients come and go; only one that had a bus open is worth a line.
    if (peer.network >= 0) {
      liveNote(bus, peer.label + " left " + busOf(bus, peer) +
                        (reason.empty() ? "" : " (" + reason + ")"));
    }
    closePeer(peer);
    return;
  }
  if (peer.closing || peer.gone) return;
  std::string where = peer.network >= 0 ? " on " + busOf(bus, peer) : "";
  liveNote(bus, peer.label + where + ": " + reason + "; the connection is closed");
  // Told why after the answers it has not read yet; its further input is read away.
  sayFarewell(peer, socketcandErrorElement(reason + "; closing"), false, false, now);
}
