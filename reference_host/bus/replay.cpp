#include "bus/replay.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/host_program.h"

namespace {
// The reader waits for room until half of the ring is free, so that it wakes once per
// thousands of frames rather than once per frame.
const uint64_t kRoomToResume = kReplayRingBytes / 2;
// Publishing costs a full fence; the reader publishes before it may wait too, so that batches
// add no delay on a pipe.
const uint64_t kPublishBatch = 256;
// A waiting run loop is woken once this much waits for it (or the reader is about to wait
// itself), so that it takes frames in bursts rather than waking for every batch.
const uint64_t kWakeBytes = kReplayRingBytes / 4;
// The run loop looks whether the reader waits for room once per this many frames.
const uint64_t kReleaseBatch = 64;

static_assert(kReplayRingBytes % 8 == 0 && kRoomToResume >= 2 * kReplayMaxRecord,
              "a reader that resumes finds room for a frame after the skip to the start");

uint64_t recordBytes(uint8_t length) {
  return kReplayFrameHeader + ((static_cast<uint64_t>(length) + 7) & ~uint64_t(7));
}

// Where a frame at byte count `at` goes: at the start of the ring when too little is left
// before its end.
uint64_t recordStart(uint64_t at) {
  uint64_t left = kReplayRingBytes - at % kReplayRingBytes;
  return left < kReplayMaxRecord ? at + left : at;
}

ReplayFrame* frameAt(ReplayStream& stream, uint64_t at) {
  return reinterpret_cast<ReplayFrame*>(stream.ring.get() + at % kReplayRingBytes);
}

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
    // A fault after the first block does not refuse the run, however soon the reader gets to it.
    stream.refused = !stream.checked;
    stream.error = error;
  }
  stream.checked = true;
  stream.ended.store(true);
  stream.changed.notify_all();
  if (stream.wakeup != nullptr) platformWakeupSignal(*stream.wakeup);
}

void note(ReplayStream& stream, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(stream.mutex);
    if (!stream.checked) {
      stream.startNotes += (stream.startNotes.empty() ? "" : "\n") + text;
      return;
    }
  }
  stream.outputs->note(text);
}

// The index of the frame's interface (or channel), bound to a network when it first appears; -1
// with `error` when it cannot be bound.
int interfaceIndex(ReplayStream& stream, const SourceFrame& frame, int& last, bool& noted,
                   std::string& error) {
  std::vector<std::string>& known = stream.interfaces;
  std::vector<int>& channels = stream.channels;
  const bool byChannel = frame.interface == nullptr;
  // A loop rather than memcmp: names are a few bytes, and this runs for every frame.
  auto same = [&](size_t i) {
    if (byChannel) return channels[i] == frame.channel;
    const std::string& name = known[i];
    if (name.size() != frame.interfaceLength) return false;
    for (size_t c = 0; c < name.size(); ++c) {
      if (name[c] != frame.interface[c]) return false;
    }
    return true;
  };
  size_t count = byChannel ? channels.size() : known.size();
  if (last >= 0 && same(static_cast<size_t>(last))) return last;
  for (size_t i = 0; i < count; ++i) {
    if (same(i)) return last = static_cast<int>(i);
  }
  if (count == kReplayMaxInterfaces) {
    error = nameOf(stream) + ": more than " + std::to_string(kReplayMaxInterfaces) +
            (byChannel ? " channels in the capture" : " interfaces in the log");
    return -1;
  }
  // The rule for unknown interfaces holds for those seen so far: one alone binds to the first
  // network, a second one stops the replay with the --map options that would bind them.
  std::vector<std::string> networks;
  std::string bindingNote;
  std::string reason;
  bool bound;
  if (byChannel) {
    channels.push_back(frame.channel);
    bound =
        bindChannels(channels, stream.map, stream.projectNetworks, networks, bindingNote, reason);
  } else {
    known.emplace_back(frame.interface, frame.interfaceLength);
    bound =
        bindInterfaces(known, stream.map, stream.projectNetworks, networks, bindingNote, reason);
  }
  if (!bound) {
    error = nameOf(stream) + ": " + reason;
    return -1;
  }
  last = static_cast<int>(count);
  stream.networks[last] = networks[last];
  if (!bindingNote.empty() && !noted) {
    note(stream, nameOf(stream) + ": " + bindingNote);
    noted = true;
  }
  return last;
}

