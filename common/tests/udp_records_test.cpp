/*
 * Checks the wire format of the protocol's records in both directions. A table pairs code that
 * fills a record with the bytes expected for it; one test builds the datagram and compares it with
 * those bytes, then parses the same bytes and compares the result with the filled record. Because
 * the expected bytes are written out separately, an encoder and a parser that shared the same
 * mistake would still fail. Smaller tests cover byte order, error answers, error texts and the
 * cutting of texts.
 */
#include "common/protocol/udp_datagram.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "common/tests/udp_test_bytes.h"

namespace {

TEST(LittleEndian, StoresLowByteFirstOnEveryHost) {
    LE16 word;
    word = 0x1234;
    EXPECT_EQ(Bytes(word.Bytes, word.Bytes + 2), Hex("34 12"));
    // The signed type must read FF FF back as -1, not 65535, because a countdown can be negative.
    LE16S countdown;
    countdown = -1;
    EXPECT_EQ(Bytes(countdown.Bytes, countdown.Bytes + 2), Hex("FF FF"));
    EXPECT_EQ(int(countdown), -1);
    LE32 size{{0x04, 0x03, 0x02, 0x01}};
    EXPECT_EQ(DWORD(size), 0x01020304u);
}

// One datagram of every record: built from the records, compared with the bytes written by
// hand from the protocol's tables, then parsed back.
struct RecordCase {
    const char* Name;
    // Fill gets a zeroed header and payload, so a field it leaves alone has to be 0 in Wire.
    std::function<void(UDP_HEADER&, UDP_PAYLOAD&)> Fill;
    Bytes Wire;
};

UDP_HEADER Request(WORD type, WORD dev, WORD password) {
    return UDP_RequestHeader(type, dev, password);
}
// The request's own password is given as 0 to show that the answer carries the one passed to
// UDP_AnswerHeader.
UDP_HEADER Answer(WORD type, WORD dev, WORD password) {
    return UDP_AnswerHeader(UDP_RequestHeader(type, dev, 0), password);
}

// Header bytes: Ident, Dev, ActualPacket 0, TotalPackets 1, Size, Password, RR.
Bytes Head(const std::string& identDev, const std::string& size, const std::string& passRR) {
    // The strings hold bytes in wire order, low byte first: a size of 302 is 0x012E and is written
    // 2E 01 00 00.
    return Hex(identDev + " 00 00 01 00 " + size + " " + passRR);
}

const std::vector<RecordCase>& Cases() {
    // Built on the first call and kept to the end of the program, so the returned reference stays
    // valid.
    static const std::vector<RecordCase> cases = {
        {"GET_DEVDATA request",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             // The size 16 00 00 00 is 22, header included; the answers below give the payload
             // length alone, such as 7F for 127.
             h = Request(GET_DEVDATA, 3, 0x1234);
             std::memcpy(p.Marker, UDP_MARKER, UDP_MARKER_SIZE);
         },
         Concat(Head("04 00 03 00", "16 00 00 00", "34 12 00 00"), Hex("2A 2A 30 32 30 30"))},
        {"GET_BROWSEDATA request",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             h = Request(GET_BROWSEDATA, 0xFFFF, 0);
             std::memcpy(p.Marker, UDP_MARKER, UDP_MARKER_SIZE);
         },
         Concat(Head("10 00 FF FF", "16 00 00 00", "00 00 00 00"), Hex("2A 2A 30 32 30 30"))},
        {"GET_IDENTIF answer",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             h = Answer(GET_IDENTIF, 2, 0x0126);
             auto& r = p.Identif;
             UDP_SetText(r.Name, "UPS1");
             UDP_SetText(r.IPAddress, "10.0.0.5");
             r.Device = 0x0102;
             r.Address = 7;
             UDP_SetText(r.OSText, "Linux");
             r.DeviceType = 21;
             r.Connection = CONN_SERIAL;
             UDP_SetText(r.VersionText, "KESTREL - 6.3");
             r.Countdown = -1;
             UDP_SetText(r.PRTK, "KAVOR1000000");
         },
         Concat(Head("01 00 02 00", "7F 00 00 00", "26 01 01 00"),
                Filled(127, {T(0, "UPS1"), T(20, "10.0.0.5"), H(40, "02 01"), H(42, "07"),
                             T(43, "Linux"), H(73, "15 00"), T(77, "KESTREL - 6.3"),
                             H(91, "FF FF"), T(107, "KAVOR1000000")}))},
        {"GET_STATUS answer",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             h = Answer(GET_STATUS, 1, 0);
             auto& r = p.Status;
             r.DataValid = 1;
             r.PendingStatusBits = 0x04;
             UDP_SetText(r.CurrentStateText, "On battery");
             r.CommStatus = 0;
             UDP_SetText(r.CommText, "OK");
             // 300 is 0x012C, so bytes 63 and 64 are 2C 01.
             r.Countdown = 300;
         },
         Concat(Head("03 00 01 00", "51 00 00 00", "00 00 01 00"),
                Filled(81, {H(0, "01 04"), T(2, "On battery"), T(33, "OK"), H(63, "2C 01")}))},
        {"GET_DEVDATA answer",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             h = Answer(GET_DEVDATA, 3, 0x1234);
             BYTE* image = p.DevData.Image;
             image[1] = 0x04;
             std::memcpy(image + 2, "OK", 2);
             std::memcpy(image + 66, "Normal", 6);
             image[250] = 230; // Vin1
             // Setting the last byte, 675, shows that the image goes out in full; its length of
             // 676 is 0x02A4, sent as A4 02.
             image[675] = 0x5A;
         },
         Concat(Head("04 00 03 00", "A4 02 00 00", "34 12 01 00"),
                Filled(676, {H(1, "04"), T(2, "OK"), T(66, "Normal"), H(250, "E6 00"),
                             H(675, "5A")}))},
        {"SET_RQ request",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             // RQData starts at payload byte 8, so its last element, 269, lies at 277 and RQLength
             // follows at 278. RQCode 3002 is 0x0BBA, sent as BA 0B. The byte set at 277 lies
             // beyond RQLength, which shows that the whole buffer travels and not just the 5 bytes
             // in use.
             h = Request(SET_RQ, 4, 0x00FF);
             auto& r = p.Rq;
             r.Busy = 1;
             r.DeviceIndex = 2;
             r.RQType = 14;
             r.RQCode = 3002;
             r.RQStatus = 255;
             std::memcpy(r.RQData, "\xB0\x06\x01\x00\xB7", 5);
             r.RQData[269] = 0xEE;
             r.RQLength = 5;
         },
         Concat(Head("05 00 04 00", "2E 01 00 00", "FF 00 00 00"),
                Filled(286, {H(0, "01 02 0E 00 BA 0B 00 FF B0 06 01 00 B7"), H(277, "EE"),
                             H(278, "05 00")}))},
        {"SET_RQ answer",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             // The answer puts its data first: 270 bytes, then the length at 270 and the status at
             // 272, 273 in all. RSLength 270, sent as 0E 01, is the largest value the parser
             // accepts.
             h = Answer(SET_RQ, 4, 0x00FF);
             auto& r = p.RqAnswer;
             std::memcpy(r.RSData, "\x06\x01", 2);
             r.RSLength = 270;
             r.RQStatus = 3;
         },
         Concat(Head("05 00 04 00", "11 01 00 00", "FF 00 01 00"),
                Filled(273, {H(0, "06 01"), H(270, "0E 01 03")}))},
        {"SET_UPSSHUTDOWN request",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             h = Request(SET_UPSSHUTDOWN, 1, 0);
             p.Shutdown.Delay = 1;
             p.Shutdown.Reboot = UDP_NO_REBOOT;
         },
         Concat(Head("0E 00 01 00", "14 00 00 00", "00 00 00 00"), Hex("01 00 FF FF"))},
        {"SET_UPSCOMMAND request",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             h = Request(SET_UPSCOMMAND, 32, 0xABCD);
             p.Command.Command = 4;
             // 600 is 0x0258, sent as 58 02.
             p.Command.Delay = 600;
         },
         Concat(Head("0F 00 20 00", "14 00 00 00", "CD AB 00 00"), Hex("04 00 58 02"))},
        {"GET_BROWSEDATA answer",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             h = Answer(GET_BROWSEDATA, 0xFFFF, 0);
             auto& r = p.Browse;
             UDP_SetText(r.ProgramText, "KESTREL - Version 6.3.0");
             UDP_SetText(r.OSText, "Debian");
             UDP_SetText(r.HostIP, "192.168.1.20");
             UDP_SetText(r.Name, "Rack A");
             // Type and connection take one byte each, at 144 and 145, so 14 and CONN_TCPIP appear
             // as 0E 03.
             r.DeviceType = 14;
             r.Connection = CONN_TCPIP;
             UDP_SetText(r.Serial, "SN42");
             r.Device = 5;
             UDP_SetText(r.PRTK, "MORVA1000000");
             UDP_SetText(r.CommText, "OK");
             UDP_SetText(r.CurrentStateText, "Normal");
             r.Countdown = -1;
         },
         Concat(Head("10 00 FF FF", "F8 00 00 00", "00 00 01 00"),
                Filled(248, {T(0, "KESTREL - Version 6.3.0"), T(32, "Debian"),
                             T(104, "192.168.1.20"), T(124, "Rack A"), H(144, "0E 03"),
                             T(146, "SN42"), H(162, "05 00"), T(164, "MORVA1000000"),
                             T(184, "OK"), T(214, "Normal"), H(244, "FF FF")}))},
        {"UDP_ERROR answer to GET_DEVDATA for an empty slot",
         [](UDP_HEADER& h, UDP_PAYLOAD& p) {
             // The error payload is three bytes: one for the type that was asked, then the code as
             // two, low byte first. The header keeps the device that was asked about.
             h = Answer(UDP_ERROR, 3, 0);
             p.Error.Ident = GET_DEVDATA;
             p.Error.Code = UDP_ERR_BAD_DEVICE;
         },
         Concat(Head("FA 00 03 00", "03 00 00 00", "00 00 01 00"), Hex("04 02 00"))},
    };
    return cases;
}

