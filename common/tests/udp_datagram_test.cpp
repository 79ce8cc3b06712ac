/*
 * Tests the two gates a received datagram passes: UDP_ParseDatagram decides whether the bytes form
 * a known record, and UDP_MatchAnswer decides whether a parsed record answers the request that was
 * sent. The parse tests feed hand-made or random bytes and compare the verdict, then check that
 * texts come out terminated. The match tests build their datagrams with the protocol's own encoder
 * and parse them back, so they also rely on the first gate working. Tables of named cases drive
 * both groups.
 */
#include "common/protocol/udp_datagram.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "common/tests/udp_test_bytes.h"

namespace {

// Builds a 16-byte header with a zeroed payload of the given length, then applies the patches.
// Size at bytes 8 to 11 and the password at 12 and 13 stay 0; since some of these datagrams still
// parse, the verdict rests on the received length and not on the Size field.
Bytes Datagram(WORD ident, WORD rr, std::size_t payload, const std::vector<Patch>& patches = {}) {
    Bytes d = Concat(Bytes(UDP_HEADER_SIZE), Filled(payload, patches)); // patches: payload offsets
    d[0] = BYTE(ident);
    d[1] = BYTE(ident >> 8);
    d[2] = 1; // Dev 1
    d[6] = 1; // TotalPackets
    d[14] = BYTE(rr);
    d[15] = BYTE(rr >> 8);
    return d;
}

UDP_PARSE_RESULT Parse(const Bytes& d) {
    UDP_DATAGRAM out;
    return UDP_ParseDatagram(d.data(), d.size(), out);
}

TEST(UdpParse, RejectsDatagramsThatAreNotTheirRecord) {
    struct Case {
        const char* Name;
        Bytes Data;
        UDP_PARSE_RESULT Result;
    };
    // Lengths are exact per type and direction: a GET_DEVDATA request carries 6 payload bytes, so
    // 7 is too long, and its answer 676, so 675 is short and 677 long. RR is judged before the
    // type, as the row of FF bytes shows, whose type is unknown as well. For SET_RQ the length
    // inside the record is checked too: 0F 01 is 0x010F, or 271, one more than the 270 data bytes
    // there is room for.
    const Case cases[] = {
        {"zero length", {}, UDP_PARSE_EMPTY},
        {"one byte", Hex("04"), UDP_PARSE_SHORT},
        {"15 bytes", Bytes(15, 0), UDP_PARSE_SHORT},
        {"GET_DEVDATA request without marker", Datagram(GET_DEVDATA, 0, 0), UDP_PARSE_SHORT},
        {"GET_DEVDATA request, one byte more", Datagram(GET_DEVDATA, 0, 7), UDP_PARSE_LONG},
        {"GET_DEVDATA answer, one byte short", Datagram(GET_DEVDATA, 1, 675), UDP_PARSE_SHORT},
        {"GET_DEVDATA answer, one byte more", Datagram(GET_DEVDATA, 1, 677), UDP_PARSE_LONG},
        {"GET_IDENTIF answer as long as a request", Datagram(GET_IDENTIF, 1, 6), UDP_PARSE_SHORT},
        {"SET_RQ request, 285 bytes", Datagram(SET_RQ, 0, 285), UDP_PARSE_SHORT},
        {"SET_UPSSHUTDOWN request, 3 bytes", Datagram(SET_UPSSHUTDOWN, 0, 3), UDP_PARSE_SHORT},
        {"SET_UPSCOMMAND answer with a payload", Datagram(SET_UPSCOMMAND, 1, 4), UDP_PARSE_LONG},
        {"browse answer, 247 bytes", Datagram(GET_BROWSEDATA, 1, 247), UDP_PARSE_SHORT},
        {"error answer, 4 bytes", Datagram(UDP_ERROR, 1, 4), UDP_PARSE_LONG},
        {"longest datagram", Datagram(GET_DEVDATA, 1, UDP_MAX_DATAGRAM - 16), UDP_PARSE_LONG},
        {"RR 2", Datagram(GET_DEVDATA, 2, 6), UDP_PARSE_BAD_RR},
        {"all bytes FF", Bytes(40, 0xFF), UDP_PARSE_BAD_RR},
        {"text", Bytes({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ',
                        't', 'h', 'i', 's', ' ', 'i', 's', ' ', 'n', 'o', 't'}),
         UDP_PARSE_BAD_RR},
        {"request of an unknown type", Datagram(77, 0, 6), UDP_PARSE_UNKNOWN_TYPE},
        {"request of the error type", Datagram(UDP_ERROR, 0, 3), UDP_PARSE_UNKNOWN_TYPE},
        {"inner browse type on the wire", Datagram(GET_BROWSEDATA_TO, 0, 6),
         UDP_PARSE_UNKNOWN_TYPE},
        {"answer of an unknown type", Datagram(2, 1, 10), UDP_PARSE_UNKNOWN_TYPE},
        {"SET_RQ request frame of 271 bytes", Datagram(SET_RQ, 0, 286, {H(278, "0F 01")}),
         UDP_PARSE_BAD_RQ_LENGTH},
        {"SET_RQ request frame of 65535 bytes", Datagram(SET_RQ, 0, 286, {H(278, "FF FF")}),
         UDP_PARSE_BAD_RQ_LENGTH},
        {"SET_RQ answer of 271 bytes", Datagram(SET_RQ, 1, 273, {H(270, "0F 01")}),
         UDP_PARSE_BAD_RQ_LENGTH},
        {"SET_RQ request frame of 270 bytes", Datagram(SET_RQ, 0, 286, {H(278, "0E 01")}),
         UDP_PARSE_OK},
        {"SET_UPSSHUTDOWN answer, header only", Datagram(SET_UPSSHUTDOWN, 1, 0), UDP_PARSE_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.Data), c.Result) << c.Name;
}

TEST(UdpParse, KeepsTheHeaderOfAnUnknownRequestForItsErrorAnswer) {
    Bytes d = Datagram(77, 0, 9);
    // The header has to be filled in even though parsing fails, because the error answer takes its
    // type and device from it. With no known record there is no payload to count, so the 9 bytes
    // sent give length 0.
    UDP_DATAGRAM out;
    ASSERT_EQ(UDP_ParseDatagram(d.data(), d.size(), out), UDP_PARSE_UNKNOWN_TYPE);
    EXPECT_EQ(out.Header.Ident, 77);
    EXPECT_EQ(out.Header.Dev, 1);
    EXPECT_EQ(out.PayloadLength, 0u);
}

// Random bytes of every length never read past the datagram, and only parse when their
// length is that of the record they name.
TEST(UdpParse, GarbageNeverParsesUnlessItFitsItsRecord) {
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(20240611);
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 699, past the 692 bytes of a device data answer.
        Bytes d(random() % 700);
        for (auto& b : d) b = BYTE(random());
        // Left random, RR would be 0 or 1 in just 2 of 65536 cases, and nearly all datagrams would
        // stop at that check.
        if (d.size() >= 16) d[15] = 0, d[14] = BYTE(random() % 2); // reach the length checks
        UDP_DATAGRAM out;
        if (UDP_ParseDatagram(d.data(), d.size(), out) != UDP_PARSE_OK) continue;
        int expected = UDP_PayloadSize(out.Header.Ident, out.Header.RR == 1);
        EXPECT_EQ(int(d.size()), 16 + expected);
    }
}

