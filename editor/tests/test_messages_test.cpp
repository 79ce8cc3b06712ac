/*
 * Runs the editor's test buttons for mail, SMS and network messages against a local SMTP server, a
 * scripted modem and a mailslot listener. A test supplies its settings as a function, Open writes
 * them and brings up the right tab, and RunTest confirms the question and returns the outcome's
 * text. What arrived is then read back from the server's record folder, from the modem's commands
 * and PDUs, or from the listener. The certificates, SSL_CERT_FILE and the Debug state are global,
 * so the fixture clears them afterwards.
 */
#include "notification_rig.h"

#include "common/debug_print.h"
#include "common/messages/net_message.h"
#include "editor/test_messages.h"
#include "gui/gui_texts.h"
#include "tests/rig/loopback_listener.h"
#include "tests/rig/mailslot_listener.h"
#include "tests/rig/scripted_modem.h"
#include "tests/rig/smtp_server.h"
#include "tests/rig/test_certificates.h"

#include <QByteArray>
#include <cstring>
#include <unistd.h>

using namespace notification_test;
using namespace std::string_literals;

namespace {

// Shared by the whole suite: made once in SetUpTestSuite, and the folder is removed in
// TearDownTestSuite.
TEST_CERTIFICATES Certificates;

constexpr const char* USER = "warden";
constexpr const char* PASSWORD = "s3cret-Pass";

// A port on loopback that nobody listens on.
WORD ClosedPort() {
    WORD port = 0;
    const int fd = LoopbackListener(port);
    ::close(fd);
    return port;
}

// Mail through localhost with STARTTLS and a login; two named recipients and one without a
// name, which is no recipient.
void MailSettings(INI_STRUCTURE& ini, WORD port) {
    INI_EMAILCONFIG& mail = ini.EmailConfig;
    mail.Allowed = 1;
    Set(mail.Server, "localhost");
    mail.Port = port;
    mail.Crypto = 1;
    mail.Timeout = 60; // generous on a loaded machine: the outcome ends the wait
    Set(mail.Name, "UPS monitor");
    Set(mail.Address, "ups@example.com");
    mail.AuthAllowed = 1;
    Set(mail.Login, USER);
    std::string sealed;
    // The settings hold the password in its protected form, so it is sealed here first. A failed
    // assertion returns from this function only and leaves the recipients unset.
    ASSERT_EQ(ProtectEmailPassword(PASSWORD, sealed), 0);
    Set(mail.Password, sealed);
    Set(ini.Email[0].Name, "Operations");
    Set(ini.Email[0].EmailAddress, "ops@example.com");
    Set(ini.Email[1].Name, "Night shift");
    Set(ini.Email[1].EmailAddress, "night@example.com");
}

// One number has seven digits and the other six, so both the padded and the unpadded form of a
// packed number get sent.
void SmsSettings(INI_STRUCTURE& ini, const std::string& port) {
    ini.SMSConfig.Allowed = 1;
    Set(ini.SMSConfig.Port, port);
    Set(ini.SMSConfig.SMSCentre, "+123456");
    Set(ini.SMS[0].Name, "Ops");
    Set(ini.SMS[0].TelNumber, "+1234567");
    Set(ini.SMS[1].Name, "Chief");
    Set(ini.SMS[1].TelNumber, "+123456");
}

// The number in AT+CSCA is the SMSCentre from SmsSettings, and AT+CMGF=0 selects PDU mode, so
// messages go out as hex strings.
const std::vector<std::string> kStartUp = {"AT", "ATZ", "AT+CSCA=\"+123456\"", "AT+CMGF=0"};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Who the network test would have sent to, in order; nothing is sent.
std::vector<std::string> Targets;
// Takes the place of confex::SendTestDatagram; with 1 returned, the test ends in the same text as
// a real send.
int RecordTarget(const std::string& computer, const std::string&) {
    Targets.push_back(computer);
    return 1;
}

} // namespace

