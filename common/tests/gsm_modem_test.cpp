/*
 * Checks the building of SMS PDUs on their own, and then whole modem sessions against a
 * ScriptedModem, which records the commands and PDUs it receives. The fixture points GsmBinding at
 * a fresh configuration and at recorders for traces and open failures. A test sets the port, calls
 * a GSM function, and compares its return code, the modem's record and the trace. The initialised
 * state lives outside the fixture, so TearDown closes the modem after each test.
 */
#include "common/messages/gsm_modem.h"

#include "tests/rig/scripted_modem.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Hex(const SMS_PDU& pdu) {
    std::string hex;
    // Two hex digits and the terminating zero.
    char digits[3];
    for (std::size_t i = 0; i < pdu.Length; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", pdu.Bytes[i]);
        hex += digits;
    }
    return hex;
}

// Gathers the trace across calls; SetUp empties it so that one test does not find the messages of
// another.
std::string Traced;
int RecordTrace(const char* text) {
    Traced += text;
    return 0;
}

int OpenFailures = 0;
void CountOpenFailure(const char*) {
    ++OpenFailures;
}

// The array size comes from the argument's type, so a value that is too long is cut to the field
// and still ends in a zero.
template <std::size_t N> void Set(char (&field)[N], const std::string& value) {
    std::snprintf(field, N, "%s", value.c_str());
}

struct GsmModemTest : ::testing::Test {
    std::unique_ptr<INI_STRUCTURE> config = std::make_unique<INI_STRUCTURE>();

    void SetUp() override {
        Traced.clear();
        OpenFailures = 0;
        GsmBinding.Config = config.get();
        GsmBinding.Trace = RecordTrace;
        GsmBinding.RecordOpenFailure = CountOpenFailure;
        config->SMSConfig.Allowed = 1;
        Set(config->SMSConfig.SMSCentre, "+123456");
        // Slots 0 and 2 are the two real recipients. Their numbers have seven and six digits, so a
        // send to both covers the odd and the even number format.
        Set(config->SMS[0].Name, "Ops");
        Set(config->SMS[0].TelNumber, "+1234567");
        Set(config->SMS[1].TelNumber, "+999"); // no name: not a recipient
        Set(config->SMS[2].Name, "Chief");
        Set(config->SMS[2].TelNumber, "+123456");
    }
    void TearDown() override {
        // Closing comes first because it still writes to the trace through the binding that the
        // next line clears.
        GSM_Close();
        GsmBinding = GSM_BINDING{};
    }
    void UsePort(const std::string& path) { Set(config->SMSConfig.Port, path); }
};

// The start-up commands in the order they must be sent; the centre number comes from the
// configuration in SetUp.
const std::vector<std::string> kStartUp = {"AT", "ATZ", "AT+CSCA=\"+123456\"", "AT+CMGF=0"};

} // namespace

struct PduCase {
    const char* Name;
    const char* Number;
    const char* Text;
    const char* Hex;
    // Makes the test framework show the case's name in its messages instead of the raw bytes of
    // the struct.
    friend void PrintTo(const PduCase& c, std::ostream* out) { *out << c.Name; }
};

class SmsPduTest : public ::testing::TestWithParam<PduCase> {};

TEST_P(SmsPduTest, BuildsTheSubmitPdu) {
    const PduCase& c = GetParam();
    SMS_PDU pdu;
    ASSERT_TRUE(BuildSmsPdu("+123456", c.Number, c.Text, pdu));
    EXPECT_EQ(Hex(pdu), c.Hex);
    // The SMS centre part takes five bytes: its length byte, the number type and three bytes of
    // digits.
    EXPECT_EQ(pdu.SmscLength, 5u);
    EXPECT_FALSE(pdu.Cut);
}

