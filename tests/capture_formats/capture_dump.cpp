// Captures as text, one line per frame, for tests that hold the readers and writers against
// python-can and can-utils:
//   capture_dump read FILE [--piece BYTES]   the frames of an ASC, BLF or TRC file
//   capture_dump write FILE START_MICROS     frame lines from standard input into FILE (.asc, .blf)
// A frame line: "MICROS CHANNEL ID FLAGS LENGTH HEX", FLAGS letters of X extended, F CAN FD,
// B bit-rate switch, E error state, R remote, ! error frame, T transmitted, or "-" for none; HEX
// "-" for no data. `read` begins with "start EPOCH_MICROS" (or "start unknown") and ends with
// "fault REASON" and exit status 2 when the reader stops on a fault. --piece feeds the reader that
// many bytes at a time.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "logs/capture.h"
#include "tests/capture_formats/capture_fixture.h"

namespace {
void printFrame(const LoggedFrame& frame) {
  std::printf("%s\n", frameText(frame).c_str());
}

bool parseFrameLine(const std::string& line, LoggedFrame& frame) {
  char flags[16] = {0};
  char hex[160] = {0};
  long long micros = 0;
  unsigned channel = 0, length = 0;
  uint32_t id = 0;
  if (std::sscanf(line.c_str(), "%lld %u %" SCNx32 " %15s %u %159s", &micros, &channel, &id, flags,
                  &length, hex) != 6 ||
      length > kLoggedFrameMaxData) {
    return false;
  }
  frame = LoggedFrame();
  frame.micros = micros;
  frame.channel = static_cast<uint16_t>(channel);
  frame.id = id;
  frame.length = static_cast<uint8_t>(length);
  std::string letters = flags;
  frame.extended = letters.find('X') != std::string::npos;
  frame.fd = letters.find('F') != std::string::npos;
  frame.bitrateSwitch = letters.find('B') != std::string::npos;
  frame.errorStateIndicator = letters.find('E') != std::string::npos;
  frame.remote = letters.find('R') != std::string::npos;
  frame.errorFrame = letters.find('!') != std::string::npos;
  frame.transmitted = letters.find('T') != std::string::npos;
  if (std::strcmp(hex, "-") != 0) {
    if (std::strlen(hex) != 2 * length) return false;
    for (unsigned i = 0; i < length; ++i) {
      unsigned byte = 0;
      if (std::sscanf(hex + 2 * i, "%2x", &byte) != 1) return false;
      frame.data[i] = static_cast<uint8_t>(byte);
    }
  }
  return true;
}

int readCapture(const char* path, size_t piece) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::perror(path);
    return 1;
  }
  char head[512];
  size_t headLength = std::fread(head, 1, sizeof head, file);
  std::rewind(file);
  CaptureFormat format = detectCaptureFormat(head, headLength, path);
  if (format != CaptureFormat::kAsc && format != CaptureFormat::kBlf &&
      format != CaptureFormat::kTrc) {
    std::fprintf(stderr, "%s: not an ASC, BLF or TRC file\n", path);
    return 1;
  }
  CaptureReader reader;
  startCaptureReader(reader, format, 256 * 1024);
  bool startShown = false;
  LoggedFrame frame;
  for (;;) {
    CaptureTake take = takeCapturedFrame(reader, frame);
    if (take == kCaptureNeedMore) {
      size_t room = 0;
      char* space = captureReadSpace(reader, room);
      captureReadDone(reader, std::fread(space, 1, std::min(room, piece), file));
      continue;
    }
    if (!startShown && take != kCaptureNeedMore) {
      const CaptureStart& start = captureStart(reader);
      if (start.known) {
        std::printf("start %" PRId64 "\n", start.epochMicros);
      } else {
        std::printf("start unknown\n");
      }
      startShown = true;
    }
    if (take == kCaptureFrame) {
      printFrame(frame);
    } else if (take == kCaptureEnd) {
      break;
    } else {
      std::printf("fault %s\n", captureFault(reader).c_str());
      std::fclose(file);
      return 2;
    }
  }
  std::fclose(file);
  return 0;
}

int writeCapture(const char* path, int64_t startMicros) {
  CaptureFormat format = captureWriteFormat(path);
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr || format == CaptureFormat::kUnknown) {
    std::fprintf(stderr, "%s: cannot write it as ASC or BLF\n", path);
    return 1;
  }
  CaptureStart start;
  start.known = true;
  start.epochMicros = startMicros;
  AscWriter asc;
  BlfWriter blf;
  auto drain = [&] {
    if (!asc.output.empty()) std::fwrite(asc.output.data(), 1, asc.output.size(), file);
    asc.output.clear();
    if (!blf.output.empty()) std::fwrite(blf.output.data(), 1, blf.output.size(), file);
    blf.output.clear();
  };
  if (format == CaptureFormat::kAsc) startAscWriter(asc, start);
  if (format == CaptureFormat::kBlf) startBlfWriter(blf, start);
  std::string line;
  LoggedFrame frame;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    if (!parseFrameLine(line, frame)) {
      std::fprintf(stderr, "not a frame line: %s\n", line.c_str());
      return 1;
    }
    if (format == CaptureFormat::kAsc) writeAscFrame(asc, frame);
    if (format == CaptureFormat::kBlf) writeBlfFrame(blf, frame);
    drain();
  }
  if (format == CaptureFormat::kAsc) finishAscWriter(asc);
  if (format == CaptureFormat::kBlf) finishBlfWriter(blf);
  drain();
  if (format == CaptureFormat::kBlf) {
    std::vector<uint8_t> header = blfFileHeader(blf);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), file);
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "read") == 0) {
    size_t piece = 256 * 1024;
    if (argc == 5 && std::strcmp(argv[3], "--piece") == 0)
      piece = std::strtoul(argv[4], nullptr, 10);
    return readCapture(argv[2], piece == 0 ? 1 : piece);
  }
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
    return writeCapture(argv[2], std::strtoll(argv[3], nullptr, 10));
  }
  std::fprintf(stderr, "usage: capture_dump read FILE [--piece BYTES] | write FILE START_MICROS\n");
  return 1;
}