class TestMessagesTest : public FormTest {
  protected:
    static void SetUpTestSuite() {
        // OpenSSL takes its default CA file from SSL_CERT_FILE, so the server's certificate can be
        // verified against the test CA.
        Certificates.Make();
        ::setenv("SSL_CERT_FILE", Certificates.Ca().c_str(), 1);
    }
    static void TearDownTestSuite() {
        ::unsetenv("SSL_CERT_FILE");
        fs::remove_all(Certificates.Dir);
    }
    void TearDown() override {
        FormTest::TearDown();
        // A test may raise Debug.Level or start with -d; without this reset the tracing would
        // carry over into the next test.
        Debug = DEBUG_STATE{};
    }

    TFormSetup* Open(const std::function<void(INI_STRUCTURE&)>& edit, const char* tab,
                     const std::vector<std::string>& args = {"-i"}) {
        Sandbox();
        WriteConfiguration(edit);
        TFormSetup* f = Start(args);
        Click(f, "ImageMail");
        Click(f, tab);
        return f;
    }
    // Test, Confirm, and the outcome's text once it shows.
    QString RunTest(TFormSetup* f, int question) {
        Click(f, "ImageTestEmail");
        EXPECT_EQ(MailMessage(f), T(54) + "\n\n" + T(question));
        Click(f, "ImageConfirmEmail");
        // qWaitFor keeps the event loop running while the test proceeds and returns as soon as the
        // close button shows; 90 seconds is only the limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(f, "ImageCloseEmail"); }, 90000));
        const QString shown = MailMessage(f);
        Click(f, "ImageCloseEmail");
        return shown;
    }
    fs::path Record() { return DataDir().parent_path() / "smtp-record"; }
};

TEST(TestMessageText, TheTimeOfTheConfirmationFollowsText262) {
    Sandbox();
    ConfexStart({"-i"});
    std::tm local{};
    local.tm_mday = 3;
    local.tm_mon = 2;
    // tm counts months from 0 and years from 1900, so 2 and 124 print as 03 and 2024.
    local.tm_year = 124;
    local.tm_hour = 14;
    local.tm_min = 5;
    EXPECT_EQ(TestMessageText(local), std::string(Text(262)) + " -03.03.2024 14:05-");
    ConfexEnd();
}

TEST_F(TestMessagesTest, TheMailReachesTheRecipientsAndNoTraceHoldsThePassword) {
    // Leftovers of an earlier run could otherwise pass for this run's mail-0.
    fs::remove_all(Record());
    SmtpServer server(Record(), {"starttls", Certificates.Cert("good").string(),
                                 Certificates.Key("good").string(), USER, PASSWORD});
    ASSERT_NE(server.Port(), 0);
    TFormSetup* f = Open([&](INI_STRUCTURE& ini) { MailSettings(ini, server.Port()); },
                         "ImageTabMail", {"-i", "-d"});
    Debug.Level = 10; // every line of the dialogue is traced
    EXPECT_EQ(RunTest(f, 111), T(456));

    const std::string envelope = ReadFile(Record() / "mail-0.envelope");
    EXPECT_EQ(envelope, "FROM ups@example.com\nTO ops@example.com\nTO night@example.com\nLOGIN "s +
                            USER + "\n");
    const std::string mail = ReadFile(Record() / "mail-0");
    EXPECT_TRUE(Contains(mail, std::string(Text(262)) + " -")) << mail;
    EXPECT_TRUE(Contains(ReadFile(Record() / "commands"), "STARTTLS"));

    // The untouched password is no change: Save only closes the window.
    Click(f, "ImageReturnEmail");
    EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0);
    const std::string ini = ReadFile(DataDir() / "kestrel.ini");
    EXPECT_TRUE(Contains(ini, "Password=\"01")) << "protected";
    const std::string base64 =
        QByteArray(PASSWORD).toBase64().toStdString(); // what AUTH LOGIN carries
    const std::string mailLog = ReadFile(DataDir() / DEBUG_LOG_MAIL);
    const std::string debugLog = ReadFile(DataDir() / DEBUG_LOG_SETUP);
    // The mail log must hold the login itself and the debug log something, or the search for the
    // password below would prove nothing.
    EXPECT_TRUE(Contains(mailLog, "AUTH LOGIN")) << mailLog;
    EXPECT_FALSE(debugLog.empty());
    // Base64 is only an encoding, so a logged login line would give the password away just as
    // plain text does.
    for (const std::string& file : {mailLog, debugLog, ini}) {
        EXPECT_FALSE(Contains(file, PASSWORD));
        EXPECT_FALSE(Contains(file, base64));
    }
}

