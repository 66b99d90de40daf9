/*
 * Reads a whole capture held in memory through a replay source, which works on pieces fed to it.
 * The loop asks the source for a record, feeds it when it needs bytes, and turns each frame it
 * yields into one on a project network. It ends when the source reports the end or a fault, or at
 * an interface that no network uses.
 */
#include "kit/capture_reading.h"

#include <algorithm>
#include <cstring>

#include "bus/interface_map.h"
#include "bus/replay_sources.h"

namespace vexlo_kit {

namespace {
// The longest line, as vexlo_host reads them.
const size_t kLineCapacity = 256 * 1024;
}  // namespace

bool readCapture(const std::string& bytes, CaptureFormat format, const std::string& name,
                 const std::vector<NetworkInterface>& networks, std::vector<CaptureFrame>& frames,
                 std::string& error) {
  if (format == CaptureFormat::kUnknown) {
    format = replayFormatOf(bytes.data(), bytes.size(), true, name);
  }
  std::unique_ptr<ReplaySource> source = makeReplaySource(format, kLineCapacity);
  size_t fed = 0;
  SourceFrame read;
  for (;;) {
    ReplayTake take = source->take(read);
    if (take == kReplayNeedMore) {
      size_t room = 0;
      char* space = source->readSpace(room);
      // Once all bytes are fed, n is 0, and readDone(0) is the only sign the source gets that the
      // capture is over. The loop relies on take then answering with something other than
      // kReplayNeedMore.
      size_t n = std::min(room, bytes.size() - fed);
      std::memcpy(space, bytes.data() + fed, n);
      fed += n;
      source->readDone(n);
      continue;
    }
    if (take == kReplayEnd) return true;
    if (take == kReplayFault) {
      error = source->fault(name);
      return false;
    }
    // Passed over before the network lookup, so the interface or channel of a skipped record need
    // not be known.
    if (take == kReplaySkipped) continue;
    // A null interface marks a record that carries a channel number instead.
    const std::string interface = read.interface != nullptr
                                      ? std::string(read.interface, read.interfaceLength)
                                      : interfaceOfChannel(read.channel);
    const std::string network = networkOfMappedInterface({}, networks, interface);
    if (network.empty()) {
      error = name + ": no network uses " +
              (read.interface != nullptr ? "interface " + interface
                                         : "channel " + std::to_string(read.channel) +
                                               " (interface " + interface + ")");
      return false;
    }
    CaptureFrame frame;
    frame.timeUs = read.micros;
    frame.frame.network = network;
    frame.frame.id = read.id;
    frame.frame.flags = read.flags;
    frame.frame.data.assign(read.data, read.data + read.length);
    frames.push_back(std::move(frame));
  }
}

}  // namespace vexlo_kit