void wakeTaker(ReplayStream& stream) {
  if (stream.takerWaits.exchange(false) && stream.wakeup != nullptr) {
    platformWakeupSignal(*stream.wakeup);
  }
}

// The frames written so far become visible to the run loop; a waiting run loop is woken when
// `now` or once enough waits for it.
void publish(ReplayStream& stream, bool now) {
  stream.written.store(stream.writing);
  if (!stream.takerWaits.load()) return;
  if (now || stream.writing - stream.taken.load(std::memory_order_relaxed) >= kWakeBytes) {
    wakeTaker(stream);
  }
}

// Room for a frame of `length` data bytes, once the run loop has taken enough.
ReplayFrame& slotToWrite(ReplayStream& stream, uint8_t length) {
  uint64_t at = recordStart(stream.writing);
  uint64_t end = at + recordBytes(length);
  if (end - stream.takenSeen > kReplayRingBytes) {
    stream.takenSeen = stream.taken.load(std::memory_order_acquire);
  }
  if (end - stream.takenSeen > kReplayRingBytes) {
    publish(stream, true);
    markChecked(stream);
    std::unique_lock<std::mutex> lock(stream.mutex);
    for (;;) {
      stream.readerWaits.store(true);
      if (stream.writing - stream.taken.load() <= kReplayRingBytes - kRoomToResume) break;
      stream.changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    stream.readerWaits.store(false);
    stream.takenSeen = stream.taken.load();
  }
  stream.writing = at;
  return *frameAt(stream, at);
}

void commitSlot(ReplayStream& stream, uint8_t length) {
  stream.writing += recordBytes(length);
  if (++stream.framesWritten % kPublishBatch == 0) publish(stream, false);
}

// The log's first block, read until it tells the log's format; the reader of that format is made
// and fed it. False when the log cannot be read.
bool startSource(ReplayStream& stream) {
  std::vector<char> head(kReplayReadBuffer);
  size_t length = 0;
  bool ended = false;
  CaptureFormat format = CaptureFormat::kUnknown;
  while (format == CaptureFormat::kUnknown) {
    long bytes = platformReadInput(stream.handle, head.data() + length, head.size() - length);
    if (bytes < 0) {
      finish(stream, "cannot read replay log '" + nameOf(stream) + "': " + std::strerror(errno));
      return false;
    }
    length += static_cast<size_t>(bytes);
    ended = bytes == 0;
    format = replayFormatOf(head.data(), length, ended || length == head.size(), stream.path);
  }
  stream.source = makeReplaySource(format, kReplayReadBuffer);
  size_t capacity = 0;
  char* space = stream.source->readSpace(capacity);
  std::memcpy(space, head.data(), length);
  stream.source->readDone(length);
  stream.bytesRead = length;
  if (ended) stream.source->readDone(0);
  return true;
}

void readLog(ReplayStream* streamPointer) {
  ReplayStream& stream = *streamPointer;
  if (!startSource(stream)) return;
  ReplaySource& source = *stream.source;
  SourceFrame frame;
  std::string reason;
  std::string cut;
  int last = -1;
  bool noted = false;
  for (;;) {
    ReplayTake take = source.take(frame);
    if (take == kReplayNeedMore) {
      // The whole records read before the file was cut are delivered; the piece after them is
      // no fault of the file's.
      if (!cut.empty()) {
        finish(stream, cut);
        return;
      }
      // The first block is checked whole: the read buffer full, or every record of what came
      // ended. A piece of one waits for the next read, which for a short file finds its end and
      // the fault of a record cut off.
      if (stream.bytesRead >= kReplayReadBuffer || source.recordsWhole()) markChecked(stream);
      publish(stream, true);
      size_t capacity = 0;
      char* space = source.readSpace(capacity);
      long bytes = platformReadInput(stream.handle, space, capacity);
      if (bytes < 0) {
        finish(stream, "cannot read replay log '" + nameOf(stream) + "': " + std::strerror(errno));
        return;
      }
      long long size = bytes == 0 ? platformInputSize(stream.handle) : -1;
      if (size >= 0 && static_cast<uint64_t>(size) < stream.bytesRead) {
        cut = nameOf(stream) + ": the file shrank under the replay: cut at offset " +
              std::to_string(size) + ", after " + std::to_string(stream.bytesRead) +
              " bytes had been read";
        continue;
      }
      source.readDone(static_cast<size_t>(bytes));
      stream.bytesRead += static_cast<uint64_t>(bytes);
      continue;
    }
    if (take == kReplayEnd) break;
    if (take == kReplayFault) {
      stream.passedOver.store(source.passedOver());
      finish(stream, source.fault(nameOf(stream)));
      return;
    }
    if (take == kReplaySkipped) {
      stream.skipped++;
      continue;
    }
    int interface = interfaceIndex(stream, frame, last, noted, reason);
    if (interface < 0) {
      finish(stream, reason);
      return;
    }
    ReplayFrame& out = slotToWrite(stream, frame.length);
    out.micros = frame.micros;
    out.id = frame.id;
    out.flags = static_cast<uint16_t>(frame.flags);
    out.interface = static_cast<uint8_t>(interface);
    out.length = frame.length;
    // Whole words: the record is rounded up to them, and the source's frame holds 64 bytes.
    for (int i = 0; i < frame.length; i += 8) std::memcpy(out.data + i, frame.data + i, 8);
    commitSlot(stream, frame.length);
  }
  stream.passedOver.store(source.passedOver());
  finish(stream, "");
}
}  // namespace

