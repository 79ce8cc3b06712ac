// The host's network interfaces with their first IPv4 address, as getifaddrs reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct NETWORK_INTERFACE {
    unsigned Index = 0;
    std::string Name;
    // First IPv4 address and netmask, network byte order; none when the interface has none.
    std::optional<std::uint32_t> Address;
    std::uint32_t Netmask = 0;
};

// Every interface once, in the order the system lists them; nullopt when they cannot be read.
std::optional<std::vector<NETWORK_INTERFACE>> ListNetworkInterfaces();
// The interface's directed broadcast address (address | ~netmask), network byte order.
std::optional<std::uint32_t> DirectedBroadcast(const NETWORK_INTERFACE& nic);
