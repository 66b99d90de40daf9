// A capture reader on any bytes, built once per format (VEXLO_FUZZ_FORMAT is kAsc, kBlf or kTrc):
// fed in pieces of any size, it takes the same frames and stops on the same fault as when fed the
// file at once, and every frame it takes is one a bus can carry; where it says that every record
// read is whole, the file cut there ends without a fault, with the frames taken up to there. Input:
// 1 byte of piece size, then the file. For BLF a second byte chooses whether the rest is the file
// itself or the stream of objects, put in stored or compressed containers of a size the byte gives,
// so that the objects' parser is reached past zlib; and BLF's pipelined reader reads what the
// reader reads.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logs/blf_pipeline.h"
#include "logs/capture.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}

struct Read {
  std::vector<std::string> frames;
  std::string fault;
  // The last place, after the start, where the reader wanted more with every record whole; the
  // frames taken by then.
  size_t wholeAt = 0;
  size_t framesWhole = 0;
};

std::string frameBytes(const LoggedFrame& frame) {
  check(frame.length <= kLoggedFrameMaxData);
  check(frame.fd || frame.length <= 8);
  check(frame.id <= 0x1FFFFFFFu);
  check(!(frame.fd && frame.remote));
  if (VEXLO_FUZZ_FORMAT != CaptureFormat::kBlf && !frame.errorFrame) {
    check(frame.extended || frame.id <= 0x7FF);
  }
  std::string text(reinterpret_cast<const char*>(&frame.micros), sizeof frame.micros);
  text += std::to_string(frame.id) + "/" + std::to_string(frame.channel) + "/" +
          std::to_string(frame.length) + "/" + std::to_string(frame.extended) +
          std::to_string(frame.fd) + std::to_string(frame.bitrateSwitch) +
          std::to_string(frame.errorStateIndicator) + std::to_string(frame.remote) +
          std::to_string(frame.errorFrame) + std::to_string(frame.transmitted);
  if (!frame.remote) text.append(reinterpret_cast<const char*>(frame.data), frame.length);
  return text;
}

// The reader of capture.h, and BLF's pipelined one, behind the same calls.
struct AloneReader {
  CaptureReader reader;
  AloneReader() { startCaptureReader(reader, VEXLO_FUZZ_FORMAT, 4096); }
  CaptureTake take(LoggedFrame& frame) { return takeCapturedFrame(reader, frame); }
  char* readSpace(size_t& room) { return captureReadSpace(reader, room); }
  void readDone(size_t bytes) { captureReadDone(reader, bytes); }
  bool recordsWhole() const { return captureRecordsWhole(reader); }
  std::string fault() const { return captureFault(reader); }
};

template <typename Reader>
Read readWith(Reader& reader, const std::string& file, size_t piece) {
  Read read;
  size_t fed = 0;
  bool ended = false;
  LoggedFrame frame;
  for (;;) {
    CaptureTake take = reader.take(frame);
    if (take == kCaptureNeedMore) {
      check(!ended);
      if (fed > 0 && reader.recordsWhole()) {
        read.wholeAt = fed;
        read.framesWhole = read.frames.size();
      }
      size_t room = 0;
      char* space = reader.readSpace(room);
      check(room > 0);
      size_t n = std::min(std::min(piece, room), file.size() - fed);
      std::memcpy(space, file.data() + fed, n);
      fed += n;
      ended = n == 0;
      reader.readDone(n);
    } else if (take == kCaptureFrame) {
      read.frames.push_back(frameBytes(frame));
    } else {
      if (take == kCaptureFault) {
        read.fault = reader.fault();
        check(!read.fault.empty());
        check(reader.take(frame) == kCaptureFault);
      } else {
        check(fed == file.size());
      }
      return read;
    }
  }
}

Read readAll(const std::string& file, size_t piece) {
  AloneReader reader;
  return readWith(reader, file, piece);
}

// Both name the container of a bad object's first byte while they still hold its mark, which
// containers a few bytes long, many to an object, may push out of either at other times.
std::string withoutContainer(std::string fault) {
  size_t at = fault.find(" (container ");
  return at == std::string::npos ? fault : fault.erase(at, fault.find(')', at) + 1 - at);
}

void checkPipelined(const std::string& file, size_t piece, const Read& alone) {
  BlfPipeline pipeline(4096, 64 + piece % 64 * 16, 2);
  Read read = readWith(pipeline, file, piece);
  check(read.frames == alone.frames);
  std::string bare = withoutContainer(read.fault);
  check(read.fault == alone.fault ||
        (bare == withoutContainer(alone.fault) && (read.fault == bare || alone.fault == bare)));
  check(read.wholeAt == alone.wholeAt && read.framesWhole == alone.framesWhole);
}

void put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(i < 4 ? value >> (8 * i) : 0);
}

// The stream of objects in containers of `payload` bytes, after a file header.
std::string inContainers(const uint8_t* stream, size_t size, size_t payload, bool compress) {
  std::string file = "LOGG";
  put(file, 144, 4);
  file.resize(144, 0);
  for (size_t at = 0; at < size || at == 0; at += payload) {
    size_t n = std::min(payload, size - at);
    std::vector<uint8_t> data(stream + at, stream + at + n);
    if (compress) {
      uLongf length = compressBound(static_cast<uLong>(n));
      std::vector<uint8_t> packed(length);
      check(compress2(packed.data(), &length, data.data(), static_cast<uLong>(n), 1) == Z_OK);
      packed.resize(length);
      data = packed;
    }
    uint32_t objectSize = static_cast<uint32_t>(32 + data.size());
    file += "LOBJ";
    put(file, 16, 2);
    put(file, 1, 2);
    put(file, objectSize, 4);
    put(file, 10, 4);
    put(file, compress ? 2 : 0, 2);
    put(file, 0, 6);
    put(file, static_cast<uint32_t>(n), 4);
    put(file, 0, 4);
    file.append(data.begin(), data.end());
    file.append(objectSize % 4, '\0');
    if (size == 0) break;
  }
  return file;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t piece = data[0] % 61 + 1;
  std::string file;
  if (VEXLO_FUZZ_FORMAT == CaptureFormat::kBlf) {
    uint8_t shape = data[1];
    const uint8_t* rest = data + 2;
    size_t restSize = size - 2;
    if (shape < 64) {
      file.assign(reinterpret_cast<const char*>(rest), restSize);
    } else {
      file = inContainers(rest, restSize, (shape & 0x3F) * 8 + 1, shape >= 160);
    }
  } else {
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  Read whole = readAll(file, file.size() + 1);
  Read pieces = readAll(file, piece);
  check(whole.frames == pieces.frames);
  check(whole.fault == pieces.fault);
  if (pieces.wholeAt > 0) {
    Read cut = readAll(file.substr(0, pieces.wholeAt), piece);
    check(cut.fault.empty());
    check(cut.frames.size() == pieces.framesWhole);
    check(std::equal(cut.frames.begin(), cut.frames.end(), pieces.frames.begin()));
  }
  if (VEXLO_FUZZ_FORMAT == CaptureFormat::kBlf && data[0] % 4 == 0) {
    // Inflated on a thread of its own into small chunks: the same frames, fault and ends, fed at
    // once and in pieces. One input in four: the threads cost as much as the rest.
    checkPipelined(file, file.size() + 1, whole);
    checkPipelined(file, piece, pieces);
  }
  return 0;
}
