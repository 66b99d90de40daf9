// Captures and frames in candump's form, through the reference host's reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/project.h"
#include "kit/vexlo_kit.h"

namespace vexlo_kit {

struct CaptureFrame {
  int64_t timeUs = 0;
  Frame frame;
};

// Every frame of the capture, in its order; blank lines are skipped. False with the line's number
// and the reason in `error` at the first line that is no frame of a known interface. Interfaces
// are those of `networks`, or of the catalogue's networks.
bool readCandump(const std::string& capture, const std::vector<NetworkInterface>& networks,
                 std::vector<CaptureFrame>& frames, std::string& error);
bool readCandump(const std::string& capture, std::vector<CaptureFrame>& frames, std::string& error);

}  // namespace vexlo_kit