TEST_F(TestMessagesTest, EachMailFailureShowsItsText) {
    // The server expects another password than the one MailSettings stores, which makes the login
    // of the first case fail.
    SmtpServer server(Record(), {"starttls", Certificates.Cert("good").string(),
                                 Certificates.Key("good").string(), USER, "another"});
    ASSERT_NE(server.Port(), 0);
    const struct {
        const char* Name;
        WORD Port;
        bool Allowed;
        int Text;
    } cases[] = {
        {"wrong password", server.Port(), true, 462},
        {"closed port", ClosedPort(), true, 467},
        {"SMTP off", server.Port(), false, 261},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        form.reset();
        ConfexEnd();
        ResetDataFolder();
        TFormSetup* f =
            Open([&](INI_STRUCTURE& ini) { MailSettings(ini, c.Port); }, "ImageTabMail");
        SetSwitch(f, "SwitchSMTPEnable", c.Allowed);
        EXPECT_EQ(RunTest(f, 111), T(c.Text));
        // MailSettings writes Allowed as 1 for each case, so a 0 here comes from the switch on the
        // page.
        EXPECT_EQ(INICopy.EmailConfig.Allowed, c.Allowed ? 1 : 0);
    }
}

TEST_F(TestMessagesTest, TheSmsGoesToEveryNumberThroughTheModem) {
    ScriptedModem modem;
    TFormSetup* f =
        Open([&](INI_STRUCTURE& ini) { SmsSettings(ini, modem.Path()); }, "ImageTabSMS");
    Combo(f, "ComboBoxGSMSerialPort")->setCurrentIndex(9);
    ASSERT_EQ(EditText(f, "EditGSMSerialPort"), QString::fromStdString(modem.Path()));
    EXPECT_EQ(RunTest(f, 112), T(270));
    const std::vector<std::string> commands = modem.Commands();
    // Four start-up commands and one for each of the two numbers.
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4), kStartUp);
    const std::vector<std::string> pdus = modem.Pdus();
    ASSERT_EQ(pdus.size(), 2u);
    // Digits are packed in swapped pairs: 123456 becomes 214365, preceded by 04, the count of
    // octets that follow, and 91 for an international number. The recipient's length counts digits
    // instead, 07 here, and the odd seventh digit is filled up with F to F7.
    EXPECT_TRUE(pdus[0].starts_with("0491214365"
                                    "1100"
                                    "0791214365F7"))
        << pdus[0];
    EXPECT_TRUE(pdus[1].starts_with("0491214365"
                                    "1100"
                                    "0691214365"))
        << pdus[1];
}

TEST_F(TestMessagesTest, ARefusedStartOrSendShowsText315) {
    // The first refused command belongs to the start-up, the second to the sending; both end in
    // the same text and no PDU gets through.
    for (const char* refused : {"ATZ", "AT+CMGS="}) {
        SCOPED_TRACE(refused);
        form.reset();
        ConfexEnd();
        ResetDataFolder();
        ScriptedModem modem({refused});
        TFormSetup* f =
            Open([&](INI_STRUCTURE& ini) { SmsSettings(ini, modem.Path()); }, "ImageTabSMS");
        EXPECT_EQ(RunTest(f, 112), T(315));
        EXPECT_TRUE(modem.Pdus().empty());
    }
}

