// Datagrams of the agent protocol: building them, checking a received one against the record
// it claims to carry before anything reads it, and matching an answer to the request it
// claims to answer.
#pragma once

#include <cstddef>

#include "common/protocol/udp_records.h"

// An IPv4 address in network byte order and a port in host order.
struct UDP_PEER {
    DWORD Addr = 0;
    WORD Port = 0;
    bool operator==(const UDP_PEER&) const = default;
};

struct UDP_BUFFER {
    BYTE Data[UDP_MAX_DATAGRAM];
    std::size_t Length = 0;
};

// A datagram that passed UDP_ParseDatagram: the payload member of Header.Ident is valid.
struct UDP_DATAGRAM {
    UDP_HEADER Header;
    UDP_PAYLOAD Payload;
    std::size_t PayloadLength = 0;
};

enum UDP_PARSE_RESULT {
    UDP_PARSE_OK,
    UDP_PARSE_EMPTY,         // zero-length datagram
    UDP_PARSE_SHORT,         // shorter than its header or than its record
    UDP_PARSE_LONG,          // longer than its record
    UDP_PARSE_BAD_RR,        // RR is neither request nor answer
    UDP_PARSE_UNKNOWN_TYPE,  // Ident names no record in this direction; Header is valid
    UDP_PARSE_BAD_RQ_LENGTH, // a frame length beyond the 270-byte frame area
};

// Checks length and fields before anything else reads them, then copies the datagram into
// out with every text field bounded and terminated. Header is filled for OK, LONG,
// UNKNOWN_TYPE and BAD_RQ_LENGTH (a server answers an unknown request type with error 99).
UDP_PARSE_RESULT UDP_ParseDatagram(const void* data, std::size_t length, UDP_DATAGRAM& out);
const char* UDP_ParseResultText(UDP_PARSE_RESULT result);

// The payload length of a packet type in one direction; -1 when there is no such record.
int UDP_PayloadSize(WORD type, bool answer);

// A request's header: Size is set when the datagram is built.
UDP_HEADER UDP_RequestHeader(WORD type, WORD dev, WORD password);
// The header of an answer to request, carrying password (the request's when it was accepted).
UDP_HEADER UDP_AnswerHeader(const UDP_HEADER& request, WORD password);
// Header then payload into out, Size set for the direction (requests: the whole datagram,
// answers: the payload). False when it does not fit a datagram.
bool UDP_BuildDatagram(const UDP_HEADER& header, const void* payload, std::size_t length,
                       UDP_BUFFER& out);
// The 19-byte error answer to request: Ident 250, password 0.
void UDP_BuildError(const UDP_HEADER& request, WORD code, UDP_BUFFER& out);

// The fixed text of an error code ("Unknow error" for codes not in the table).
const char* UDP_ErrorText(WORD code);

// What a request asked and of whom, as it went out.
struct UDP_ASKED {
    UDP_PEER Peer;
    WORD Ident = 0; // as sent: a browse to a directed broadcast is 16
    WORD Dev = 0;
    WORD Password = 0;
};

enum UDP_MATCH {
    UDP_MATCH_DATA,         // the answer asked for; its data may be used
    UDP_MATCH_LINK,         // an error answer to the request: may only mark the link
    UDP_MATCH_REFUSED,      // echoes another password: the agent refuses ours; mark the link
    UDP_MATCH_BROWSE,       // a browse answer: for the browse table only, never a device
    UDP_MATCH_NOT_ANSWER,   // a request, not an answer
    UDP_MATCH_WRONG_PORT,   // not from the port the request went to
    UDP_MATCH_WRONG_PEER,   // not from the address the request went to
    UDP_MATCH_WRONG_TYPE,   // answers another packet type
    UDP_MATCH_WRONG_DEVICE, // answers for another device
    UDP_MATCH_NO_ECHO,      // we sent a password and the answer does not echo it
};

// Whether a parsed datagram from `from` answers the request `asked`. Browse answers come from
// any agent that heard the broadcast, so only their port is checked.
UDP_MATCH UDP_MatchAnswer(const UDP_ASKED& asked, const UDP_PEER& from, const UDP_DATAGRAM& answer);
const char* UDP_MatchText(UDP_MATCH match);
