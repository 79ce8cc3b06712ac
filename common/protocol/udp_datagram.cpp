/*
 * Turns agent-protocol bytes into checked records and back, and decides whether an answer belongs
 * to a request. UDP_ParseDatagram gets the expected payload size from UDP_PayloadSize by type and
 * direction, copies the payload only when the length is exact, then has CheckAnswer or
 * CheckRequest refuse oversized frame lengths and bound an answer's texts. In the other direction
 * UDP_RequestHeader or UDP_AnswerHeader supplies the header for UDP_BuildDatagram, which fills in
 * Size. UDP_MatchAnswer expects an answer that parsed as OK, because it reads the error record
 * straight from the payload union.
 */
#include "common/protocol/udp_datagram.h"

#include <cstring>

namespace {

void BoundIdentif(UDP_IDENTIF& r) {
    UDP_BoundText(r.Name);
    UDP_BoundText(r.IPAddress);
    UDP_BoundText(r.OSText);
    UDP_BoundText(r.VersionText);
    UDP_BoundText(r.PRTK);
}

void BoundStatus(UDP_STATUS& r) {
    UDP_BoundText(r.CurrentStateText);
    UDP_BoundText(r.CommText);
}

void BoundDevData(UDP_DEVDATA& r) {
    // The image is raw bytes, so its texts are found by offset; the last one covers bytes 66 to
    // 95, and everything outside the three texts stays as received.
    for (std::size_t offset : UDP_DEVDATA_TEXTS) {
        UDP_BoundText(reinterpret_cast<char*>(r.Image + offset), UDP_DEVDATA_TEXT_SIZE);
    }
}

void BoundBrowse(UDP_BROWSEDATA& r) {
    UDP_BoundText(r.ProgramText);
    UDP_BoundText(r.OSText);
    UDP_BoundText(r.HostIP);
    UDP_BoundText(r.Name);
    UDP_BoundText(r.Serial);
    UDP_BoundText(r.PRTK);
    UDP_BoundText(r.CommText);
    UDP_BoundText(r.CurrentStateText);
}

// Frame lengths are later used to copy from the 270-byte frame areas.
UDP_PARSE_RESULT CheckRequest(WORD type, const UDP_PAYLOAD& p) {
    // SET_RQ is the one request with a length inside its payload: 270 passes, 271 is refused. No
    // request record has a text field to bound.
    if (type == SET_RQ && p.Rq.RQLength > UDP_RQ_DATA_SIZE) return UDP_PARSE_BAD_RQ_LENGTH;
    return UDP_PARSE_OK;
}

UDP_PARSE_RESULT CheckAnswer(WORD type, UDP_PAYLOAD& p) {
    switch (type) {
    case SET_RQ:
        return p.RqAnswer.RSLength > UDP_RQ_DATA_SIZE ? UDP_PARSE_BAD_RQ_LENGTH : UDP_PARSE_OK;
    case GET_IDENTIF:
        BoundIdentif(p.Identif);
        break;
    case GET_STATUS:
        BoundStatus(p.Status);
        break;
    case GET_DEVDATA:
        BoundDevData(p.DevData);
        break;
    case GET_BROWSEDATA:
        BoundBrowse(p.Browse);
        break;
    default:
        break;
    }
    return UDP_PARSE_OK;
}

// Tells a missing echo from a wrong one: for asked 1234, an answer of 1234 gives DATA, 0 gives
// NO_ECHO and 77 gives REFUSED. Equality is tested first so that a request sent with password 0
// accepts 0.
UDP_MATCH MatchPassword(WORD asked, WORD answered) {
    if (answered == asked) return UDP_MATCH_DATA;
    return answered == 0 ? UDP_MATCH_NO_ECHO : UDP_MATCH_REFUSED;
}

} // namespace

