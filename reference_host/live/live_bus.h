// The live bus: the frames of the project's networks between the module, the transmission log, the
// socketcand peers (the clients of the host's server and the servers it connects to) and this
// system's CAN interfaces (--can, Linux's SocketCAN). One thread of its own serves the sockets; a
// host without --listen, --connect or --can starts none, and its transmissions reach the log alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus/frame_log.h"
#include "bus/interface_map.h"
#include "core/host_core.h"
#include "platform/host_wakeup.h"

struct ListenAddress {
  std::string address = "127.0.0.1";
  uint16_t port = 0;
};

// A socketcand server to join: its bus bridges to the network that the bus's name stands for.
struct ConnectTarget {
  std::string host;
  uint16_t port = 0;
  std::string bus = "can0";
};

// A CAN interface of this system to bridge to a network.
struct CanTarget {
  std::string interface;
  // As given, a network's name or its interface; empty: the network that the interface's name
  // stands for (--map, else the table). resolveCanTargets makes it a network's name.
  std::string network;
};

struct LiveBusOptions {
  bool listen = false;
  ListenAddress listenAt;
  std::vector<ConnectTarget> connects;
  std::vector<CanTarget> cans;
};

// "[ADDR:]PORT", "[IPV6]:PORT" and "HOST:PORT[/BUS]"; false with the reason in `error`.
bool parseListenAddress(const std::string& text, ListenAddress& address, std::string& error);
bool parseConnectTarget(const std::string& text, ConnectTarget& target, std::string& error);
// "IFACE[=NETWORK]"; false with the reason in `error`, and on a system without SocketCAN.
bool parseCanTarget(const std::string& text, CanTarget& target, std::string& error);
// Each named network made a network name of the project; false with `error` naming the first that
// is none of its networks or interfaces, or an interface given twice.
bool resolveCanTargets(std::vector<CanTarget>& targets,
                       const std::vector<NetworkInterface>& networks, std::string& error);

// The live bus of a run; owned by the front end.
struct LiveBus;
struct LiveBusDeleter {
  void operator()(LiveBus* bus) const;
};
using LiveBusHandle = std::unique_ptr<LiveBus, LiveBusDeleter>;
// Notes go to `outputs`, frames are stamped by `clock`, and the host's own frames go to `log`.
LiveBusHandle makeLiveBus(HostOutputs& outputs, HostClock& clock, FrameLog& log);

// The project's networks, their diagnostic identifiers and the --map names of the buses.
void setLiveBusNetworks(LiveBus& bus, const ProjectDatabase& db,
                        const std::vector<InterfaceMapping>& map);
// Opens the server, the CAN interfaces and starts the connections (when the options ask for any),
// printing where the server listens and what each interface is bridged to. False with one message
// in `error`: a port that cannot be had, a bus or interface name that stands for no network, an
// interface that cannot be used (missing, down, no CAN, or a kernel without CAN).
bool startLiveBus(LiveBus& bus, const LiveBusOptions& options, std::string& error);
// Closes every connection and interface and ends the thread; transmissions after it reach the log
// alone.
void stopLiveBus(LiveBus& bus);
// True while the bus serves socketcand peers or CAN interfaces.
bool liveBusServesPeers(LiveBus& bus);

// A message that the module transmits: one frame where its network carries it (classic CAN up to
// 8 bytes; CAN FD up to 64, padded to a CAN FD length, as a CAN FD frame when it is longer than 8
// bytes or has the long-format flag), otherwise ISO 15765-2 segments. Every frame goes to the log
// and to the network's peers.
void transmitOnNetwork(LiveBus& bus, const SentMessage& message);

// A replayed frame: the network's socketcand peers see it too; it is put on no CAN interface.
void showReplayedFrame(LiveBus& bus, int32_t network, uint32_t id, uint32_t flags,
                       const uint8_t* data, int length);

// What the peers and interfaces sent since the last call, for the module: frames, the messages
// reassembled from ISO 15765-2 segments on the diagnostic identifiers, and the error frames that
// the CAN interfaces report.
struct ReceivedMessage {
  int32_t network = 0;
  uint32_t id = 0;     // of an error frame: its error class bits
  uint32_t flags = 0;  // VEXLO_FLAG_EXTENDED_ID, VEXLO_FLAG_LONG_FORMAT
  int64_t micros = 0;  // when it arrived, on the host's clock
  std::vector<uint8_t> data;
  bool errorFrame = false;  // `data` holds its 8 bytes
};
void takeReceivedMessages(LiveBus& bus, std::vector<ReceivedMessage>& out);
// Around a batch of deliveries on one thread: what the module sends from that thread meanwhile
// goes out when the batch ends, together, rather than each frame on its own.
void holdLiveBusWakes(LiveBus& bus);
void releaseLiveBusWakes(LiveBus& bus);
// The received messages not taken yet.
size_t liveBusMessagesWaiting(LiveBus& bus);
// Signalled whenever a message arrives for the module (the run loop sleeps on it). Set before the
// bus starts.
void setLiveBusWakeup(LiveBus& bus, PlatformWakeup* wakeup);
