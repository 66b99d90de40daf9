/*
 * Turns candump text into frames on the project's networks, and sent frames back into candump
 * lines. Reading goes line by line: a line is parsed, its interface is mapped to a network, and
 * the frame is appended under that network's name. Writing takes the opposite path and looks the
 * network up by name among the catalogue's networks to find its interface. The line made here is
 * also the text a test shows for a transmission.
 */
#include "kit/candump_text.h"

#include <sstream>

#include "bus/candump.h"
#include "bus/interface_map.h"
#include "vexlo/records.h"

namespace vexlo_kit {

namespace {
// The catalogue's networks: a fact of the build, read once.
const std::vector<NetworkInterface>& catalogueNetworks() {
  // Built on the first call and never changed afterwards, so the pointers that networkNamed
  // returns into it stay valid.
  static const std::vector<NetworkInterface> networks = projectNetworks(buildProjectDatabase());
  return networks;
}

const NetworkInterface* networkNamed(const std::string& name) {
  for (const NetworkInterface& network : catalogueNetworks()) {
    if (network.name == name) return &network;
  }
  return nullptr;
}
}  // namespace

// Frames are appended and never cleared: after a failure the caller still holds those read before
// the bad line.
bool readCandump(const std::string& capture, const std::vector<NetworkInterface>& networks,
                 std::vector<CaptureFrame>& frames, std::string& error) {
  std::istringstream lines(capture);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // getline removes only the line feed, so a capture with CRLF ends would leave a carriage
    // return in the text to parse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (isBlankCandumpLine(line.data(), line.size())) continue;
    CandumpFrame parsed;
    std::string reason;
    if (!parseCandumpLine(line.data(), line.size(), parsed, reason)) {
      error = "capture line " + std::to_string(number) + ": " + reason;
      return false;
    }
    const std::string interface(parsed.interface, parsed.interfaceLength);
    const std::string network = networkOfMappedInterface({}, networks, interface);
    if (network.empty()) {
      error = "capture line " + std::to_string(number) + ": no network uses interface " + interface;
      return false;
    }
    // Skipped only after the interface lookup, so a remote or error frame on an unknown interface
    // still fails the read.
    if (parsed.error || parsed.remote) continue;  // neither reaches user logic as a message
    CaptureFrame frame;
    frame.timeUs = parsed.micros;
    frame.frame.network = network;
    frame.frame.id = parsed.id;
    frame.frame.flags = recordFlagsOf(parsed);
    frame.frame.data.assign(parsed.data, parsed.data + parsed.length);
    frames.push_back(std::move(frame));
  }
  return true;
}

bool readCandump(const std::string& capture, std::vector<CaptureFrame>& frames,
                 std::string& error) {
  return readCandump(capture, catalogueNetworks(), frames, error);
}

std::string candumpLine(const Transmission& transmission) {
  const Frame& frame = transmission.frame;
  const NetworkInterface* network = networkNamed(frame.network);
  // A network outside the catalogue has no interface to show; its quoted name takes that place.
  std::string interface = network ? network->interface : "\"" + frame.network + "\"";
  const bool extended = (frame.flags & VEXLO_FLAG_EXTENDED_ID) != 0;
  // More than 8 bytes only fit an FD frame. A shorter one is written as FD when its network is.
  const bool fd = frame.data.size() > 8 || (network != nullptr && network->fd);
  return formatCandumpLine(static_cast<int64_t>(transmission.timeMs) * 1000, interface, frame.id,
                           extended, fd, frame.data.data(), static_cast<int>(frame.data.size()));
}

void PrintTo(const Transmission& transmission, std::ostream* out) {
  *out << candumpLine(transmission);
  if (!transmission.message.empty()) {
    *out << " " << transmission.message;
    for (const SignalValue& signal : transmission.signals) {
      *out << " " << signal.name << "=" << signal.value;
    }
  }
}

}  // namespace vexlo_kit
