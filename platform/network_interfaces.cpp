/*
 * Folds the getifaddrs records, which come one per address, into one entry per interface name. The
 * first IPv4 address wins and later ones are passed over.
 */
#include "platform/network_interfaces.h"

#include <algorithm>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

NETWORK_INTERFACE& Entry(std::vector<NETWORK_INTERFACE>& list, const char* name) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const NETWORK_INTERFACE& n) { return n.Name == name; });
    // The returned reference lasts only until the next push_back, which may move the list.
    if (it != list.end()) return *it;
    list.push_back({::if_nametoindex(name), name, std::nullopt, 0});
    return list.back();
}

std::uint32_t Ipv4(const sockaddr* address) {
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

} // namespace

std::optional<std::vector<NETWORK_INTERFACE>> ListNetworkInterfaces() {
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return std::nullopt;
    std::vector<NETWORK_INTERFACE> list;
    for (ifaddrs* a = all; a; a = a->ifa_next) {
        // Looked up before the filter, so an interface without IPv4 is still listed.
        NETWORK_INTERFACE& nic = Entry(list, a->ifa_name);
        if (nic.Address || !a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        nic.Address = Ipv4(a->ifa_addr);
        nic.Netmask = a->ifa_netmask ? Ipv4(a->ifa_netmask) : 0;
    }
    ::freeifaddrs(all);
    return list;
}

std::optional<std::uint32_t> DirectedBroadcast(const NETWORK_INTERFACE& nic) {
    if (!nic.Address) return std::nullopt;
    // Per byte, address 20 with mask 0 gives 255, while 20 with mask 255 stays 20. Byte order does
    // not matter.
    return *nic.Address | ~nic.Netmask;
}