TEST(UdpRecords, EncodeAndDecodeEveryRecord) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.Name);
        UDP_HEADER header{};
        UDP_PAYLOAD payload{};
        c.Fill(header, payload);
        // The length comes from the expected bytes, not from the encoder, so a record whose size
        // changed would be noticed.
        std::size_t length = c.Wire.size() - UDP_HEADER_SIZE;
        UDP_BUFFER built;
        ASSERT_TRUE(UDP_BuildDatagram(header, &payload, length, built));
        // Comparing hex text makes a mismatch readable in the test output.
        EXPECT_EQ(HexOf(Bytes(built.Data, built.Data + built.Length)), HexOf(c.Wire));

        UDP_DATAGRAM parsed;
        // Parses the expected bytes and not the ones just built, so the parser is tested apart
        // from the encoder.
        ASSERT_EQ(UDP_ParseDatagram(c.Wire.data(), c.Wire.size(), parsed), UDP_PARSE_OK);
        EXPECT_EQ(parsed.PayloadLength, length);
        EXPECT_EQ(parsed.Header.Ident, header.Ident);
        EXPECT_EQ(parsed.Header.Dev, header.Dev);
        EXPECT_EQ(parsed.Header.Password, header.Password);
        EXPECT_EQ(parsed.Header.RR, header.RR);
        // Only the first length bytes belong to this record, since the payload type also has room
        // for larger ones. The texts in the table are shorter than their fields, so the parser's
        // terminating and clearing changes nothing and the bytes can be compared directly.
        EXPECT_EQ(std::memcmp(&parsed.Payload, &payload, length), 0);
    }
}