// 0 and -1 differ: 0 is a valid answer made of the header alone, -1 means no such record.
// GET_BROWSEDATA_TO gives -1 because it travels as GET_BROWSEDATA.
int UDP_PayloadSize(WORD type, bool answer) {
    switch (type) {
    case GET_IDENTIF:
        return answer ? int(sizeof(UDP_IDENTIF)) : int(UDP_MARKER_SIZE);
    case GET_STATUS:
        return answer ? int(sizeof(UDP_STATUS)) : int(UDP_MARKER_SIZE);
    case GET_DEVDATA:
        return answer ? int(sizeof(UDP_DEVDATA)) : int(UDP_MARKER_SIZE);
    case SET_RQ:
        return answer ? int(sizeof(UDP_RQ_ANSWER)) : int(sizeof(UDP_RQ));
    case SET_UPSSHUTDOWN:
        return answer ? 0 : int(sizeof(UDP_SHUTDOWN));
    case SET_UPSCOMMAND:
        return answer ? 0 : int(sizeof(UDP_COMMAND));
    case GET_BROWSEDATA:
        return answer ? int(sizeof(UDP_BROWSEDATA)) : int(UDP_MARKER_SIZE);
    case UDP_ERROR:
        return answer ? int(sizeof(UDP_ERROR_DATA)) : -1;
    default:
        return -1;
    }
}

UDP_PARSE_RESULT UDP_ParseDatagram(const void* data, std::size_t length, UDP_DATAGRAM& out) {
    if (length == 0) return UDP_PARSE_EMPTY;
    if (length < UDP_HEADER_SIZE) return UDP_PARSE_SHORT;
    std::memcpy(&out.Header, data, UDP_HEADER_SIZE);
    out.PayloadLength = 0;
    WORD rr = out.Header.RR;
    if (rr != UDP_RR_REQUEST && rr != UDP_RR_ANSWER) return UDP_PARSE_BAD_RR;
    bool answer = rr == UDP_RR_ANSWER;
    int expected = UDP_PayloadSize(out.Header.Ident, answer);
    // Tested before the payload length, so an unknown type is reported as such however long its
    // payload is.
    if (expected < 0) return UDP_PARSE_UNKNOWN_TYPE;
    std::size_t payload = length - UDP_HEADER_SIZE;
    if (payload < std::size_t(expected)) return UDP_PARSE_SHORT;
    // The match must be exact: a GET_STATUS answer is 16 + 81 = 97 bytes, and 96 or 98 is refused.
    // This also keeps the copy below inside the payload union, which is as large as its largest
    // record.
    if (payload > std::size_t(expected)) return UDP_PARSE_LONG;
    // Clears what an earlier, longer record may have left in a reused out.
    std::memset(&out.Payload, 0, sizeof out.Payload);
    std::memcpy(&out.Payload, static_cast<const BYTE*>(data) + UDP_HEADER_SIZE, payload);
    out.PayloadLength = payload;
    return answer ? CheckAnswer(out.Header.Ident, out.Payload)
                  : CheckRequest(out.Header.Ident, out.Payload);
}

const char* UDP_ParseResultText(UDP_PARSE_RESULT result) {
    switch (result) {
    case UDP_PARSE_OK:
        return "OK";
    case UDP_PARSE_EMPTY:
        return "empty datagram";
    case UDP_PARSE_SHORT:
        return "datagram too short";
    case UDP_PARSE_LONG:
        return "datagram too long";
    case UDP_PARSE_BAD_RR:
        return "neither request nor answer";
    case UDP_PARSE_UNKNOWN_TYPE:
        return "unknown packet type";
    case UDP_PARSE_BAD_RQ_LENGTH:
        return "frame length beyond the frame area";
    }
    return "?";
}

UDP_HEADER UDP_RequestHeader(WORD type, WORD dev, WORD password) {
    UDP_HEADER header{};
    header.Ident = type;
    header.Dev = dev;
    header.ActualPacket = 0;
    header.TotalPackets = 1;
    header.Password = password;
    header.RR = UDP_RR_REQUEST;
    return header;
}

UDP_HEADER UDP_AnswerHeader(const UDP_HEADER& request, WORD password) {
    UDP_HEADER header = UDP_RequestHeader(request.Ident, request.Dev, password);
    header.RR = UDP_RR_ANSWER;
    return header;
}

