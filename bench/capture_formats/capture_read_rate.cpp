// Reads a capture with the capture formats' reader as the replay's reader thread does, in blocks
// of 256 KiB, and counts its frames: "frames N seconds S" (the reading alone), or the fault.
#include <chrono>
#include <cstdio>

#include "logs/capture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: capture_read_rate FILE\n");
    return 1;
  }
  auto started = std::chrono::steady_clock::now();
  FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  char head[512];
  size_t headLength = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  CaptureReader reader;
  startCaptureReader(reader, detectCaptureFormat(head, headLength, argv[1]), 256 * 1024);
  long long frames = 0;
  long long bytes = 0;  // of data, so that the frames are looked at
  LoggedFrame frame;
  for (;;) {
    CaptureTake take = takeCapturedFrame(reader, frame);
    if (take == kCaptureFrame) {
      ++frames;
      bytes += frame.length;
    } else if (take == kCaptureNeedMore) {
      size_t room = 0;
      char* space = captureReadSpace(reader, room);
      captureReadDone(reader, std::fread(space, 1, room, file));
    } else if (take == kCaptureEnd) {
      break;
    } else {
      std::fprintf(stderr, "%s: %s\n", argv[1], captureFault(reader).c_str());
      return 2;
    }
  }
  std::fclose(file);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("frames %lld bytes %lld seconds %.6f\n", frames, bytes, seconds);
  return 0;
}
