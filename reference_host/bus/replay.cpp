#include "bus/replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bus/candump.h"
#include "vexlo/records.h"

bool readReplayLog(const std::string& path, const std::vector<InterfaceMapping>& map,
                   ReplayLog& log, std::string& error) {
  log = ReplayLog();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = "cannot open replay log '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::string line;
  int lineNumber = 0;
  bool haveFirst = false;
  int64_t first = 0;
  bool ok = true;
  int c = 0;
  std::vector<std::string> interfaces;  // in order of first appearance
  std::vector<size_t> interfaceOfFrame;
  while (ok && c != EOF) {
    line.clear();
    while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    CandumpFrame frame;
    std::string reason;
    std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (!parseCandumpLine(line, frame, reason)) {
      error = where + "malformed line: " + reason;
      ok = false;
      break;
    }
    if (frame.remote || frame.error) {
      ++log.skipped;
      continue;
    }
    if (!haveFirst) {
      first = frame.micros;
      haveFirst = true;
    }
    ReplayFrame replay;
    replay.micros = frame.micros;
    replay.offsetMicros = frame.micros - first;
    size_t known =
        std::find(interfaces.begin(), interfaces.end(), frame.interface) - interfaces.begin();
    if (known == interfaces.size()) interfaces.push_back(frame.interface);
    interfaceOfFrame.push_back(known);
    replay.id = frame.id;
    replay.flags = 0;
    if (frame.extended) replay.flags |= VEXLO_FLAG_EXTENDED_ID;
    if (frame.fd) replay.flags |= VEXLO_FLAG_LONG_FORMAT;
    replay.data = frame.data;
    log.frames.push_back(replay);
  }
  if (ok && std::ferror(file)) {
    error = "cannot read replay log '" + path + "': " + std::strerror(errno);
    ok = false;
  }
  std::fclose(file);
  std::vector<std::string> networks;
  std::string reason;
  if (ok && !bindInterfaces(interfaces, map, networks, log.bindingNote, reason)) {
    error = path + ": " + reason;
    ok = false;
  }
  for (size_t i = 0; ok && i < log.frames.size(); ++i) {
    log.frames[i].network = networks[interfaceOfFrame[i]];
  }
  if (!log.bindingNote.empty()) log.bindingNote = path + ": " + log.bindingNote;
  return ok;
}
