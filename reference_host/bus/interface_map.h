// --map IFACE=NETWORK: interface names of a log or of a socketcand peer, bound to the project's
// networks on top of the table in network_interfaces.cpp (as can-utils' canplayer assigns them).
#pragma once

#include <string>
#include <vector>

struct InterfaceMapping {
  std::string interface;
  std::string network;
};

// "IFACE=NETWORK", where NETWORK is a network's name or its interface in the table. False with
// the reason in `error`.
bool parseInterfaceMapping(const std::string& text, InterfaceMapping& mapping, std::string& error);

// The network that an interface name stands for: its mapping, else the table's; "" for neither.
std::string networkOfMappedInterface(const std::vector<InterfaceMapping>& map,
                                     const std::string& interface);

// The networks of `interfaces` (in their order). When some are unknown: exactly one, and no
// mapping given at all, binds to the table's first network (HS CAN) and `note` says so in one
// line; otherwise false, with `error` naming the unknown interfaces and a --map that binds them.
bool bindInterfaces(const std::vector<std::string>& interfaces,
                    const std::vector<InterfaceMapping>& map, std::vector<std::string>& networks,
                    std::string& note, std::string& error);
