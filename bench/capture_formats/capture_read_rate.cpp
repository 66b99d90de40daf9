// Reads a capture with the capture formats' reader as the replay's reader thread does, in blocks
// of 256 KiB, and counts its frames: "frames N seconds S" (the reading alone), or the fault. With
// --pipelined, a BLF file is read by the pipelined reader that the replay uses, which inflates on a
// thread of its own.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "logs/blf_pipeline.h"
#include "logs/capture.h"

namespace {
struct AloneReader {
  CaptureReader reader;
  AloneReader(CaptureFormat format, size_t capacity) {
    startCaptureReader(reader, format, capacity);
  }
  CaptureTake take(LoggedFrame& frame) { return takeCapturedFrame(reader, frame); }
  char* readSpace(size_t& room) { return captureReadSpace(reader, room); }
  void readDone(size_t bytes) { captureReadDone(reader, bytes); }
  std::string fault() const { return captureFault(reader); }
};

template <typename Reader>
int readAll(Reader& reader, FILE* file, const char* name, long long& frames, long long& bytes) {
  LoggedFrame frame;
  for (;;) {
    CaptureTake take = reader.take(frame);
    if (take == kCaptureFrame) {
      ++frames;
      bytes += frame.length;
    } else if (take == kCaptureNeedMore) {
      size_t room = 0;
      char* space = reader.readSpace(room);
      reader.readDone(std::fread(space, 1, room, file));
    } else if (take == kCaptureEnd) {
      return 0;
    } else {
      std::fprintf(stderr, "%s: %s\n", name, reader.fault().c_str());
      return 2;
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  bool pipelined = argc == 3 && std::strcmp(argv[1], "--pipelined") == 0;
  if (argc != 2 && !pipelined) {
    std::fprintf(stderr, "usage: capture_read_rate [--pipelined] FILE\n");
    return 1;
  }
  const char* name = argv[argc - 1];
  auto started = std::chrono::steady_clock::now();
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    std::perror(name);
    return 1;
  }
  char head[512];
  size_t headLength = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  CaptureFormat format = detectCaptureFormat(head, headLength, name);
  if (pipelined && format != CaptureFormat::kBlf) {
    std::fprintf(stderr, "%s: --pipelined reads BLF files only\n", name);
    return 1;
  }
  const size_t kBlock = 256 * 1024;
  long long frames = 0;
  long long bytes = 0;  // of data, so that the frames are looked at
  int status = 0;
  if (pipelined) {
    BlfPipeline reader(kBlock);
    status = readAll(reader, file, name, frames, bytes);
  } else {
    AloneReader reader(format, kBlock);
    status = readAll(reader, file, name, frames, bytes);
  }
  std::fclose(file);
  if (status != 0) return status;
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("frames %lld bytes %lld seconds %.6f\n", frames, bytes, seconds);
  return 0;
}
