// Which interface name stands for which network in candump logs.
#pragma once

#include <string>
#include <vector>

// The interface of a network name; "" when the network has none.
std::string interfaceOfNetwork(const std::string& network);
// The network name of an interface; "" when no network uses it.
std::string networkOfInterface(const std::string& interface);
// True when the network is CAN FD, false for classic CAN (frames of up to 8 bytes).
bool isFdNetwork(const std::string& network);
// The table, one "interface, network, CAN or CAN FD" line each, for --networks.
std::string interfaceTable();
// The networks of the table, in its order.
std::vector<std::string> networkNames();