TEST_F(TestMessagesTest, APortChangedBetweenTwoTestsReachesTheNewModem) {
    ScriptedModem first, second;
    TFormSetup* f =
        Open([&](INI_STRUCTURE& ini) { SmsSettings(ini, first.Path()); }, "ImageTabSMS");
    EXPECT_EQ(RunTest(f, 112), T(270));
    ASSERT_EQ(first.Pdus().size(), 2u);
    SetText(f, "EditGSMSerialPort", QString::fromStdString(second.Path()));
    EXPECT_EQ(RunTest(f, 112), T(270));
    // Still two, so nothing of the second test went to the old port.
    EXPECT_EQ(first.Pdus().size(), 2u);
    const std::vector<std::string> commands = second.Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4), kStartUp);
    EXPECT_EQ(second.Pdus().size(), 2u);
}

TEST_F(TestMessagesTest, TheNetworkMessageGoesToEachListedComputer) {
    MailslotListener listener;
    TFormSetup* f = Open(
        [](INI_STRUCTURE& ini) {
            ini.MessConfigType = 1;
            Set(ini.Mess[0].Name, "127.0.0.1");
            Set(ini.Mess[1].Name, "no-such-host.invalid");
            Set(ini.Mess[2].Name, "localhost");
        },
        "ImageTabMessage");
    EXPECT_EQ(RunTest(f, 101), T(272));
    // Three fields each end in a zero byte: the sender's host name, an empty one and the text. The
    // s suffix keeps the zeros, where a plain literal would end at the first.
    const std::string datagram = UdpLocalHostName() + "\0\0"s + Text(262) + "\0"s;
    EXPECT_EQ(listener.Next(), datagram);
    EXPECT_EQ(listener.Next(), datagram) << "the unknown name is skipped";
    EXPECT_EQ(listener.Next(200), "<none>");
}

TEST_F(TestMessagesTest, AllComputersIsOneMessageToTheBroadcast) {
    Targets.clear();
    auto* const send = confex::SendTestDatagram;
    // The sender is a replaceable function pointer. It is put back right after RunTest, ahead of
    // the assertions that can leave the test early.
    confex::SendTestDatagram = RecordTarget;
    TFormSetup* f = Open(
        [](INI_STRUCTURE& ini) {
            ini.MessConfigType = 0;
            // This entry is here to show that type 0 passes over the list.
            Set(ini.Mess[0].Name, "127.0.0.1");
        },
        "ImageTabMessage");
    EXPECT_EQ(RunTest(f, 101), T(272));
    confex::SendTestDatagram = send;
    ASSERT_EQ(Targets, std::vector<std::string>{MAILSLOT_ALL});
    UdpEndpoint target;
    ASSERT_TRUE(MailslotTarget(Targets[0], target));
    EXPECT_EQ(target.Addr, 0xFFFFFFFFu);
}

TEST_F(TestMessagesTest, TheBrowserShowsWhereANameLeadsAndKeepsIt) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) { ini.MessConfigType = 1; }, "ImageTabMessage");
    Click(f, "ImageAddRecipients");
    const struct {
        const char* Name;
        QString Shown;
    } cases[] = {
        {"127.0.0.1", UiText(560).arg("127.0.0.1", "127.0.0.1")},
        {"localhost", UiText(560).arg("localhost", "127.0.0.1")},
        {"no-such-host.invalid", UiText(561).arg("no-such-host.invalid")},
        {"*", UiText(560).arg("*", "255.255.255.255")},
    };
    for (const auto& c : cases) {
        SetText(f, "EditComputerName", c.Name);
        Click(f, "ImageBrowser");
        EXPECT_EQ(LabelText(f, "LabelComputerAddress"), c.Shown);
        EXPECT_EQ(EditText(f, "EditComputerName"), c.Name);
    }
    Click(f, "ImageAddMessages");
    // Only the last name typed is added; looking up the others left no rows.
    EXPECT_EQ(RowNames(f), QStringList{"*"}) << "a name that does not resolve now is no refusal";
}
