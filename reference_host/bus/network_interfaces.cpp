#include "bus/network_interfaces.h"

namespace {
struct NetworkInterface {
  const char* network;
  const char* interface;
};

// The one place that names interfaces: the project's networks in catalogue order, can0 upwards.
// Every network gets a CAN interface name, since candump logs only carry CAN frames.
const NetworkInterface kInterfaces[] = {
    {"HS CAN", "can0"},
    {"MS CAN", "can1"},
    {"SW CAN", "can2"},
    {"J1850 VPW", "can3"},
    {"ISO9141/KW2K", "can4"},
    {"LSFT CAN", "can5"},
    {"J1850 PWM", "can6"},
    {"J1708", "can7"},
    {"Velmo", "can8"},
    {"HS CAN2 (Velmo 3G)", "can9"},
    {"HS CAN3 (Velmo 3G)", "can10"},
    {"LIN2 (Velmo 3G)", "can11"},
    {"LIN3 (Velmo 3G)", "can12"},
    {"LIN4 (Velmo 3G)", "can13"},
    {"CGI (Velmo 3G)", "can14"},
    {"LIN", "can15"},
    {"ISO9141/KW2K 2", "can16"},
    {"ISO9141/KW2K 3", "can17"},
    {"ISO9141/KW2K 4", "can18"},
    {"HS CAN4", "can19"},
    {"HS CAN5", "can20"},
    {"UART (Velmo 3G)", "can21"},
    {"UART2 (Velmo 3G)", "can22"},
    {"HS CAN (KLIX A)", "can23"},
    {"Ethernet", "can24"},
};

// The CAN FD networks: the device's own (Velmo, whose report messages are longer than 8 bytes)
// and the high-speed channels HS CAN2 to HS CAN5. Every other network carries classic frames of
// up to 8 bytes: the CAN buses before them, and the networks of other kinds, which the log shows
// as CAN.
const char* const kFdNetworks[] = {"Velmo", "HS CAN2 (Velmo 3G)", "HS CAN3 (Velmo 3G)", "HS CAN4",
                                   "HS CAN5"};
}  // namespace

std::string interfaceOfNetwork(const std::string& network) {
  for (const NetworkInterface& entry : kInterfaces) {
    if (network == entry.network) return entry.interface;
  }
  return "";
}

std::string networkOfInterface(const std::string& interface) {
  for (const NetworkInterface& entry : kInterfaces) {
    if (interface == entry.interface) return entry.network;
  }
  return "";
}

bool isFdNetwork(const std::string& network) {
  for (const char* name : kFdNetworks) {
    if (network == name) return true;
  }
  return false;
}

std::string interfaceTable() {
  std::string out;
  for (const NetworkInterface& entry : kInterfaces) {
    out += std::string(entry.interface) + "\t" + entry.network + "\t" +
           (isFdNetwork(entry.network) ? "CAN FD" : "CAN") + "\n";
  }
  return out;
}

std::vector<std::string> networkNames() {
  std::vector<std::string> names;
  for (const NetworkInterface& entry : kInterfaces) names.push_back(entry.network);
  return names;
}