TEST(UdpRecords, ErrorAnswerIsBuiltFromTheRequest) {
    UDP_BUFFER error;
    // The request's password, 0x1234, is not echoed: bytes 12 and 13 of the expected answer are 0.
    UDP_BuildError(UDP_RequestHeader(GET_DEVDATA, 3, 0x1234), UDP_ERR_BAD_DEVICE, error);
    EXPECT_EQ(HexOf(Bytes(error.Data, error.Data + error.Length)),
              HexOf(Concat(Head("FA 00 03 00", "03 00 00 00", "00 00 01 00"), Hex("04 02 00"))));
}

TEST(UdpRecords, ErrorTexts) {
    struct Case {
        WORD Code;
        const char* Text;
    };
    // The wording is compared exactly. A code without a text of its own, such as 42, gets the same
    // text as UDP_ERR_UNKNOWN_REQUEST.
    const Case cases[] = {{UDP_ERR_NONE, "No error"},
                          {UDP_ERR_BAD_DEVICE_NUMBER, "Bad device number"},
                          {UDP_ERR_BAD_DEVICE, "Bad device"},
                          {UDP_ERR_INCOMPATIBLE, "Incompatible"},
                          {UDP_ERR_WRONG_PASSWORD, "Wrong password"},
                          {UDP_ERR_RQ_LOCK, "RQ Lock"},
                          {UDP_ERR_BAD_BLOCK_NUMBER, "Bad block number"},
                          {UDP_ERR_BAD_IP_ADDRESS, "Bad IP address"},
                          {UDP_ERR_FILE_ERROR, "File error"},
                          {UDP_ERR_UNKNOWN_REQUEST, "Unknow error"},
                          {42, "Unknow error"}};
    for (const auto& c : cases) EXPECT_STREQ(UDP_ErrorText(c.Code), c.Text) << c.Code;
}

TEST(UdpRecords, SetTextCutsAndTerminates) {
    char field[6];
    // Filling with x first makes a byte that UDP_SetText left untouched show up.
    std::memset(field, 'x', sizeof field);
    UDP_SetText(field, "abcdefgh");
    EXPECT_EQ(Bytes(field, field + 6), Bytes({'a', 'b', 'c', 'd', 'e', 0}));
    // The shorter text must also clear the c, d and e left by the first call, not just put a
    // terminator after ab.
    UDP_SetText(field, "ab");
    EXPECT_EQ(Bytes(field, field + 6), Bytes({'a', 'b', 0, 0, 0, 0}));
    EXPECT_EQ(UDP_GetText(field), "ab");
}

} // namespace
