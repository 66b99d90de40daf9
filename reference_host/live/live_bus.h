// The live bus: the frames of the project's networks between the module, the transmission log and
// the socketcand peers (the clients of the host's server and the servers it connects to). One
// thread of its own serves the sockets; a host without --listen or --connect starts none, and
// its transmissions reach the log alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bus/interface_map.h"
#include "project/project_database.h"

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

struct LiveBusOptions {
  bool listen = false;
  ListenAddress listenAt;
  std::vector<ConnectTarget> connects;
};

// "[ADDR:]PORT", "[IPV6]:PORT" and "HOST:PORT[/BUS]"; false with the reason in `error`.
bool parseListenAddress(const std::string& text, ListenAddress& address, std::string& error);
bool parseConnectTarget(const std::string& text, ConnectTarget& target, std::string& error);

// Opens the server and starts the connections (when the options ask for any), printing where the
// server listens; `map` names buses beside the interface table. False with one message in
// `error`: a port that cannot be had, a bus name that stands for no network.
bool startLiveBus(const ProjectDatabase& db, const LiveBusOptions& options,
                  const std::vector<InterfaceMapping>& map, std::string& error);
// Closes every connection and ends the thread; transmissions after it reach the log alone.
void stopLiveBus();

// A message that the module transmits on a network: one frame where the network carries it
// (classic CAN up to 8 bytes; CAN FD up to 64, padded to a CAN FD length, as a CAN FD frame when
// it is longer than 8 bytes or `longFormat`), otherwise ISO 15765-2 segments. Every frame goes to
// the log and to the network's peers.
void transmitOnNetwork(int32_t network, const std::string& networkName, uint32_t id, bool extended,
                       bool longFormat, const uint8_t* data, int length, int64_t micros);

// A replayed frame: the network's peers see it too.
void showReplayedFrame(int32_t network, uint32_t id, uint32_t flags, const uint8_t* data,
                       int length);

// What the peers sent since the last call, for the module: frames, and the messages reassembled
// from ISO 15765-2 segments on the diagnostic identifiers.
struct ReceivedMessage {
  int32_t network = 0;
  uint32_t id = 0;
  uint32_t flags = 0;  // VEXLO_FLAG_EXTENDED_ID, VEXLO_FLAG_LONG_FORMAT
  int64_t micros = 0;  // wall clock when it arrived
  std::vector<uint8_t> data;
};
void takeReceivedMessages(std::vector<ReceivedMessage>& out);
