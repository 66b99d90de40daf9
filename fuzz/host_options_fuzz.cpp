// The reference host's command line on any arguments: refused with a reason, or read into options
// that name a module (unless only help, the version or the network table is asked for). Input:
// arguments separated by NUL bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments = {"vexlo_host"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) arguments.push_back(current);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  Options options;
  std::string error;
  if (!parseOptions(static_cast<int>(arguments.size()), argv.data(), options, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (options.module.empty() && !options.help && !options.version && !options.listNetworks) {
    std::abort();
  }
  if (!(options.seconds >= 0 || options.seconds == -1)) std::abort();
  for (const InterfaceMapping& mapping : options.map) {
    if (mapping.interface.empty() || mapping.network.empty()) std::abort();
  }
  return 0;
}