bool UDP_BuildDatagram(const UDP_HEADER& header, const void* payload, std::size_t length,
                       UDP_BUFFER& out) {
    out.Length = 0;
    if (length > UDP_MAX_DATAGRAM - UDP_HEADER_SIZE) return false;
    UDP_HEADER sized = header;
    bool answer = header.RR == UDP_RR_ANSWER;
    // A request with the six-byte marker gets Size 22, a GET_STATUS answer 81.
    sized.Size = static_cast<DWORD>(answer ? length : UDP_HEADER_SIZE + length);
    std::memcpy(out.Data, &sized, UDP_HEADER_SIZE);
    // payload may be null when length is 0, and memcpy must not be given a null pointer even then.
    if (length > 0) std::memcpy(out.Data + UDP_HEADER_SIZE, payload, length);
    out.Length = UDP_HEADER_SIZE + length;
    return true;
}

void UDP_BuildError(const UDP_HEADER& request, WORD code, UDP_BUFFER& out) {
    // Dev comes over from the request, since UDP_MatchAnswer compares it for error answers too.
    UDP_HEADER header = UDP_AnswerHeader(request, 0);
    header.Ident = UDP_ERROR;
    UDP_ERROR_DATA error{};
    error.Ident = static_cast<BYTE>(request.Ident & 0xFF);
    error.Code = code;
    UDP_BuildDatagram(header, &error, sizeof error, out);
}

const char* UDP_ErrorText(WORD code) {
    switch (code) {
    case UDP_ERR_NONE:
        return "No error";
    case UDP_ERR_BAD_DEVICE_NUMBER:
        return "Bad device number";
    case UDP_ERR_BAD_DEVICE:
        return "Bad device";
    case UDP_ERR_INCOMPATIBLE:
        return "Incompatible";
    case UDP_ERR_WRONG_PASSWORD:
        return "Wrong password";
    case UDP_ERR_RQ_LOCK:
        return "RQ Lock";
    case UDP_ERR_BAD_BLOCK_NUMBER:
        return "Bad block number";
    case UDP_ERR_BAD_IP_ADDRESS:
        return "Bad IP address";
    case UDP_ERR_FILE_ERROR:
        return "File error";
    // UDP_ERR_UNKNOWN_REQUEST has no case of its own and gets this text too.
    default:
        return "Unknow error";
    }
}

UDP_MATCH UDP_MatchAnswer(const UDP_ASKED& asked, const UDP_PEER& from,
                          const UDP_DATAGRAM& answer) {
    const UDP_HEADER& h = answer.Header;
    if (h.RR != UDP_RR_ANSWER) return UDP_MATCH_NOT_ANSWER;
    if (from.Port != asked.Peer.Port) return UDP_MATCH_WRONG_PORT;
    // Decided before the address test: the request went to a broadcast address, while an answer
    // comes from a host's own.
    if (asked.Ident == GET_BROWSEDATA)
        return h.Ident == GET_BROWSEDATA ? UDP_MATCH_BROWSE : UDP_MATCH_WRONG_TYPE;
    if (from.Addr != asked.Peer.Addr) return UDP_MATCH_WRONG_PEER;
    bool error = h.Ident == UDP_ERROR;
    // An error answer has Ident 250, so the type it answers is taken from its payload, which holds
    // only the low byte.
    if (error ? answer.Payload.Error.Ident != (asked.Ident & 0xFF) : h.Ident != asked.Ident)
        return UDP_MATCH_WRONG_TYPE;
    if (h.Dev != asked.Dev) return UDP_MATCH_WRONG_DEVICE;
    // Error answers carry password 0, so they skip MatchPassword, which would report NO_ECHO for a
    // request sent with a password.
    return error ? UDP_MATCH_LINK : MatchPassword(asked.Password, h.Password);
}

const char* UDP_MatchText(UDP_MATCH match) {
    switch (match) {
    case UDP_MATCH_DATA:
        return "answer";
    case UDP_MATCH_LINK:
        return "error answer";
    case UDP_MATCH_REFUSED:
        return "password refused";
    case UDP_MATCH_BROWSE:
        return "browse answer";
    case UDP_MATCH_NOT_ANSWER:
        return "not an answer";
    case UDP_MATCH_WRONG_PORT:
        return "from another port";
    case UDP_MATCH_WRONG_PEER:
        return "from another peer";
    case UDP_MATCH_WRONG_TYPE:
        return "answers another type";
    case UDP_MATCH_WRONG_DEVICE:
        return "answers another device";
    case UDP_MATCH_NO_ECHO:
        return "password not echoed";
    }
    return "?";
}
