// Vector's BLF binary format: the reader of the files field tools write, fed in blocks, and the
// writer of files that python-can's BLFReader reads.
//
// A file is a 144-byte header ("LOGG", its size, the start time) and objects ("LOBJ", header size
// and version, object size, type), each followed by `size % 4` bytes of padding. The objects at
// the file's level are LOG_CONTAINERs; their payload, zlib-compressed or not, is a stream of the
// inner objects, and an inner object may begin in one container and end in the next. Read: the
// frame objects CAN_MESSAGE, CAN_MESSAGE2, CAN_FD_MESSAGE, CAN_FD_MESSAGE_64 and the error frames
// CAN_ERROR, CAN_ERROR_EXT, CAN_FD_ERROR_64; every other object is passed over by its size. The
// reader decompresses as the file streams in, in buffers of fixed size: a container's payload is
// never whole in memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "logs/input_blocks.h"
#include "logs/logged_frame.h"

enum BlfObjectType : uint32_t {
  kBlfCanMessage = 1,
  kBlfCanError = 2,
  kBlfLogContainer = 10,
  kBlfCanErrorExt = 73,
  kBlfCanMessage2 = 86,
  kBlfCanFdMessage = 100,
  kBlfCanFdMessage64 = 101,
  kBlfCanFdError64 = 104,
};

enum {
  kBlfFileHeaderBytes = 144,
  kBlfObjectHeaderBase = 16,  // "LOBJ", header size, header version, object size, type
  kBlfObjectHeaderV1 = 32,    // and flags, client, object version, timestamp
  kBlfContainerHeader = 16,   // method, reserved, uncompressed size, reserved
  // Longer headers are no header a tool writes; refused rather than waited for.
  kBlfLongestObjectHeader = 1024,
  // The most that parsing holds back for the next objects to complete: the beginning of an object
  // up to its fixed part and data.
  kBlfLongestPartialObject = kBlfLongestObjectHeader + 40 + 64,
  // Uncompressed payload of a container as python-can and Vector's tools write them.
  kBlfContainerPayload = 128 * 1024,
};

struct BlfInflater;  // zlib's stream, kept out of this header

struct BlfReader {
  BlfReader();
  ~BlfReader();
  BlfReader(const BlfReader&) = delete;
  BlfReader& operator=(const BlfReader&) = delete;

  InputBlocks input;  // the file as read
  CaptureStart start;
  std::string fault;  // names the container or object and its position

  // Where the file's level stands.
  enum Stage {
    kFileHeader,
    kObjectHeader,
    kContainerPayload,
    kSkipping,
    kDone
  } stage = kFileHeader;
  unsigned long long skipOuter = 0;    // bytes of the file's level still to pass over
  long long containers = 0;            // containers begun
  unsigned long long containerAt = 0;  // file offset of the current container
  uint32_t method = 0;
  unsigned long long payloadLeft = 0;   // of the current container, still in the file
  unsigned long long expectedSize = 0;  // uncompressed, as the container says
  unsigned long long producedSize = 0;  // uncompressed so far
  bool streamEnded = false;             // the end of the current payload's deflate data
  // zlib inflates the deflate data raw; the reader takes zlib's header (2 bytes) and its trailer,
  // the Adler-32 of the payload (4 bytes), itself, and checks the sum as the data comes.
  bool zlibHeaderRead = false;
  uint8_t zlibWrap[4] = {};
  size_t zlibWrapHave = 0;
  uint32_t adler = 1;
  unsigned long long paddingAfter = 0;  // of the current container
  std::string laterFault;  // found while filling, told once the objects before it are taken
  std::unique_ptr<BlfInflater> inflater;
  // Where the last containers' data begin in the stream of objects, to name the container that
  // holds an object's first byte; an object spans few containers, and a fill reads from one.
  struct ContainerMark {
    unsigned long long streamAt, fileAt;
    long long number;
  };
  std::array<ContainerMark, 16> marks{};
  size_t markCount = 0;  // marks ever made

  // The stream of inner objects.
  std::vector<uint8_t> inner;  // sized once
  size_t innerStart = 0, innerEnd = 0;
  unsigned long long innerTaken = 0;    // bytes of the stream taken: the offset of innerStart
  unsigned long long skipInner = 0;     // of the current object, still to pass over
  unsigned long long paddingInner = 0;  // after it
  long long objects = 0;                // inner objects taken
  long long objectNumber = 0;           // of the object last begun, from 1
  unsigned long long objectAt = 0;      // its offset in the stream
  long long passedOver = 0;             // objects that are no frames, and transmit requests
};

// Objects of the inner stream are parsed in `innerCapacity` bytes (at least 4 KiB); the file is
// read in blocks of `capacity`.
void startBlfReader(BlfReader& reader, size_t capacity, size_t innerCapacity);
CaptureTake takeBlfFrame(BlfReader& reader, LoggedFrame& frame);
// True when no object or container read so far waits for its end (after kCaptureNeedMore): the
// file may end here.
bool blfReaderBetweenObjects(const BlfReader& reader);

// The two halves of the reader, for a pipeline that runs them on two threads (blf_pipeline.h).
enum BlfFill { kBlfFilled, kBlfFillNeedInput, kBlfFillEnd, kBlfFillFault };
// The file's level alone: reads containers from `reader.input` and puts their objects in
// `reader.inner` from innerEnd on, until it is full, the input runs out, the file ends, a fault
// (in `fault`, after the objects before it), or `maxMarks` containers have begun.
BlfFill inflateBlfObjects(BlfReader& reader, size_t maxMarks, std::string& fault);
// Where the parsing half finds more objects: after what is left between innerStart and innerEnd,
// with the marks of the containers that hold them; on kBlfFillFault, `reader.fault` is set.
struct BlfObjectFeed {
  virtual ~BlfObjectFeed() = default;
  virtual BlfFill fill(BlfReader& parser) = 0;
};
// takeBlfFrame with the objects from `feed` rather than the reader's own input.
CaptureTake takeBlfFrameFrom(BlfReader& parser, LoggedFrame& frame, BlfObjectFeed& feed);

struct BlfWriter {
  BlfWriter();
  ~BlfWriter();
  BlfWriter(const BlfWriter&) = delete;
  BlfWriter& operator=(const BlfWriter&) = delete;

  std::vector<uint8_t> output;   // bytes for the caller to write out and clear
  std::vector<uint8_t> pending;  // inner objects not yet in a container
  std::vector<uint8_t> compressed;
  CaptureStart start;
  int64_t lastMicros = 0;
  unsigned long long fileSize = 0;          // written to output so far
  unsigned long long uncompressedSize = 0;  // of the file, as its header counts
  unsigned long long objectCount = 0;
  int level = 6;  // zlib's; 0 writes containers uncompressed
};

// The file header goes to `output` at once, with the start and zero totals; python-can reads such
// a file, but Vector's tools want the totals: write blfFileHeader at offset 0 once finished.
void startBlfWriter(BlfWriter& writer, const CaptureStart& start, int level = 6);
// CAN_MESSAGE for classic and remote frames, CAN_FD_MESSAGE_64 for CAN FD frames, CAN_ERROR_EXT
// for error frames; `frame.micros` counts from the start (earlier times are written as 0).
void writeBlfFrame(BlfWriter& writer, const LoggedFrame& frame);
void finishBlfWriter(BlfWriter& writer);
// The header with the totals of what was written.
std::vector<uint8_t> blfFileHeader(const BlfWriter& writer);
