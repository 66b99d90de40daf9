/*
 * Fits the pipelined BLF reader to the ReplaySource interface: the caller fills the space from
 * readSpace, confirms it with readDone and draws frames with take, all passed on to one reader.
 */
#include "bus/blf_replay_source.h"

#include "logs/blf_pipeline.h"

namespace {
struct BlfSource : ReplaySource {
  explicit BlfSource(size_t capacity) : reader(capacity) {}

  char* readSpace(size_t& capacity) override { return reader.readSpace(capacity); }
  void readDone(size_t bytes) override { reader.readDone(bytes); }

  ReplayTake take(SourceFrame& out) override {
    // The logged frame goes through the member, and replayTakeOf turns it into the caller's
    // SourceFrame.
    return replayTakeOf(reader.take(frame), frame, reader.start(), out);
  }

  bool recordsWhole() const override { return reader.recordsWhole(); }
  std::string fault(const std::string& name) const override { return name + ": " + reader.fault(); }
  long long passedOver() const override { return reader.passedOver(); }

  BlfPipeline reader;
  LoggedFrame frame{};
};
}  // namespace

std::unique_ptr<ReplaySource> makeBlfReplaySource(size_t capacity) {
  return std::make_unique<BlfSource>(capacity);
}