TEST(UdpParse, TextsFromThePeerAreBoundedAndTerminated) {
    // Name and PRTK fill their 20 bytes with no terminator, so the parser has to give up the last
    // character of each. The address ends at byte 28, and the three bytes after it are leftovers
    // that must be cleared.
    Bytes identif = Datagram(GET_IDENTIF, 1, 127,
                             {T(0, std::string(20, 'A')), T(20, "10.1.2.3"), H(29, "58 58 58"),
                              T(107, std::string(20, 'P'))});
    UDP_DATAGRAM out;
    ASSERT_EQ(UDP_ParseDatagram(identif.data(), identif.size(), out), UDP_PARSE_OK);
    EXPECT_EQ(UDP_GetText(out.Payload.Identif.Name), std::string(19, 'A'));
    EXPECT_EQ(out.Payload.Identif.Name[19], 0);
    EXPECT_EQ(Bytes(out.Payload.Identif.IPAddress, out.Payload.Identif.IPAddress + 20),
              Filled(20, {T(0, "10.1.2.3")})); // nothing of the bytes after the terminator
    EXPECT_EQ(std::strlen(out.Payload.Identif.PRTK), 19u);

    Bytes browse = Datagram(GET_BROWSEDATA, 1, 248, {T(104, std::string(20, '9'))});
    ASSERT_EQ(UDP_ParseDatagram(browse.data(), browse.size(), out), UDP_PARSE_OK);
    EXPECT_EQ(std::strlen(out.Payload.Browse.HostIP), 19u);

    Bytes status = Datagram(GET_STATUS, 1, 81, {T(33, std::string(30, 'C'))});
    ASSERT_EQ(UDP_ParseDatagram(status.data(), status.size(), out), UDP_PARSE_OK);
    EXPECT_EQ(std::strlen(out.Payload.Status.CommText), 29u);

    // The image holds three 30-byte texts, at 2, 36 and 66, sent here without terminators. Their
    // last bytes, 31, 65 and 95, must become 0, while the FF at 96, right behind the third, shows
    // that the parser stops there.
    Bytes devdata = Datagram(GET_DEVDATA, 1, 676,
                             {T(2, std::string(30, 'S')), T(36, std::string(30, 'T')),
                              T(66, std::string(30, 'U')), H(96, "FF")});
    ASSERT_EQ(UDP_ParseDatagram(devdata.data(), devdata.size(), out), UDP_PARSE_OK);
    const BYTE* image = out.Payload.DevData.Image;
    EXPECT_EQ(image[31], 0);
    EXPECT_EQ(image[65], 0);
    EXPECT_EQ(image[95], 0);
    EXPECT_EQ(image[94], 'U');
    EXPECT_EQ(image[96], 0xFF); // the measurement area is left as sent
}

