// Where the frames that a host puts on its networks are logged: the transmission log.
#pragma once

#include <string>

#include "bus/can_frame.h"

struct FrameLog {
  virtual ~FrameLog() = default;
  // One frame on the network of that interface, stamped frame.micros. Called from any thread.
  virtual void logFrame(const std::string& interface, const CanFrame& frame) = 0;
};
