// The BLF reader on two threads, for a replay: a thread of its own reads the file's level and
// inflates the containers into chunks of objects, a few chunks ahead, while the caller's thread
// parses the frames out of them: inflating is most of the reading, and the two halves overlap on
// two cores. Frames, faults and their positions, and where the file may end are those of the
// reader of blf.h fed the same bytes; memory is fixed at the start.
//
// Fed as the capture reader is: readSpace and readDone only before the first take and after a
// take said kCaptureNeedMore, which it says only once the inflating thread has used every byte
// fed and every object it gave has been parsed.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logs/blf.h"

// Objects from the inflating thread to the parser, in buffers of one size that the two swap.
struct BlfPipelineChunk {
  // From kBlfLongestPartialObject on; the parser puts the beginning of an object that the last
  // chunk cut off before them.
  std::vector<uint8_t> bytes;
  size_t end = 0;  // past the last byte of objects
  // The containers that begin here, and what the file's level had found by the chunk's end.
  std::array<BlfReader::ContainerMark, 8> marks{};
  size_t markCount = 0;
  CaptureStart start;
  long long passedOver = 0;
};

class BlfPipeline : private BlfObjectFeed {
 public:
  // A container's payload as tools write it, and a few of them ahead: a hand-over every few
  // thousand frames, and the parser seldom waits.
  enum { kDefaultChunkBytes = 128 * 1024, kDefaultChunks = 4 };
  // Reads of `capacity` bytes; `chunks` chunks of `chunkBytes` of objects each (at least 2, and
  // at least 64 bytes).
  explicit BlfPipeline(size_t capacity, size_t chunkBytes = kDefaultChunkBytes,
                       size_t chunks = kDefaultChunks);
  // Stops the inflating thread, wherever it is, and waits for it.
  ~BlfPipeline() override;
  BlfPipeline(const BlfPipeline&) = delete;
  BlfPipeline& operator=(const BlfPipeline&) = delete;

  char* readSpace(size_t& capacity);
  void readDone(size_t bytes);
  CaptureTake take(LoggedFrame& frame) { return takeBlfFrameFrom(parser_, frame, *this); }
  // After kCaptureNeedMore: no object or container read so far waits for its end.
  bool recordsWhole() const;
  // After kCaptureFault: the position and the reason, as blf.h's reader gives them.
  const std::string& fault() const { return parser_.fault; }
  // Known once the first frame has been taken.
  const CaptureStart& start() const { return parser_.start; }
  long long passedOver() const { return parser_.passedOver + outerPassedOver_; }

 private:
  enum State { kWorking, kNeedInput, kEnded, kFaulted, kStopping };

  BlfFill fill(BlfReader& parser) override;
  void inflateLoop();

  BlfReader parser_;  // the objects' half, on the caller's thread
  long long outerPassedOver_ = 0;
  // A chunk is the inflating thread's until produced_ counts it, then the parser's until taken_
  // does: taking it swaps its bytes with the parser's.
  std::vector<BlfPipelineChunk> chunks_;

  // Under mutex_.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  State state_ = kNeedInput;
  size_t produced_ = 0, taken_ = 0;  // chunks, counts that only grow
  std::string lastFault_;            // when kFaulted, after the chunks produced
  bool endPending_ = false;          // the input's end, told while the input was in use
  bool parserWaits_ = false, inflaterWaits_ = false;

  BlfReader file_;  // the file's half: the inflating thread's while state_ is kWorking
  unsigned long long streamProduced_ = 0;  // bytes of objects in the chunks produced
  std::thread inflater_;
};