// Digits are swapped in pairs, so 123456 becomes 21 43 65, and an odd last digit is filled up with
// F, as in F7. Text is packed as 7-bit values: "h" (0x68) takes the lowest bit of "e" (0x65) as
// its top bit and gives E8. The length byte counts these values and not the characters, so "@$_{"
// has length 5 because "{" takes two.
INSTANTIATE_TEST_SUITE_P(
    Texts, SmsPduTest,
    ::testing::Values(
        // SMS centre 04 91 21 43 65, SMS-SUBMIT, number, PID, DCS, validity, length, text.
        PduCase{"OddNumber", "+1234567", "hello",
                "0491214365"
                "1100"
                "0791214365F7"
                "0000AA"
                "05"
                "E8329BFD06"},
        PduCase{"EvenNumber", "+123456", "hello",
                "0491214365"
                "1100"
                "0691214365"
                "0000AA"
                "05"
                "E8329BFD06"},
        // "@", "$", "_" have their own septets; "{" is escape + 0x28.
        PduCase{"AlphabetDiffersFromAscii", "+1234567", "@$_{",
                "0491214365"
                "1100"
                "0791214365F7"
                "0000AA"
                "05"
                "0041648302"},
        // UTF-8 "è", "€" (escaped), and "`", which the alphabet lacks.
        PduCase{"Utf8Text", "+1234567", "\xC3\xA8\xE2\x82\xAC`",
                "0491214365"
                "1100"
                "0791214365F7"
                "0000AA"
                "04"
                "844DF907"},
        PduCase{"EmptyText", "+1234567", "",
                "0491214365"
                "1100"
                "0791214365F7"
                "0000AA"
                "00"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SmsPduLimits, LongTextIsCutToOneSms) {
    SMS_PDU pdu;
    ASSERT_TRUE(BuildSmsPdu("+123456", "+1234567", std::string(200, 'a').c_str(), pdu));
    EXPECT_TRUE(pdu.Cut);
    // Behind the centre part come 2 bytes of header, 6 of number and 3 of settings, which puts the
    // length byte at offset 11.
    EXPECT_EQ(pdu.Bytes[pdu.SmscLength + 11], 160); // length byte
    // 160 values of 7 bits fill exactly 140 bytes, behind 12 bytes that include the length byte.
    EXPECT_EQ(pdu.Length, pdu.SmscLength + 12 + 140);

    // An escape pair that would pass the end is left out whole.
    ASSERT_TRUE(BuildSmsPdu("+123456", "+1234567", (std::string(159, 'a') + "{").c_str(), pdu));
    EXPECT_TRUE(pdu.Cut);
    // The escaped "{" would bring the count to 161. Keeping only its escape would fill the 160 but
    // leave half a character.
    EXPECT_EQ(pdu.Bytes[pdu.SmscLength + 11], 159);
}

TEST(SmsPduLimits, OnlyInternationalNumbersAreTaken) {
    SMS_PDU pdu;
    // A number needs a plus sign and then 1 to 20 digits, with nothing else between. The longest
    // one in this list has 21.
    for (const char* number :
         {"1234567", "+", "+12 34", "+12a4", "+123456789012345678901", "", "++12"}) {
        EXPECT_FALSE(BuildSmsPdu("+123456", number, "x", pdu)) << number;
        EXPECT_FALSE(IsInternationalNumber(number)) << number;
    }
    EXPECT_TRUE(IsInternationalNumber("+12345678901234567890"));
    // The SMS centre's number has to meet the same rule as the recipient's.
    EXPECT_FALSE(BuildSmsPdu("123456", "+1234567", "x", pdu));
    EXPECT_TRUE(BuildSmsPdu("+12345678901234567890", "+12345678901234567890", "x", pdu));
    EXPECT_EQ(pdu.Bytes[0], 11); // 10 octets of digits and the number type
}

TEST_F(GsmModemTest, InitialisesAndSendsToEveryNamedRecipient) {
    ScriptedModem modem;
    UsePort(modem.Path());
    // Nothing has called GSM_InitApplication before, so the first send has to open the port and
    // run the start-up commands itself.
    ASSERT_EQ(GSM_SendSMS("hello", config->SMS), 0) << Traced;
    EXPECT_TRUE(GsmInitialised());

    std::vector<std::string> expected = kStartUp;
    // AT+CMGS takes the PDU's length without the five bytes of the centre part: 2 + 6 + 3 + 1 + 5
    // = 17. The six-digit number of the second recipient takes one byte less, hence 16.
    expected.push_back("AT+CMGS=17");
    expected.push_back("AT+CMGS=16");
    EXPECT_EQ(modem.Commands(), expected);
    // The PDUs follow the order of the slots, and the entry without a name gets none.
    EXPECT_EQ(modem.Pdus(), (std::vector<std::string>{"0491214365110007"
                                                      "91214365F70000AA05E8329BFD06",
                                                      "0491214365110006"
                                                      "912143650000AA05E8329BFD06"}));
    EXPECT_NE(Traced.find("\n GSM Modem communication: send SMS to Chief [+123456]"),
              std::string::npos);

    GSM_Close();
    EXPECT_FALSE(GsmInitialised());
    EXPECT_NE(Traced.find("\n GSM Modem communication port close ... OK"), std::string::npos);
}

TEST_F(GsmModemTest, SendingFlagIsClearAfterSendSmsText) {
    ScriptedModem modem;
    UsePort(modem.Path());
    SendSmsText(nullptr);
    // A null text must not even open the port, as the start-up commands would show here.
    EXPECT_TRUE(modem.Commands().empty());
    SendSmsText("hello");
    EXPECT_FALSE(GsmSending);
    // SendSmsText is given no recipients; it takes them from the bound configuration, which names
    // two.
    EXPECT_EQ(modem.Pdus().size(), 2u);
}

TEST_F(GsmModemTest, FailedRecipientDoesNotStopTheOthers) {
    ScriptedModem modem;
    UsePort(modem.Path());
    Set(config->SMS[0].TelNumber, "0039123"); // not international
    // The result reports the bad number although the second recipient was served, so a non-zero
    // result does not mean that nothing was sent.
    EXPECT_EQ(GSM_SendSMS("hello", config->SMS), 3);
    EXPECT_EQ(modem.Pdus().size(), 1u);
    EXPECT_NE(Traced.find("not an international number"), std::string::npos);
}

TEST_F(GsmModemTest, LongTextIsCutWithATrace) {
    ScriptedModem modem;
    UsePort(modem.Path());
    // With one recipient left, there is a single PDU to take apart below.
    config->SMS[2].Name[0] = 0;
    EXPECT_EQ(GSM_SendSMS(std::string(170, 'x').c_str(), config->SMS), 0);
    ASSERT_EQ(modem.Pdus().size(), 1u);
    // 32 hex digits are the 16 bytes before the length byte: 5 for the centre and 11 for header,
    // number and settings. The length follows as A0, which is 160.
    EXPECT_EQ(modem.Pdus()[0].substr(0, 32), "0491214365110007"
                                             "91214365F70000AA");
    EXPECT_EQ(modem.Pdus()[0].substr(32, 2), "A0");
    EXPECT_EQ(modem.Pdus()[0].size(), 2u * (5 + 12 + 140));
    EXPECT_NE(Traced.find("text too long for one SMS, cut"), std::string::npos);
}

struct StartUpCase {
    const char* Name;
    const char* Refused; // the command answered with ERROR
    // Tells at which start-up step the modem failed: 2 for the first command, up to 5 for the
    // fourth. 1 is left for a port that cannot be opened.
    int Expected;
    friend void PrintTo(const StartUpCase& c, std::ostream* out) { *out << c.Name; }
};

// Takes the set-up from the fixture and the case from the parameter interface.
class GsmStartUpTest : public GsmModemTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(GsmStartUpTest, RefusedCommandClosesTheModem) {
    const StartUpCase& c = GetParam();
    ScriptedModem modem({c.Refused});
    UsePort(modem.Path());
    EXPECT_EQ(GSM_InitApplication(), c.Expected);
    EXPECT_FALSE(GsmInitialised());
    // The refused command is the last one sent, so the start-up stops there and does not try the
    // later steps.
    EXPECT_EQ(modem.Commands().back(), c.Refused);
    EXPECT_NE(Traced.find("port close"), std::string::npos);
    // A send tries the start-up again and reports 1 whichever step failed; the step's own number
    // comes only from GSM_InitApplication.
    EXPECT_EQ(GSM_SendSMS("hello", config->SMS), 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, GsmStartUpTest,
                         ::testing::Values(StartUpCase{"At", "AT", 2},
                                           StartUpCase{"Reset", "ATZ", 3},
                                           StartUpCase{"Centre", "AT+CSCA=\"+123456\"", 4},
                                           StartUpCase{"PduMode", "AT+CMGF=0", 5}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GsmModemTest, SilentModemIsNotConnectedUnlessVirtual) {
    ScriptedModem modem({}, true);
    UsePort(modem.Path());
    // Without an answer the first command already fails, so the result is 2, the same as for a
    // refused AT.
    EXPECT_EQ(GSM_InitApplication(), 2);
    EXPECT_NE(Traced.find("\nGSM error: modem is not connected"), std::string::npos);

    // With 2 the missing answers are taken as OK, so the whole session can run against a modem
    // that never replies.
    config->SMSConfig.Allowed = 2;
    config->SMS[2].Name[0] = 0; // one recipient is enough; every answer is awaited in full
    EXPECT_EQ(GSM_InitApplication(), 0);
    EXPECT_EQ(GSM_SendSMS("hello", config->SMS), 0);
    EXPECT_NE(Traced.find("\n GSM debug message: GSM virtual initialization OK"),
              std::string::npos);
    EXPECT_NE(Traced.find("\n GSM debug message: GSM virtual OK answer"), std::string::npos);
    // The first AT is left from the failed attempt above. The four start-up commands follow once
    // only, because the send finds the modem already initialised.
    std::vector<std::string> expected = {"AT"};
    expected.insert(expected.end(), kStartUp.begin(), kStartUp.end());
    expected.push_back("AT+CMGS=17");
    EXPECT_EQ(modem.Commands(), expected);
    EXPECT_EQ(modem.Pdus().size(), 1u);
}

TEST_F(GsmModemTest, NotAllowedDoesNothing) {
    config->SMSConfig.Allowed = 0;
    // 99 sets a modem that is switched off apart from the failures 1 to 5, while GSM_SendSMS
    // reports 1 as for any failed start.
    EXPECT_EQ(GSM_InitApplication(), 99);
    EXPECT_EQ(GSM_SendSMS("hello", config->SMS), 1);
}

TEST_F(GsmModemTest, PortMustBeASerialCharacterDevice) {
    fs::path dir = fs::temp_directory_path() / ("kestrel-gsm-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "file") << "x";
    mkfifo((dir / "fifo").c_str(), 0600);
    struct Refusal {
        std::string Path;
        const char* Trace;
    };
    // The plain file and the fifo can be opened but are of the wrong kind. /dev/null is a
    // character device, so only the test for a serial line turns it away.
    for (const Refusal& r : {Refusal{(dir / "file").string(), "not a character device"},
                             Refusal{(dir / "fifo").string(), "not a character device"},
                             Refusal{dir.string(), "Cannot open GSM modem port"},
                             Refusal{(dir / "missing").string(), "Cannot open GSM modem port"},
                             Refusal{"/dev/null", "not a serial line"}}) {
        // Clearing here ties the messages found below to the current path and not to an earlier
        // one.
        Traced.clear();
        UsePort(r.Path);
        EXPECT_EQ(GSM_InitApplication(), 1) << r.Path;
        EXPECT_NE(Traced.find(r.Trace), std::string::npos) << Traced;
        EXPECT_NE(Traced.find("Cannot open GSM modem port " + r.Path + " !"), std::string::npos);
    }
    EXPECT_EQ(OpenFailures, 1); // recorded the first time only
    fs::remove_all(dir);
}
