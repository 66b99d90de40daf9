// --map IFACE=NETWORK: interface names of a log or of a socketcand peer, bound to the project's
// networks on top of their own interface names (as can-utils' canplayer assigns them); and the
// numbered channels of ASC, BLF and TRC captures, bound the same way.
#pragma once

#include <string>
#include <vector>

#include "core/project.h"

struct InterfaceMapping {
  std::string interface;
  std::string network;  // as given: a network's name or its interface
};

// "IFACE=NETWORK"; false with the reason in `error`. What NETWORK stands for is checked against
// the project by resolveInterfaceMappings.
bool parseInterfaceMapping(const std::string& text, InterfaceMapping& mapping, std::string& error);
// Each mapping's NETWORK made a network name of the project; false with `error` naming the first
// that is none of its networks or interfaces.
bool resolveInterfaceMappings(std::vector<InterfaceMapping>& map,
                              const std::vector<NetworkInterface>& networks, std::string& error);

// The network that an interface name stands for: its mapping, else the network of that
// interface; "" for neither.
std::string networkOfMappedInterface(const std::vector<InterfaceMapping>& map,
                                     const std::vector<NetworkInterface>& networks,
                                     const std::string& interface);

// The networks of `interfaces` (in their order). When some are unknown: exactly one, and no
// mapping given at all, binds to the project's first network and `note` says so in one line;
// otherwise false, with `error` naming the unknown interfaces and a --map that binds them.
bool bindInterfaces(const std::vector<std::string>& interfaces,
                    const std::vector<InterfaceMapping>& map,
                    const std::vector<NetworkInterface>& networks, std::vector<std::string>& bound,
                    std::string& note, std::string& error);

// Channel n of a capture (ASC, BLF and TRC number them from 1) is the network whose interface is
// can<n-1>, as python-can numbers its channels from 0; so the host's own logs write them.
std::string interfaceOfChannel(int channel);
// The channel of an interface can<n>, n + 1; 0 for a name of another form.
int channelOfInterface(const std::string& interface);

// The networks of a capture's `channels` (in their order): a mapping of the channel's number
// ("--map 2=NETWORK") first, then whatever binds its interface can<n-1>. Unknown channels follow
// bindInterfaces' rule.
bool bindChannels(const std::vector<int>& channels, const std::vector<InterfaceMapping>& map,
                  const std::vector<NetworkInterface>& networks, std::vector<std::string>& bound,
                  std::string& note, std::string& error);

// The networks, one "interface, network, CAN or CAN FD" line each, for --networks.
std::string networkTable(const std::vector<NetworkInterface>& networks);
