// Captures of every format that vexlo_host replays (candump, ASC, BLF, TRC), read by its own
// readers into frames on the project's networks.
#pragma once

#include <string>
#include <vector>

#include "core/project.h"
#include "kit/candump_text.h"
#include "logs/logged_frame.h"

namespace vexlo_kit {

// Every data frame of the capture `bytes`, in its order, timed on the capture's clock; remote and
// error frames are skipped, as vexlo_host skips them. `format` kUnknown: the content chooses, else
// the extension of `name`. Interfaces (candump) and channels (channel n is the interface can<n-1>)
// are those of `networks`. False with `name`, the position and the reason in `error` at the first
// record that cannot be read or whose interface or channel no network uses.
bool readCapture(const std::string& bytes, CaptureFormat format, const std::string& name,
                 const std::vector<NetworkInterface>& networks, std::vector<CaptureFrame>& frames,
                 std::string& error);

}  // namespace vexlo_kit
