// vexlo_host: a small reference host that loads the extension module, lends it the host's
// services backed by a project built from the catalogue, and runs it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "bus/network_interfaces.h"
#include "bus/replay.h"
#include "console/console.h"
#include "database/database_project.h"
#include "database/frame_decoding.h"
#include "host_state.h"
#include "live/live_bus.h"
#include "module.h"
#include "options.h"
#include "platform/host_program.h"
#include "run.h"

namespace {
int fail(const std::string& message, int status) {
  std::fprintf(stderr, "vexlo_host: %s\n", message.c_str());
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  platformPrepareStreams();
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "vexlo_host: %s\n%s", error.c_str(), usageText().c_str());
    return 1;
  }
  if (options.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (options.listNetworks) {
    std::fputs(interfaceTable().c_str(), stdout);
    return 0;
  }
  // Databases are read whole before the module is loaded, so that a bad one stops the host first.
  HostState& host = hostState();
  host.db = buildProjectDatabase();
  std::vector<DatabaseNetwork> databases;
  if (!readDatabaseArguments(options.databases, databases, error) ||
      !useDatabaseNetworks(host.db, databases, error)) {
    return fail(error, 2);
  }
  if (!options.decode.empty() && !openDecodeLog(options.decode, error)) return fail(error, 2);
  Module module;
  if (!loadModule(options.module, module, error)) return fail(error, 2);
  if (!checkModuleVersion(module, error)) return fail(error, 2);
  // The replay is read as it runs; a bad line in its first block still stops the host before
  // the module starts. From here on the reader's thread runs, so failures end the process at once.
  ReplayStream* replay = nullptr;
  if (!options.replay.empty()) {
    static ReplayStream stream;  // the process ends without destroying it
    replay = &stream;
    if (!startReplay(*replay, options.replay, options.map, error)) return fail(error, 2);
    // A pipe that stays quiet longer is checked as its lines come.
    if (!checkReplayStart(*replay, std::chrono::milliseconds(500), error)) {
      std::_Exit(fail(error, 2));
    }
    std::lock_guard<std::mutex> lock(replay->mutex);
    if (!replay->startNotes.empty()) consoleNote(replay->startNotes);
  }

  host.trace = options.trace;
  host.start = std::chrono::steady_clock::now();
  host.startWallMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  if (!consoleOpenLog(options.log, error) ||
      !startLiveBus(host.db, options.live, options.map, error)) {
    std::_Exit(fail(error, 2));
  }
  runModule(module, options, replay);
}
