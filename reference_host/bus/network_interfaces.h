// Which interface name stands for which network in candump logs.
#pragma once

#include <string>

// The interface of a network name; "" when the network has none.
std::string interfaceOfNetwork(const std::string& network);
// The network name of an interface; "" when no network uses it.
std::string networkOfInterface(const std::string& interface);
// The table, one "network -> interface" line each, for --networks.
std::string interfaceTable();
