/*
 * Asks the C library and kernel for host facts, turning each failure into a usable value instead
 * of an error.
 */
#include "platform/local_host.h"

#include <arpa/inet.h>
#include <climits>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

std::string LocalHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back so that a name cut to fit still ends in a zero.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string FirstAddressOf(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Fixing one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    ::freeaddrinfo(list);
    return text;
}

unsigned OpenFileLimit() {
    rlimit limit{};
    // An unknown or unlimited count becomes the largest unsigned value.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT_MAX;
    return limit.rlim_cur > UINT_MAX ? UINT_MAX : static_cast<unsigned>(limit.rlim_cur);
}