bool startReplay(ReplayStream& stream, const std::string& path,
                 const std::vector<InterfaceMapping>& map,
                 const std::vector<NetworkInterface>& networks, HostOutputs& outputs,
                 std::string& error) {
  stream.path = path;
  stream.map = map;
  stream.projectNetworks = networks;
  stream.outputs = &outputs;
  stream.handle = platformOpenInput(path);
  if (stream.handle < 0) {
    error = "cannot open replay log '" + path + "': " + std::strerror(errno);
    return false;
  }
  stream.ring.reset(new uint8_t[kReplayRingBytes]);
  // Never joined: the reader may wait on a pipe until the process ends.
  std::thread(readLog, &stream).detach();
  return true;
}

bool checkReplayStart(ReplayStream& stream, std::chrono::milliseconds timeout, std::string& error) {
  std::unique_lock<std::mutex> lock(stream.mutex);
  stream.changed.wait_for(lock, timeout, [&] { return stream.checked; });
  if (!stream.checked || !stream.refused) return true;
  error = stream.error;
  return false;
}

const ReplayFrame* peekReplayFrame(ReplayStream& stream) {
  uint64_t taken = stream.taken.load(std::memory_order_relaxed);
  if (stream.writtenSeen == taken) {
    stream.writtenSeen = stream.written.load(std::memory_order_acquire);
    if (stream.writtenSeen == taken) return nullptr;
  }
  return frameAt(stream, recordStart(taken));
}

void releaseReplayFrame(ReplayStream& stream) {
  uint64_t at = recordStart(stream.taken.load(std::memory_order_relaxed));
  uint64_t taken = at + recordBytes(frameAt(stream, at)->length);
  if (++stream.released % kReleaseBatch != 0) {
    stream.taken.store(taken, std::memory_order_release);
    return;
  }
  // A full store, then a full load, against the reader's store of readerWaits and load of taken:
  // one of the two sees the other. (Not a fence: the thread sanitizer does not follow those.)
  stream.taken.store(taken);
  if (stream.readerWaits.load() &&
      stream.written.load(std::memory_order_relaxed) - taken <= kReplayRingBytes - kRoomToResume &&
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

bool replayNewsBeforeSleep(ReplayStream& stream) {
  stream.takerWaits.store(true);
  return stream.ended.load() || stream.written.load() != stream.taken.load();
}

uint64_t replayFramesWaiting(ReplayStream& stream) {
  uint64_t written = stream.written.load();
  uint64_t frames = 0;
  for (uint64_t at = stream.taken.load();; ++frames) {
    at = recordStart(at);
    if (at >= written) return frames;
    at += recordBytes(frameAt(stream, at)->length);
  }
}
