/*
 * Finds the project network for each interface name or channel number of a log, trying the --map
 * options first and the project's own interface names second. An option is split by
 * parseInterfaceMapping, then resolveInterfaceMappings checks its right side and rewrites it to a
 * network name. The lookups copy that string unchecked, so resolving has to come before binding.
 * Both bind functions leave an empty string where nothing matches and pass the list to
 * bindUnknown, which fills a lone gap or builds the error.
 */
#include "bus/interface_map.h"

namespace {
const NetworkInterface* byName(const std::vector<NetworkInterface>& networks,
                               const std::string& name) {
  for (const NetworkInterface& network : networks) {
    if (network.name == name) return &network;
  }
  return nullptr;
}

const NetworkInterface* byInterface(const std::vector<NetworkInterface>& networks,
                                    const std::string& interface) {
  for (const NetworkInterface& network : networks) {
    if (network.interface == interface) return &network;
  }
  return nullptr;
}

// The quotes keep a network name with spaces in one shell argument when the suggested option is
// pasted.
std::string mapOption(const std::string& interface, const std::string& network) {
  return "--map " + interface + "=\"" + network + "\"";
}
}  // namespace

bool parseInterfaceMapping(const std::string& text, InterfaceMapping& mapping, std::string& error) {
  // The first equals sign splits the text, so a network name may contain more of them: "can0=A=B"
  // gives "can0" and "A=B".
  size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
    error = "--map needs IFACE=NETWORK, not '" + text + "'";
    return false;
  }
  mapping.interface = text.substr(0, equals);
  mapping.network = text.substr(equals + 1);
  return true;
}

bool resolveInterfaceMappings(std::vector<InterfaceMapping>& map,
                              const std::vector<NetworkInterface>& networks, std::string& error) {
  for (InterfaceMapping& mapping : map) {
    // A network's name wins over another network's interface of the same spelling. On failure, the
    // mappings before the bad one are already rewritten.
    if (byName(networks, mapping.network) != nullptr) continue;
    if (const NetworkInterface* network = byInterface(networks, mapping.network)) {
      mapping.network = network->name;
      continue;
    }
    error = "--map " + mapping.interface + "=" + mapping.network +
            ": the project has no network or interface '" + mapping.network +
            "' (vexlo_host --networks lists them)";
    return false;
  }
  return true;
}

std::string networkOfMappedInterface(const std::vector<InterfaceMapping>& map,
                                     const std::vector<NetworkInterface>& networks,
                                     const std::string& interface) {
  for (const InterfaceMapping& mapping : map) {
    // The first mapping wins when an interface is mapped twice.
    if (mapping.interface == interface) return mapping.network;
  }
  const NetworkInterface* network = byInterface(networks, interface);
  return network ? network->name : "";
}

namespace {
// The rule for names that the project does not know, shared by interfaces and channels: `labels`
// name them in messages, `keys` are what a --map option binds.
bool bindUnknown(const std::vector<std::string>& labels, const std::vector<std::string>& keys,
                 const std::vector<InterfaceMapping>& map,
                 const std::vector<NetworkInterface>& networks, const char* what,
                 std::vector<std::string>& bound, std::string& note, std::string& error) {
  // Positions rather than names, as bound, labels and keys run in parallel and must have the same
  // length.
  std::vector<size_t> unknown;
  for (size_t i = 0; i < bound.size(); ++i) {
    if (bound[i].empty()) unknown.push_back(i);
  }
  if (unknown.empty()) return true;
  if (networks.empty()) {
    error = "the project has no networks";
    return false;
  }
  // Any mapping turns the default off, even one for an interface that the log does not hold.
  if (unknown.size() == 1 && map.empty()) {
    size_t only = unknown.front();
    bound[only] = networks.front().name;
    note = std::string(what) + " " + labels[only] + " is bound to \"" + networks.front().name +
           "\" (--map " + keys[only] + "=NETWORK binds it to another network)";
    return true;
  }
  std::string listed;
  std::string options;
  for (size_t i = 0; i < unknown.size(); ++i) {
    listed += (i == 0 ? "" : (i + 1 == unknown.size() ? " and " : ", ")) + labels[unknown[i]];
    // Suggestions go round the networks: three unknown names and two networks give first, second,
    // first. The check for an empty list above keeps the modulo from dividing by zero.
    options +=
        (i == 0 ? "" : " ") + mapOption(keys[unknown[i]], networks[i % networks.size()].name);
  }
  error = "unknown " + std::string(what) + (unknown.size() == 1 ? " " : "s ") + listed + "; bind " +
          (unknown.size() == 1 ? "it" : "them") + " to networks, e.g. " + options +
          " (vexlo_host --networks lists the networks)";
  return false;
}
}  // namespace

// The replay reader calls this with its whole list whenever a new name appears. A name bound by
// default earlier counts as unknown again, so a second unknown one fails.
bool bindInterfaces(const std::vector<std::string>& interfaces,
                    const std::vector<InterfaceMapping>& map,
                    const std::vector<NetworkInterface>& networks, std::vector<std::string>& bound,
                    std::string& note, std::string& error) {
  bound.clear();
  std::vector<std::string> labels;
  for (const std::string& interface : interfaces) {
    bound.push_back(networkOfMappedInterface(map, networks, interface));
    labels.push_back("'" + interface + "'");
  }
  return bindUnknown(labels, interfaces, map, networks, "interface", bound, note, error);
}

std::string interfaceOfChannel(int channel) {
  return "can" + std::to_string(channel - 1);
}

int channelOfInterface(const std::string& interface) {
  // One to five digits after "can" keep the number at 99999 or less, so the int cannot overflow.
  // "can12" gives 12 and returns 13.
  if (interface.size() < 4 || interface.size() > 8 || interface.compare(0, 3, "can") != 0) {
    return 0;
  }
  int number = 0;
  for (size_t i = 3; i < interface.size(); ++i) {
    if (interface[i] < '0' || interface[i] > '9') return 0;
    number = number * 10 + (interface[i] - '0');
  }
  // "can01" is no name that the host gives.
  if (interface.size() > 4 && interface[3] == '0') return 0;
  return number + 1;
}

bool bindChannels(const std::vector<int>& channels, const std::vector<InterfaceMapping>& map,
                  const std::vector<NetworkInterface>& networks, std::vector<std::string>& bound,
                  std::string& note, std::string& error) {
  bound.clear();
  std::vector<std::string> numbers;
  for (int channel : channels) {
    std::string number = std::to_string(channel);
    std::string network;
    // Channel 2 looks for a mapping of "2" before one of "can1".
    for (const InterfaceMapping& mapping : map) {
      if (mapping.interface == number) {
        network = mapping.network;
        break;
      }
    }
    if (network.empty()) {
      network = networkOfMappedInterface(map, networks, interfaceOfChannel(channel));
    }
    bound.push_back(network);
    numbers.push_back(number);
  }
  // The numbers serve as keys too, so the suggested options name channels, not interfaces.
  return bindUnknown(numbers, numbers, map, networks, "channel", bound, note, error);
}

std::string networkTable(const std::vector<NetworkInterface>& networks) {
  std::string out;
  for (const NetworkInterface& network : networks) {
    out += network.interface + "\t" + network.name + "\t" + (network.fd ? "CAN FD" : "CAN") + "\n";
  }
  return out;
}
