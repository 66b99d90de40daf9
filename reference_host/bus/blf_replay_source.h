// The replay's source for BLF files: the pipelined reader of logs/blf_pipeline.h, which inflates
// the containers on a thread of its own while the replay's reader thread parses the frames.
#pragma once

#include <cstddef>
#include <memory>

#include "bus/replay_sources.h"

std::unique_ptr<ReplaySource> makeBlfReplaySource(size_t capacity);
