// Network messages to other computers: an event's text as one datagram to the mailslot
// "MESSNGR" of each computer, which on this system is a UDP port on that computer.
#pragma once

#include "common/config/ini_structure.h"
#include "platform/udp_socket.h"

#include <cstdint>
#include <string>
#include <vector>

// The UDP port that stands for the mailslot; KESTREL_MAILSLOT_PORT, when set to a port number,
// takes its place (tests point it at a listener of their own).
constexpr std::uint16_t MAILSLOT_PORT = 4138;
inline constexpr const char* MAILSLOT_PORT_VARIABLE = "KESTREL_MAILSLOT_PORT";
// The recipient that stands for every computer: a broadcast to 255.255.255.255.
inline constexpr const char* MAILSLOT_ALL = "*";

std::uint16_t MailslotPort();
// Where the message to computer goes: "*" is the broadcast, a dotted address is taken as it
// is, any other name is looked up. False when the name cannot be resolved.
bool MailslotTarget(const std::string& computer, UdpEndpoint& target);
// The datagram: the sender's name, an empty text and the message text (UTF-8, as the agent
// holds it), each ended by a NUL; every '$' in them becomes a NUL too.
std::string MailslotPayload(const std::string& sender, const std::string& text);

// One network message from this computer to computer: 1 when the datagram was sent, 0 when
// the name could not be resolved or the datagram not sent.
int SendMailslotMessage(const std::string& computer, const std::string& text);
// Who a network message goes to: with [MessConfig] Type set each [Mess_NN] computer with a
// name, in slot order; with Type 0 the one recipient MAILSLOT_ALL.
std::vector<std::string> MessageTargets(const INI_STRUCTURE& config);
// A message to each of the configuration's targets (one that cannot be reached is skipped).
void NetMessageAction(const std::string& text);
