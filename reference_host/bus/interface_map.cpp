#include "bus/interface_map.h"

#include "bus/network_interfaces.h"

namespace {
bool isNetwork(const std::string& name) {
  return !interfaceOfNetwork(name).empty();
}

std::string mapOption(const std::string& interface, const std::string& network) {
  return "--map " + interface + "=\"" + network + "\"";
}
}  // namespace

bool parseInterfaceMapping(const std::string& text, InterfaceMapping& mapping, std::string& error) {
  size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
    error = "--map needs IFACE=NETWORK, not '" + text + "'";
    return false;
  }
  mapping.interface = text.substr(0, equals);
  std::string network = text.substr(equals + 1);
  if (isNetwork(network)) {
    mapping.network = network;
  } else if (!networkOfInterface(network).empty()) {
    mapping.network = networkOfInterface(network);
  } else {
    error = "--map " + text + ": the project has no network or interface '" + network +
            "' (vexlo_host --networks lists them)";
    return false;
  }
  return true;
}

std::string networkOfMappedInterface(const std::vector<InterfaceMapping>& map,
                                     const std::string& interface) {
  for (const InterfaceMapping& mapping : map) {
    if (mapping.interface == interface) return mapping.network;
  }
  return networkOfInterface(interface);
}

bool bindInterfaces(const std::vector<std::string>& interfaces,
                    const std::vector<InterfaceMapping>& map, std::vector<std::string>& networks,
                    std::string& note, std::string& error) {
  networks.clear();
  std::vector<std::string> unknown;
  for (const std::string& interface : interfaces) {
    networks.push_back(networkOfMappedInterface(map, interface));
    if (networks.back().empty()) unknown.push_back(interface);
  }
  if (unknown.empty()) return true;
  std::vector<std::string> names = networkNames();
  if (unknown.size() == 1 && map.empty()) {
    for (std::string& network : networks) {
      if (network.empty()) network = names.front();
    }
    note = "interface '" + unknown.front() + "' is bound to \"" + names.front() + "\" (--map " +
           unknown.front() + "=NETWORK binds it to another network)";
    return true;
  }
  std::string listed;
  std::string options;
  for (size_t i = 0; i < unknown.size(); ++i) {
    listed += (i == 0 ? "'" : (i + 1 == unknown.size() ? "' and '" : "', '")) + unknown[i];
    options += (i == 0 ? "" : " ") + mapOption(unknown[i], names[i % names.size()]);
  }
  error = std::string(unknown.size() == 1 ? "unknown interface " : "unknown interfaces ") + listed +
          "'; bind " + (unknown.size() == 1 ? "it" : "them") + " to networks, e.g. " + options +
          " (vexlo_host --networks lists the networks)";
  return false;
}