// --- answer match ---

constexpr DWORD Addr(BYTE a, BYTE b, BYTE c, BYTE d) {
    return DWORD(a) | DWORD(b) << 8 | DWORD(c) << 16 | DWORD(d) << 24; // network order
}
const UDP_PEER AGENT{Addr(127, 0, 0, 1), 33000};
const UDP_ASKED ASKED{AGENT, GET_DEVDATA, 3, 0x1234};
const UDP_ASKED ASKED_NO_PASSWORD{AGENT, GET_DEVDATA, 3, 0};
// A broadcast has no single peer, so an answer from another address is accepted, but its port must
// still be 33000.
const UDP_ASKED BROWSE{{0xFFFFFFFF, 33000}, GET_BROWSEDATA, UDP_ALL_DEVICES, 0};

UDP_DATAGRAM Answer(WORD ident, WORD dev, WORD password, WORD rr = UDP_RR_ANSWER) {
    UDP_HEADER header = UDP_RequestHeader(ident, dev, password);
    header.RR = rr;
    UDP_PAYLOAD payload{};
    UDP_BUFFER wire;
    UDP_BuildDatagram(header, &payload, std::size_t(UDP_PayloadSize(ident, rr == 1)), wire);
    UDP_DATAGRAM out;
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_EQ(UDP_ParseDatagram(wire.Data, wire.Length, out), UDP_PARSE_OK);
    return out;
}

// The type asked about travels in the payload, while the header's type is UDP_ERROR. The error
// does not echo the password, so matching can't demand it.
UDP_DATAGRAM Error(WORD askedIdent, WORD dev, WORD code) {
    UDP_BUFFER wire;
    UDP_BuildError(UDP_RequestHeader(askedIdent, dev, 0x1234), code, wire);
    UDP_DATAGRAM out;
    EXPECT_EQ(UDP_ParseDatagram(wire.Data, wire.Length, out), UDP_PARSE_OK);
    return out;
}

