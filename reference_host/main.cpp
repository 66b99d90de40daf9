// vexlo_host: a small reference host that loads the extension module, lends it the host's
// services backed by a project built from the catalogue, and runs it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "bus/interface_map.h"
#include "bus/replay.h"
#include "console/console.h"
#include "core/database_binding.h"
#include "core/host_core.h"
#include "live/live_bus.h"
#include "module.h"
#include "options.h"
#include "platform/host_program.h"
#include "run.h"
#include "vexlo/version.h"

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
  if (options.version) {
    std::puts("vexlo_host " VEXLO_VERSION_STRING);
    return 0;
  }
  // Databases are read whole before the module is loaded, so that a bad one stops the host first.
  ProjectDatabase project = buildProjectDatabase();
  std::vector<DatabaseNetwork> databases;
  std::vector<std::string> databaseNotes;
  if (!readDatabaseArguments(options.databases, databases, error) ||
      !useDatabaseNetworks(project, databases, databaseNotes, error)) {
    return fail(error, 2);
  }
  for (const std::string& note : databaseNotes)
    std::fprintf(stderr, "vexlo_host: %s\n", note.c_str());
  if (options.listNetworks) {
    std::fputs(networkTable(projectNetworks(project)).c_str(), stdout);
    return 0;
  }
  if (!resolveInterfaceMappings(options.map, projectNetworks(project), error) ||
      !resolveCanTargets(options.live.cans, projectNetworks(project), error)) {
    std::fprintf(stderr, "vexlo_host: %s\n", error.c_str());
    return 1;
  }
  // The process ends with platformExitNow, without destroying any of these.
  static Console console;
  static WallClock wallClock;
  // One time base: a replay's capture clock stamps what the module sends, else the wall clock.
  static ReplayClock replayClock(wallClock, options.fast);
  HostClock& clock = options.replay.empty() ? static_cast<HostClock&>(wallClock) : replayClock;
  static ConsoleOutputs outputs(console);
  static HostCore core(std::move(project), clock, outputs);
  core.trace = options.trace;
  core.decode = !options.decode.empty();
  static LiveBusHandle bus = makeLiveBus(outputs, clock, console);
  outputs.bus = bus.get();
  // The run loop sleeps on it until its next timer or until an input wakes it.
  static PlatformWakeup wakeup;
  if (!platformWakeupOpen(wakeup, error)) return fail(error, 2);
  setLiveBusWakeup(*bus, &wakeup);
  setLiveBusNetworks(*bus, core.db, options.map);
  if (!options.decode.empty() && !consoleOpenDecodeLog(console, options.decode, error)) {
    return fail(error, 2);
  }
  static Module module;
  if (!loadModule(options.module, module, error)) return fail(error, 2);
  if (!checkModuleVersion(module, module.path, error)) return fail(error, 2);
  // The replay is read as it runs; a bad line in its first block still stops the host before
  // the module starts. From here on the reader's thread runs, so failures end the process at once.
  ReplayStream* replay = nullptr;
  if (!options.replay.empty()) {
    static ReplayStream stream;
    replay = &stream;
    stream.wakeup = &wakeup;
    if (!startReplay(*replay, options.replay, options.map, projectNetworks(core.db), outputs,
                     error)) {
      return fail(error, 2);
    }
    // A pipe that stays quiet longer is checked as its lines come.
    if (!checkReplayStart(*replay, std::chrono::milliseconds(500), error)) {
      platformExitNow(fail(error, 2));
    }
    if (const ReplayFrame* first = peekReplayFrame(*replay)) {
      startReplayClock(replayClock, first->micros);
    }
    std::lock_guard<std::mutex> lock(replay->mutex);
    if (!replay->startNotes.empty()) consoleNote(console, replay->startNotes);
  }
  // ASC and BLF logs count from their start: the host's clock now, a replay's first frame.
  if (!consoleOpenLog(console, options.log, clock.nowMicros(), error) ||
      !startLiveBus(*bus, options.live, error)) {
    platformExitNow(fail(error, 2));
  }
  static HostRun run{core, module, console, *bus, replay, replay ? &replayClock : nullptr, wakeup};
  runModule(run, options);
}
