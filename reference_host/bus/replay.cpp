#include "bus/replay.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "bus/candump.h"
#include "console/console.h"
#include "platform/host_program.h"
#include "vexlo/records.h"

namespace {
// The reader waits for room until a quarter of the ring is free, so that it wakes once per
// thousand frames rather than once per frame.
const uint64_t kRoomToResume = kReplayRingSize / 4;
const uint64_t kPublishBatch = 32;
// The run loop looks whether the reader waits for room once per this many frames.
const uint64_t kReleaseBatch = 64;

std::string nameOf(const ReplayStream& stream) {
  return stream.path == "-" ? std::string("standard input") : stream.path;
}

void wakeAll(ReplayStream& stream) {
  std::lock_guard<std::mutex> lock(stream.mutex);
  stream.changed.notify_all();
}

void markChecked(ReplayStream& stream) {
  std::lock_guard<std::mutex> lock(stream.mutex);
  if (stream.checked) return;
  stream.checked = true;
  stream.changed.notify_all();
}

// The reader's last word: the frames already written are still delivered.
void finish(ReplayStream& stream, const std::string& error) {
  stream.written.store(stream.writing);
  std::lock_guard<std::mutex> lock(stream.mutex);
  if (!error.empty()) {
    stream.failed = true;
    stream.error = error;
  }
  stream.checked = true;
  stream.ended.store(true);
  stream.changed.notify_all();
}

void note(ReplayStream& stream, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(stream.mutex);
    if (!stream.checked) {
      stream.startNotes += (stream.startNotes.empty() ? "" : "\n") + text;
      return;
    }
  }
  consoleNote(text);
}

// The index of the frame's interface, bound to a network when it first appears; -1 with `error`
// when it cannot be bound.
int interfaceIndex(ReplayStream& stream, const CandumpFrame& frame, int& last, bool& noted,
                   std::string& error) {
  std::vector<std::string>& known = stream.interfaces;
  auto same = [&](const std::string& name) {
    return name.size() == frame.interfaceLength &&
           std::memcmp(name.data(), frame.interface, frame.interfaceLength) == 0;
  };
  if (last >= 0 && same(known[last])) return last;
  for (size_t i = 0; i < known.size(); ++i) {
    if (same(known[i])) return last = static_cast<int>(i);
  }
  if (known.size() == kReplayMaxInterfaces) {
    error = nameOf(stream) + ": more than " + std::to_string(kReplayMaxInterfaces) +
            " interfaces in the log";
    return -1;
  }
  known.emplace_back(frame.interface, frame.interfaceLength);
  // The rule for unknown interfaces holds for those seen so far: one alone binds to the first
  // network, a second one stops the replay with the --map options that would bind them.
  std::vector<std::string> networks;
  std::string bindingNote;
  std::string reason;
  if (!bindInterfaces(known, stream.map, networks, bindingNote, reason)) {
    error = nameOf(stream) + ": " + reason;
    return -1;
  }
  last = static_cast<int>(known.size() - 1);
  stream.networks[last] = networks[last];
  if (!bindingNote.empty() && !noted) {
    note(stream, nameOf(stream) + ": " + bindingNote);
    noted = true;
  }
  return last;
}

// A run loop that waits for frames is woken when a batch is published, rather than for every
// frame.
void wakeTaker(ReplayStream& stream) {
  if (stream.takerWaits.exchange(false)) wakeAll(stream);
}

// The frames written so far become visible to the run loop.
void publish(ReplayStream& stream) {
  stream.written.store(stream.writing);
  if (stream.takerWaits.load()) wakeTaker(stream);
}

