// The live bus inside: its networks, its peers, the segmented transfers under way, and the
// functions its parts share. Everything here is guarded by LiveBus::mutex, which every function
// below expects held; the host's own lock is never taken under it.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bus/can_frame.h"
#include "bus/frame_log.h"
#include "core/host_core.h"
#include "isotp/diagnostic_ids.h"
#include "isotp/isotp.h"
#include "live/live_bus.h"
#include "platform/host_can.h"
#include "platform/host_socket.h"
#include "socketcand/protocol.h"

using LiveClock = std::chrono::steady_clock;

struct BusNetwork {
  int32_t index = 0;  // the host's index of the network
  std::string name;
  std::string interface;  // in the log
  bool fd = false;
  DiagnosticIds diagnostic;  // those of the network's database, or the default ones
};

// A server that the host joins (--connect), and where its connection stands.
struct RemoteServer {
  ConnectTarget target;
  enum Phase { kIdle, kConnecting, kAwaitHi, kAwaitOpen, kAwaitRawMode, kLive } phase = kIdle;
  LiveClock::time_point retryAt;   // kIdle: the next attempt
  LiveClock::time_point deadline;  // from kConnecting to kAwaitRawMode: give up then
  std::chrono::milliseconds backoff{0};
  bool troubleReported = false;  // a failure was told, and no connection made since
  bool everConnected = false;
  // Of this connection, each told once: the server's complaints, its frames that the network
  // cannot carry, the error frames it reports.
  bool serverErrorNoted = false;
  bool skippedFrameNoted = false;
  bool errorFramesNoted = false;
};

// One socketcand connection: a client of the host's server, or the host's connection to a server.
struct Peer {
  std::string label;  // e.g. "socketcand client 127.0.0.1:40312"
  PlatformSocket socket = kPlatformNoSocket;
  SocketcandReader reader;
  std::string out;  // bytes to send, whole elements
  size_t outStart = 0;
  bool insideElement = false;  // the bytes sent so far end inside an element
  int network = -1;            // position in LiveBus::networks; -1 before a bus is open
  bool receivesFrames = false;
  bool speaksFd = false;  // a client that sent "fdsend": it reads CAN FD frames as "fdframe"
  LiveClock::time_point holdUntil;  // nothing is sent before
  // A client told why it goes (sayFarewell): it is sent what it holds, then the end of the stream,
  // and its input is read away until it closes too, or `closeBy`; then the socket closes. Input
  // read away unread would make the system reset the connection and lose what the client was told.
  bool closing = false;
  LiveClock::time_point closeBy;
  bool writeShut = false;    // closing: all was sent, then the end of the stream
  bool inputEnded = false;   // closing: the client ended its stream
  bool servesInput = false;  // closing: what it sent before it was dropped is still served
  size_t inputToServe = 0;   // of that, the bytes not read yet
  bool gone = false;         // closed: removed at the end of the loop's round
  std::unique_ptr<RemoteServer> remote;
  // Why a server's connection is to be given up; the loop's thread, which owns the sockets,
  // closes it.
  std::string failure;
};

// A CAN interface of this system bridged to a network (--can): a raw CAN socket.
struct CanPort {
  std::string interface;
  int network = -1;                           // position in LiveBus::networks
  PlatformSocket socket = kPlatformNoSocket;  // none while the interface is gone
  bool fd = false;                            // its MTU carries CAN FD frames
  std::deque<CanFrame> out;                   // frames the interface has not taken yet, in order
  LiveClock::time_point retryAt;              // `out` waits until then: its queue was full
  LiveClock::time_point reopenAt;             // gone: the next attempt to open it again
  bool downTold = false;  // that it is down was told, and no frame has passed since
  uint32_t lostSeen = 0;  // the kernel's count of frames lost, as last read
  uint64_t lostUntold = 0;
  LiveClock::time_point lostNoteAt;  // lost frames are told at most once a second
};

// A message under way as ISO 15765-2 segments.
struct Transfer {
  int network = 0;
  IsoTpSender sender;
  bool started = false;
  bool awaiting = false;  // a flow control
  bool hasPartner = false;
  uint32_t partner = 0;       // the identifier of its flow control
  LiveClock::time_point due;  // awaiting: the deadline; else the next consecutive frame
};

