#include "bus/blf_replay_source.h"

#include "logs/blf_pipeline.h"
#include "vexlo/records.h"

namespace {
struct BlfSource : ReplaySource {
  explicit BlfSource(size_t capacity) : reader(capacity) {}

  char* readSpace(size_t& capacity) override { return reader.readSpace(capacity); }
  void readDone(size_t bytes) override { reader.readDone(bytes); }

  ReplayTake take(SourceFrame& out) override {
    switch (reader.take(frame)) {
      case kCaptureNeedMore:
        return kReplayNeedMore;
      case kCaptureEnd:
        return kReplayEnd;
      case kCaptureFault:
        return kReplayFault;
      case kCaptureFrame:
        break;
    }
    if (frame.remote || frame.errorFrame) return kReplaySkipped;
    const CaptureStart& start = reader.start();
    out.micros = (start.known ? start.epochMicros : 0) + frame.micros;
    out.id = frame.id;
    out.flags = 0;
    if (frame.extended) out.flags |= VEXLO_FLAG_EXTENDED_ID;
    if (frame.fd) out.flags |= VEXLO_FLAG_LONG_FORMAT;
    out.length = frame.length;
    out.data = frame.data;
    out.interface = nullptr;
    out.interfaceLength = 0;
    out.channel = frame.channel;
    return kReplayFrame;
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
