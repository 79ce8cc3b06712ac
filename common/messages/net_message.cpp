/*
 * Sends a text as one UDP datagram to each configured computer. NetMessageAction takes the targets
 * from the configuration, and SendMailslotMessage resolves a target, builds the payload and opens
 * a socket for that one datagram. No state is kept between targets, so one that fails does not
 * stop those after it.
 */
#include "common/messages/net_message.h"
#include "agent/events/event_message.h"
#include "common/config/ini_structure.h"
#include "common/messages/net_message.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t BROADCAST_ADDRESS = 0xFFFFFFFF; // the same in either byte order

} // namespace

std::uint16_t MailslotPort() {
    const char* value = std::getenv(MAILSLOT_PORT_VARIABLE);
    if (!value || !*value) return MAILSLOT_PORT;
    std::uint16_t port = 0;
    const char* end = value + std::strlen(value);
    auto [at, error] = std::from_chars(value, end, port);
    // The whole value must be a number from 1 to 65535: "4139x", "70000" and "0" fall back to
    // 4138.
    return error == std::errc{} && at == end && port != 0 ? port : MAILSLOT_PORT;
}

bool MailslotTarget(const std::string& computer, UdpEndpoint& target) {
    target.Port = MailslotPort();
    if (computer == MAILSLOT_ALL) {
        target.Addr = BROADCAST_ADDRESS;
        return true;
    }
    // A dotted address needs no lookup; the name is resolved only when parsing fails.
    return UdpParseDotted(computer, target.Addr) || UdpResolveHost(computer, target.Addr);
}

std::string MailslotPayload(const std::string& sender, const std::string& text) {
    std::string payload = sender + "$$" + text;
    // "PC" and "Disk" become PC, NUL, NUL, Disk, and the last NUL is added below; the empty text
    // lies between the first two NULs.
    std::replace(payload.begin(), payload.end(), '$', '\0');
    payload += '\0';
    return payload;
}

int SendMailslotMessage(const std::string& computer, const std::string& text) {
    UdpEndpoint target;
    if (computer.empty() || !MailslotTarget(computer, target)) return 0;
    int fd = UdpSocketCreate();
    if (fd < 0) return 0;
    std::string payload = MailslotPayload(UdpLocalHostName(), text);
    int error = UdpSocketSendTo(fd, target, payload.data(), payload.size());
    UdpSocketClose(fd);
    return error == 0 ? 1 : 0;
}

std::vector<std::string> MessageTargets(const INI_STRUCTURE& config) {
    if (!config.MessConfigType) return {MAILSLOT_ALL};
    std::vector<std::string> targets;
    for (const INI_MESS& mess : config.Mess)
        if (mess.Name[0]) targets.emplace_back(mess.Name, strnlen(mess.Name, sizeof mess.Name));
    return targets;
}

void NetMessageAction(const std::string& text) {
    for (const std::string& computer : MessageTargets(INI)) SendMailslotMessage(computer, text);
}