// A message arriving as ISO 15765-2 segments.
struct Reception {
  int network = 0;
  uint32_t id = 0;
  bool extended = false;  // 11-bit and 29-bit identifiers of one number are two senders
  IsoTpReceiver receiver;
  LiveClock::time_point deadline;
};

struct LiveBus {
  LiveBus(HostOutputs& hostOutputs, HostClock& hostClock, FrameLog& frameLog)
      : outputs(hostOutputs), clock(hostClock), log(frameLog) {}
  HostOutputs& outputs;  // notes
  HostClock& clock;      // stamps frames
  FrameLog& log;         // the frames the host puts on its networks

  std::mutex mutex;
  std::vector<BusNetwork> networks;
  std::vector<NetworkInterface> projectNetworks;
  std::vector<InterfaceMapping> map;
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<std::unique_ptr<CanPort>> canPorts;
  std::vector<Transfer> transfers;  // in order; per identifier only the first one moves
  std::vector<Reception> receptions;
  std::vector<ReceivedMessage> received;
  PlatformWakeup* moduleWakeup = nullptr;  // the run loop's, signalled as messages arrive
  std::set<std::string> notesGiven;

  PlatformSocket listener = kPlatformNoSocket;
  PlatformSocket wake[2] = {kPlatformNoSocket, kPlatformNoSocket};
  std::thread thread;
  bool running = false;
  std::atomic<bool> stopping{false};
  std::atomic<bool> wakePending{false};
  // While the run loop hands over a batch, what the module sends from that thread goes out
  // together at the batch's end.
  bool wakesHeld = false;
  bool wakeHeldBack = false;
  bool sendHeldBack = false;
  std::thread::id holder;
};

// Peers queue at most this many bytes; a client that lets more pile up is dropped.
const size_t kPeerQueueLimit = 512 * 1024;
// The system holds little for a client, so that one that stops reading shows in its queue soon.
const int kClientSendBuffer = 64 * 1024;
// How long a client that is told to go has to read why and close its end, while the host reads
// away what it still sends. The farewell is handed to the system at once, which delivers it after
// this too, as long as the client sends nothing more.
const std::chrono::seconds kFarewellLinger(3);
// Received messages waiting for the module; above this the CAN interfaces are not read, which
// then drop what their buffers cannot hold.
const size_t kReceivedLimit = 65536;
// Above this the socketcand peers are not read: TCP holds back what they send, losing nothing,
// and a frame that a quiet peer sends meanwhile waits behind a few milliseconds of work at most.
const size_t kPeerReadLimit = 256;

// Wakes the loop, so that it sends what was queued and looks at the timers again.
void wakeLiveBus(LiveBus& bus);
// Sends what the peers hold from the calling thread, as far as the system takes it at once; the
// loop is woken for the rest.
void sendQueued(LiveBus& bus);
// A note on standard error, given only the first time for its `key`.
void noteOnce(LiveBus& bus, const std::string& key, const std::string& note);
int64_t liveMicros(LiveBus& bus);
void liveNote(LiveBus& bus, const std::string& note);

// The position in `networks` of the network with this host index; -1 when the project has none.
int busNetworkOf(const LiveBus& bus, int32_t index);
// The position of the network that a bus name (an interface, or a --map name) stands for; -1.
int busNetworkNamed(LiveBus& bus, const std::string& busName);
// False with the reason when a frame of that length or kind cannot travel on the network;
// otherwise marks frames longer than 8 bytes as CAN FD, and pads a CAN FD frame whose length lies
// between two CAN FD lengths with zeros to the next, as a CAN controller sends it.
bool fitFrameToNetwork(const BusNetwork& network, CanFrame& frame, std::string& error);

// Where a frame on a network comes from, which decides where it goes.
enum FrameSource {
  kFromHost,    // the host's own (the module's, segments, flow control): logged, sent everywhere
  kFromPeer,    // a peer's or an interface's: sent to the others
  kFromReplay,  // a replayed one: shown to the socketcand peers, never put on a CAN interface
};
// A frame on a network: to every peer of the network that receives frames and to its CAN
// interfaces, except `origin` (the Peer or CanPort that put it there; null for the host's own and
// replayed frames).
void emitFrame(LiveBus& bus, int network, const CanFrame& frame, const void* origin,
               FrameSource source);