TEST(UdpMatch, AcceptsOnlyTheAnswerAskedFor) {
    const UDP_PEER otherPort{AGENT.Addr, 33001};
    const UDP_PEER otherPeer{Addr(127, 0, 0, 2), 33000};
    const UDP_PEER someAgent{Addr(10, 0, 0, 7), 33000};
    struct Case {
        const char* Name;
        UDP_ASKED Asked;
        UDP_PEER From;
        UDP_DATAGRAM Answer;
        UDP_MATCH Match;
    };
    // Rows vary the good case to show which check answers. A password of 0x1234 that comes back as
    // 0 means no echo, but a different one, or one returned when none was sent, means refused. For
    // an error, the type compared is the one in its payload, so an error about GET_IDENTIF does
    // not match a GET_DEVDATA request.
    const Case cases[] = {
        {"the answer", ASKED, AGENT, Answer(GET_DEVDATA, 3, 0x1234), UDP_MATCH_DATA},
        {"a request", ASKED, AGENT, Answer(GET_DEVDATA, 3, 0x1234, UDP_RR_REQUEST),
         UDP_MATCH_NOT_ANSWER},
        {"wrong port", ASKED, otherPort, Answer(GET_DEVDATA, 3, 0x1234), UDP_MATCH_WRONG_PORT},
        {"wrong peer", ASKED, otherPeer, Answer(GET_DEVDATA, 3, 0x1234), UDP_MATCH_WRONG_PEER},
        {"wrong type", ASKED, AGENT, Answer(GET_IDENTIF, 3, 0x1234), UDP_MATCH_WRONG_TYPE},
        {"wrong device", ASKED, AGENT, Answer(GET_DEVDATA, 4, 0x1234), UDP_MATCH_WRONG_DEVICE},
        {"password not echoed", ASKED, AGENT, Answer(GET_DEVDATA, 3, 0), UDP_MATCH_NO_ECHO},
        {"another password", ASKED, AGENT, Answer(GET_DEVDATA, 3, 0x9999), UDP_MATCH_REFUSED},
        {"no password sent, none echoed", ASKED_NO_PASSWORD, AGENT, Answer(GET_DEVDATA, 3, 0),
         UDP_MATCH_DATA},
        {"no password sent, one answered", ASKED_NO_PASSWORD, AGENT, Answer(GET_DEVDATA, 3, 0x1234),
         UDP_MATCH_REFUSED},
        {"wrong password error, 0", ASKED, AGENT, Error(GET_DEVDATA, 3, UDP_ERR_WRONG_PASSWORD),
         UDP_MATCH_LINK},
        {"bad device error, 0", ASKED, AGENT, Error(GET_DEVDATA, 3, UDP_ERR_BAD_DEVICE),
         UDP_MATCH_LINK},
        {"error for another request type", ASKED, AGENT, Error(GET_IDENTIF, 3, 4),
         UDP_MATCH_WRONG_TYPE},
        {"error for another device", ASKED, AGENT, Error(GET_DEVDATA, 5, 4),
         UDP_MATCH_WRONG_DEVICE},
        {"error from another peer", ASKED, otherPeer, Error(GET_DEVDATA, 3, 4),
         UDP_MATCH_WRONG_PEER},
        {"error from another port", ASKED, otherPort, Error(GET_DEVDATA, 3, 4),
         UDP_MATCH_WRONG_PORT},
        {"browse answer, 0", BROWSE, someAgent, Answer(GET_BROWSEDATA, 2, 0), UDP_MATCH_BROWSE},
        {"browse answer from another port",
         BROWSE,
         {someAgent.Addr, 40000},
         Answer(GET_BROWSEDATA, 2, 0),
         UDP_MATCH_WRONG_PORT},
        {"device data while browsing", BROWSE, someAgent, Answer(GET_DEVDATA, 2, 0),
         UDP_MATCH_WRONG_TYPE},
        {"browse answer when device data was asked", ASKED, AGENT,
         Answer(GET_BROWSEDATA, 3, 0x1234), UDP_MATCH_WRONG_TYPE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UDP_MatchAnswer(c.Asked, c.From, c.Answer), c.Match) << c.Name;
}

} // namespace
