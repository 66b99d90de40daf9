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
  mapping.network = text.substr(equals + 1);
  return true;
}

bool resolveInterfaceMappings(std::vector<InterfaceMapping>& map,
                              const std::vector<NetworkInterface>& networks, std::string& error) {
  for (InterfaceMapping& mapping : map) {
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
    if (mapping.interface == interface) return mapping.network;
  }
  const NetworkInterface* network = byInterface(networks, interface);
  return network ? network->name : "";
}

bool bindInterfaces(const std::vector<std::string>& interfaces,
                    const std::vector<InterfaceMapping>& map,
                    const std::vector<NetworkInterface>& networks, std::vector<std::string>& bound,
                    std::string& note, std::string& error) {
  bound.clear();
  std::vector<std::string> unknown;
  for (const std::string& interface : interfaces) {
    bound.push_back(networkOfMappedInterface(map, networks, interface));
    if (bound.back().empty()) unknown.push_back(interface);
  }
  if (unknown.empty()) return true;
  if (networks.empty()) {
    error = "the project has no networks";
    return false;
  }
  if (unknown.size() == 1 && map.empty()) {
    for (std::string& network : bound) {
      if (network.empty()) network = networks.front().name;
    }
    note = "interface '" + unknown.front() + "' is bound to \"" + networks.front().name +
           "\" (--map " + unknown.front() + "=NETWORK binds it to another network)";
    return true;
  }
  std::string listed;
  std::string options;
  for (size_t i = 0; i < unknown.size(); ++i) {
    listed += (i == 0 ? "'" : (i + 1 == unknown.size() ? "' and '" : "', '")) + unknown[i];
    options += (i == 0 ? "" : " ") + mapOption(unknown[i], networks[i % networks.size()].name);
  }
  error = std::string(unknown.size() == 1 ? "unknown interface " : "unknown interfaces ") + listed +
          "'; bind " + (unknown.size() == 1 ? "it" : "them") + " to networks, e.g. " + options +
          " (vexlo_host --networks lists the networks)";
  return false;
}

std::string networkTable(const std::vector<NetworkInterface>& networks) {
  std::string out;
  for (const NetworkInterface& network : networks) {
    out += network.interface + "\t" + network.name + "\t" + (network.fd ? "CAN FD" : "CAN") + "\n";
  }
  return out;
}