// A frame that a peer put on its network, stamped with the host's clock now.
void frameFromPeer(LiveBus& bus, Peer& peer, CanFrame frame);
// A frame that `origin` (a Peer or CanPort) put on a network: the others see it, a flow control
// moves a transfer, segments on diagnostic identifiers are reassembled, and the rest reaches the
// module.
void frameFromNetwork(LiveBus& bus, int network, const CanFrame& frame, const void* origin);
// A message for the module, taken by takeReceivedMessages: every frame, reassembled message and
// error frame that the peers and interfaces bring goes this way.
void queueForModule(LiveBus& bus, ReceivedMessage message);
// Appends whole elements to a peer's queue; a peer that lets too much pile up is dropped.
void queueToPeer(LiveBus& bus, Peer& peer, const std::string& text);
// Sends what the peer holds, as far as the system takes it; false when the connection failed.
bool flushPeer(Peer& peer, std::string& error);
// Tells a client why it goes (`element`) after what it holds, or when `dropQueued` after the
// element half sent alone, and closes the connection in order (Peer::closing). When `serveInput`,
// what it sent until now is still served.
void sayFarewell(Peer& peer, const std::string& element, bool dropQueued, bool serveInput,
                 LiveClock::time_point now);
void closePeer(Peer& peer);
// True when the network has a peer that receives frames or a CAN interface, and so may answer with
// flow control.
bool networkHasPeers(const LiveBus& bus, int network);

// Segmented transfers (live/transfers.cpp).
void startTransfer(LiveBus& bus, int network, uint32_t id, bool extended, const uint8_t* data,
                   int length);
void advanceTransfers(LiveBus& bus, LiveClock::time_point now);
// True when `frame` is the flow control that a transfer waits for.
bool takeFlowControl(LiveBus& bus, int network, const CanFrame& frame);
// False when the frame was a segment, which the reception keeps (or dropped).
bool receiveSegment(LiveBus& bus, int network, const CanFrame& frame);
void expireReceptions(LiveBus& bus, LiveClock::time_point now);
LiveClock::time_point nextTransferEvent(const LiveBus& bus, LiveClock::time_point limit);

// The server (socketcand/server.cpp).
void acceptClients(LiveBus& bus, LiveClock::time_point now);
void serveElement(LiveBus& bus, Peer& peer, const std::string& element, LiveClock::time_point now);
// A client left or failed; `reason` is empty for an orderly leave. When `tell`, the client is sent
// the reason before the connection closes.
void clientGone(LiveBus& bus, Peer& peer, const std::string& reason, bool tell,
                LiveClock::time_point now);

// The connections to servers (socketcand/client.cpp).
void addRemote(LiveBus& bus, const ConnectTarget& target, int network);
void remoteTimers(LiveBus& bus, Peer& peer, LiveClock::time_point now);
void remoteWritable(LiveBus& bus, Peer& peer, LiveClock::time_point now);
void remoteElement(LiveBus& bus, Peer& peer, const std::string& element, LiveClock::time_point now);
void remoteFailed(LiveBus& bus, Peer& peer, const std::string& reason, LiveClock::time_point now);

// The CAN interfaces (live/can_ports.cpp).
// Opens each target's interface for the network of that name, noting what it is bridged to.
// False with one message in `error`.
bool openCanPorts(LiveBus& bus, const std::vector<CanTarget>& targets,
                  const std::vector<std::string>& networks, std::string& error);
// The poll entries of the interfaces open, and the ports they are of, in the same order; `wakeAt`
// comes no later than their timers.
void pollCanPorts(LiveBus& bus, bool readMore, LiveClock::time_point& wakeAt,
                  std::vector<PlatformPollEntry>& entries, std::vector<CanPort*>& polled);
// Reads what the poll found ready.
void serveCanPort(LiveBus& bus, CanPort& port, const PlatformPollEntry& entry,
                  LiveClock::time_point now);
// Frames held back, lost frames to tell, an interface to open again.
void canPortTimers(LiveBus& bus, CanPort& port, LiveClock::time_point now);
// A frame for the interface: sent at once, or kept in order behind those the interface has not
// taken yet.
void sendToCanPort(LiveBus& bus, CanPort& port, const CanFrame& frame);
// Tells the frames lost and not told yet, and closes the sockets.
void closeCanPorts(LiveBus& bus);
