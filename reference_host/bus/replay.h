// A log replayed as it is read: a reader thread parses it (candump, ASC, BLF or TRC, chosen by its
// content) into a ring of fixed size, which the run loop takes the frames from, so that a log of
// any length (or a pipe) takes the same memory and its first frame goes out at once.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus/can_frame.h"
#include "bus/interface_map.h"
#include "bus/replay_sources.h"
#include "core/host_core.h"
#include "platform/host_wakeup.h"

// A frame as it lies in the ring: the header, then `length` data bytes rounded up to 8, so that a
// classic frame takes 24 bytes and two or three share a cache line with the run loop.
struct ReplayFrame {
  int64_t micros = 0;  // on the capture's clock (SourceFrame::micros)
  uint32_t id = 0;
  uint16_t flags = 0;     // VEXLO_FLAG_EXTENDED_ID, VEXLO_FLAG_LONG_FORMAT for CAN FD
  uint8_t interface = 0;  // index into ReplayStream::networks
  uint8_t length = 0;
  uint8_t data[kFdMaxData];
};

enum {
  kReplayRingBytes = 256 * 1024,
  kReplayFrameHeader = 16,
  kReplayMaxRecord = kReplayFrameHeader + kFdMaxData,
  kReplayMaxInterfaces = 256,
  // The read buffer, and so the longest line: large reads cost fewer calls per frame.
  kReplayReadBuffer = 256 * 1024
};
static_assert(offsetof(ReplayFrame, data) == kReplayFrameHeader, "the header is 16 bytes");
static_assert(sizeof(ReplayFrame) == kReplayMaxRecord, "a frame of 64 bytes fills its record");
static_assert(kReplayMaxInterfaces - 1 <= UINT8_MAX, "an interface index fits its byte");

struct ReplayStream {
  std::string path;  // "-" for standard input
  std::vector<InterfaceMapping> map;
  std::vector<NetworkInterface> projectNetworks;
  HostOutputs* outputs = nullptr;    // for notes after the first block
  PlatformWakeup* wakeup = nullptr;  // the run loop's: woken when frames or the end arrive
  int handle = -1;
  std::unique_ptr<ReplaySource> source;  // the reader of the log's format
  // In order of first appearance (reader thread only): interfaces of a candump log, channels of a
  // capture.
  std::vector<std::string> interfaces;
  std::vector<int> channels;

  // Written by the reader before it publishes the first frame of each interface.
  std::array<std::string, kReplayMaxInterfaces> networks;

  // Frames of varying size, one after another; a frame never wraps: when fewer than
  // kReplayMaxRecord bytes are left before the end, both sides go on at the start.
  std::unique_ptr<uint8_t[]> ring;
  // Byte counts that only grow. Each on a cache line of its own, so that the reader and the run
  // loop do not take turns at one line for every frame.
  alignas(64) std::atomic<uint64_t> written{0};  // bytes put in the ring, published in batches
  alignas(64) std::atomic<uint64_t> taken{0};    // bytes taken from it
  alignas(64) uint64_t writing = 0;              // the reader's own count, ahead of `written`
  uint64_t takenSeen = 0;                        // what the reader last read of `taken`
  uint64_t framesWritten = 0;                    // the reader's, to publish in batches
  uint64_t bytesRead = 0;                        // the reader's, from the log
  alignas(64) uint64_t writtenSeen = 0;          // what the run loop last read of `written`
  uint64_t released = 0;                         // frames the run loop has released
  alignas(64) std::atomic<bool> ended{false};    // no frame follows those written
  std::atomic<int> skipped{0};           // remote and error frames, which no entry point carries
  std::atomic<long long> passedOver{0};  // records that hold no frame, told once the log has ended

  // Set once: what the reader found before its first wait, and why it stopped early.
  std::mutex mutex;
  std::condition_variable changed;
  bool checked = false;    // the first block is read and parsed, or the ring is full
  bool refused = false;    // the first block holds a fault: the run does not start
  std::string error;       // one message naming the file (and line)
  std::string startNotes;  // of the first block, which the host prints before the run
  alignas(64) std::atomic<bool> readerWaits{false};  // for room in the ring
  alignas(64) std::atomic<bool> takerWaits{false};   // for frames
};

// Opens the log and starts reading it on a thread of its own; its interfaces are bound to the
// project's networks as they appear. False with one message naming the file in `error` when it
// cannot be opened.
bool startReplay(ReplayStream& stream, const std::string& path,
                 const std::vector<InterfaceMapping>& map,
                 const std::vector<NetworkInterface>& networks, HostOutputs& outputs,
                 std::string& error);

// Waits until the reader has parsed its first block (or `timeout` ran out, for a pipe that stays
// quiet): false with the message of a bad line or an interface that cannot be bound there.
bool checkReplayStart(ReplayStream& stream, std::chrono::milliseconds timeout, std::string& error);

// The next frame, without waiting; nullptr when none is ready. The frame stays valid until
// releaseReplayFrame.
const ReplayFrame* peekReplayFrame(ReplayStream& stream);
void releaseReplayFrame(ReplayStream& stream);

// True when every frame has been taken and the reader has ended, with `error` set when it ended
// on a bad line or a read error.
bool replayFinished(ReplayStream& stream, std::string& error);

// The run loop, its wake-up armed, is about to sleep: true when a frame or the end is there after
// all; otherwise the reader signals the wake-up once frames or the end arrive.
bool replayNewsBeforeSleep(ReplayStream& stream);
// The frames read but not taken yet, for the closing line of a run stopped before the end.
uint64_t replayFramesWaiting(ReplayStream& stream);
