#include "logs/blf_pipeline.h"

#include <algorithm>
#include <cstring>

namespace {
const size_t kHeadroom = kBlfLongestPartialObject;
// A thread that waits for the other is woken once this many chunks wait for it (or the state
// changes), not for each: on two busy cores every wake-up costs a switch.
const size_t kWakeAfter = 2;
}  // namespace

BlfPipeline::BlfPipeline(size_t capacity, size_t chunkBytes, size_t chunks) {
  size_t size = kHeadroom + std::max<size_t>(chunkBytes, 64);
  startBlfReader(file_, capacity, size);
  // Every buffer of objects has one size, the parser's, the file half's and the chunks', so that
  // any of them may take the place of another.
  file_.inner.assign(size, 0);
  parser_.inner.assign(size, 0);
  chunks_.resize(std::max<size_t>(chunks, 2));
  for (BlfPipelineChunk& chunk : chunks_) chunk.bytes.assign(size, 0);
  if (!file_.fault.empty()) {
    state_ = kFaulted;
    lastFault_ = file_.fault;
  }
  inflater_ = std::thread(&BlfPipeline::inflateLoop, this);
}

BlfPipeline::~BlfPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = kStopping;
    changed_.notify_all();
  }
  inflater_.join();
}

char* BlfPipeline::readSpace(size_t& capacity) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Fed out of turn, the caller waits for the inflating thread to let go of the input.
  changed_.wait(lock, [this] { return state_ != kWorking; });
  return inputReadSpace(file_.input, capacity);
}

void BlfPipeline::readDone(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == kWorking) {
    // The end told right after the last bytes, before a take: the inflating thread takes it once
    // those are used. (More bytes come only through readSpace, which waits for it.)
    if (bytes == 0) endPending_ = true;
    return;
  }
  inputReadDone(file_.input, bytes);
  if (state_ == kNeedInput) state_ = kWorking;
  changed_.notify_all();
}

bool BlfPipeline::recordsWhole() const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return state_ != kWorking; });
  return state_ == kNeedInput && taken_ == produced_ && file_.stage == BlfReader::kObjectHeader &&
         inputAvailable(file_.input) == 0 && parser_.innerStart == parser_.innerEnd &&
         parser_.skipInner == 0;
}

BlfFill BlfPipeline::fill(BlfReader& parser) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (taken_ == produced_) {
    switch (state_) {
      case kNeedInput:
        return kBlfFillNeedInput;
      case kEnded:
        return kBlfFillEnd;
      case kFaulted:
        parser.fault = lastFault_;
        return kBlfFillFault;
      default:
        parserWaits_ = true;
        changed_.wait(lock);
        parserWaits_ = false;
    }
  }
  BlfPipelineChunk& chunk = chunks_[taken_ % chunks_.size()];
  // What is left is less than an object's fixed part, and goes before the chunk's first byte.
  size_t left = parser.innerEnd - parser.innerStart;
  size_t begin = kHeadroom - left;
  std::memcpy(chunk.bytes.data() + begin, parser.inner.data() + parser.innerStart, left);
  parser.inner.swap(chunk.bytes);
  parser.innerStart = begin;
  parser.innerEnd = chunk.end;
  parser.start = chunk.start;
  outerPassedOver_ = chunk.passedOver;
  for (size_t i = 0; i < chunk.markCount; ++i) {
    parser.marks[parser.markCount++ % parser.marks.size()] = chunk.marks[i];
  }
  // The chunk's place now holds the bytes that the parser let go of.
  ++taken_;
  if (inflaterWaits_ && chunks_.size() - (produced_ - taken_) >= kWakeAfter) {
    changed_.notify_all();
  }
  return kBlfFilled;
}

void BlfPipeline::inflateLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    inflaterWaits_ = true;
    changed_.wait(lock, [this] {
      return state_ == kStopping || (state_ == kWorking && produced_ - taken_ < chunks_.size());
    });
    inflaterWaits_ = false;
    if (state_ == kStopping) return;
    BlfPipelineChunk& chunk = chunks_[produced_ % chunks_.size()];
    lock.unlock();

    file_.inner.swap(chunk.bytes);
    file_.innerTaken = streamProduced_;
    file_.innerStart = file_.innerEnd = kHeadroom;
    size_t marksBefore = file_.markCount;
    std::string fault;
    BlfFill filled = inflateBlfObjects(file_, chunk.marks.size(), fault);
    file_.inner.swap(chunk.bytes);
    chunk.end = file_.innerEnd;
    chunk.markCount = file_.markCount - marksBefore;
    for (size_t i = 0; i < chunk.markCount; ++i) {
      chunk.marks[i] = file_.marks[(marksBefore + i) % file_.marks.size()];
    }
    chunk.start = file_.start;
    chunk.passedOver = file_.passedOver;
    streamProduced_ += chunk.end - kHeadroom;

    lock.lock();
    ++produced_;
    State before = state_;
    if (state_ == kWorking) {
      if (filled == kBlfFillNeedInput && endPending_) {
        endPending_ = false;
        inputReadDone(file_.input, 0);
      } else if (filled == kBlfFillNeedInput) {
        state_ = kNeedInput;
      }
      if (filled == kBlfFillEnd) state_ = kEnded;
      if (filled == kBlfFillFault) {
        state_ = kFaulted;
        lastFault_ = fault;
      }
    }
    if (state_ != before || (parserWaits_ && produced_ - taken_ >= kWakeAfter)) {
      changed_.notify_all();
    }
  }
}