// Room for one more frame, once the run loop has taken enough.
ReplayFrame& slotToWrite(ReplayStream& stream) {
  if (stream.writing - stream.takenSeen == kReplayRingSize) {
    stream.takenSeen = stream.taken.load(std::memory_order_acquire);
  }
  if (stream.writing - stream.takenSeen == kReplayRingSize) {
    publish(stream);
    markChecked(stream);
    std::unique_lock<std::mutex> lock(stream.mutex);
    for (;;) {
      stream.readerWaits.store(true);
      if (stream.writing - stream.taken.load() <= kReplayRingSize - kRoomToResume) break;
      stream.changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    stream.readerWaits.store(false);
    stream.takenSeen = stream.taken.load();
  }
  return stream.ring[stream.writing % kReplayRingSize];
}

void commitSlot(ReplayStream& stream) {
  ++stream.writing;
  if (stream.writing % kPublishBatch == 0) publish(stream);
}

void readLog(ReplayStream* streamPointer) {
  ReplayStream& stream = *streamPointer;
  CandumpReader& reader = stream.reader;
  CandumpFrame frame;
  std::string reason;
  int last = -1;
  bool noted = false;
  bool readOnce = false;
  for (;;) {
    const char* line = nullptr;
    size_t length = 0;
    CandumpTake take = takeCandumpLine(reader, line, length);
    if (take == kCandumpNeedMore) {
      if (readOnce) markChecked(stream);
      publish(stream);
      size_t capacity = 0;
      char* space = candumpReadSpace(reader, capacity);
      long bytes = platformReadInput(stream.handle, space, capacity);
      if (bytes < 0) {
        finish(stream, "cannot read replay log '" + nameOf(stream) + "': " + std::strerror(errno));
        return;
      }
      candumpReadDone(reader, static_cast<size_t>(bytes));
      readOnce = true;
      continue;
    }
    if (take == kCandumpEnd) break;
    if (take == kCandumpTooLong) {
      finish(stream, nameOf(stream) + ":" + std::to_string(reader.lineNumber + 1) +
                         ": malformed line: longer than " + std::to_string(kReplayLineLimit - 1) +
                         " bytes");
      return;
    }
    if (isBlankCandumpLine(line, length)) continue;
    if (!parseCandumpLine(line, length, frame, reason)) {
      finish(stream, nameOf(stream) + ":" + std::to_string(reader.lineNumber) +
                         ": malformed line: " + reason);
      return;
    }
    if (frame.remote || frame.error) {
      stream.skipped++;
      continue;
    }
    int interface = interfaceIndex(stream, frame, last, noted, reason);
    if (interface < 0) {
      finish(stream, reason);
      return;
    }
    ReplayFrame& out = slotToWrite(stream);
    out.micros = frame.micros;
    out.id = frame.id;
    out.flags = 0;
    if (frame.extended) out.flags |= VEXLO_FLAG_EXTENDED_ID;
    if (frame.fd) out.flags |= VEXLO_FLAG_LONG_FORMAT;
    out.interface = static_cast<uint16_t>(interface);
    out.length = frame.length;
    std::memcpy(out.data, frame.data, frame.length);
    commitSlot(stream);
  }
  finish(stream, "");
}
}  // namespace

bool startReplay(ReplayStream& stream, const std::string& path,
                 const std::vector<InterfaceMapping>& map, std::string& error) {
  stream.path = path;
  stream.map = map;
  stream.handle = platformOpenInput(path);
  if (stream.handle < 0) {
    error = "cannot open replay log '" + path + "': " + std::strerror(errno);
    return false;
  }
  startCandumpReader(stream.reader, kReplayLineLimit);
  stream.ring.reset(new ReplayFrame[kReplayRingSize]);
  // Never joined: the reader may wait on a pipe until the process ends.
  std::thread(readLog, &stream).detach();
  return true;
}

bool checkReplayStart(ReplayStream& stream, std::chrono::milliseconds timeout, std::string& error) {
  std::unique_lock<std::mutex> lock(stream.mutex);
  stream.changed.wait_for(lock, timeout, [&] { return stream.checked; });
  if (!stream.checked || !stream.failed) return true;
  error = stream.error;
  return false;
}

const ReplayFrame* peekReplayFrame(ReplayStream& stream) {
  uint64_t taken = stream.taken.load(std::memory_order_relaxed);
  if (stream.writtenSeen == taken) {
    stream.writtenSeen = stream.written.load(std::memory_order_acquire);
    if (stream.writtenSeen == taken) return nullptr;
  }
  return &stream.ring[taken % kReplayRingSize];
}

void releaseReplayFrame(ReplayStream& stream) {
  uint64_t taken = stream.taken.load(std::memory_order_relaxed) + 1;
  stream.taken.store(taken, std::memory_order_release);
  if (taken % kReleaseBatch != 0) return;
  // Against the reader's store of readerWaits and load of taken: one of the two sees the other.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (stream.readerWaits.load(std::memory_order_relaxed) &&
      stream.writtenSeen - taken <= kReplayRingSize - kRoomToResume &&
      stream.readerWaits.exchange(false)) {
    wakeAll(stream);
  }
}

bool replayFinished(ReplayStream& stream, std::string& error) {
  if (!stream.ended.load()) return false;
  if (stream.written.load() != stream.taken.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(stream.mutex);
  error = stream.error;
  return true;
}

void waitForReplay(ReplayStream& stream, std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> lock(stream.mutex);
  stream.takerWaits.store(true);
  bool empty = stream.written.load() == stream.taken.load(std::memory_order_relaxed);
  if (empty && !stream.ended.load()) {
    stream.changed.wait_until(lock, until);
  } else {
    lock.unlock();
    std::this_thread::sleep_until(until);
  }
  stream.takerWaits.store(false);
}
