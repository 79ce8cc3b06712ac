/*
 * Runs the SMTP client against loopback servers and checks the commands, the delivered mail, the
 * result codes and the trace. The fixture hands the client a configuration and a trace recorder
 * through SmtpBinding. Some tests call SmtpConnect, SmtpLogin and SmtpClose directly for their
 * codes; others queue a text and let the mail thread run the session. SmtpServer records what it
 * receives in a folder, ScriptedPeer plays fixed replies or stays silent, and MalformedOncePeer
 * spoils a single answer. Teardown stops the mail thread before the binding and the configuration
 * go away.
 */
#include "common/messages/smtp_client.h"

#include "common/config/email_password.h"
#include "common/debug_print.h"
#include "tests/rig/loopback_listener.h"
#include "tests/rig/smtp_server.h"
#include "tests/rig/test_certificates.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that does not exist yet gives an empty string, so callers can poll a record before the
// server has written it.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls a condition for at most 30 s.
bool Eventually(const std::function<bool()>& condition) {
    // 600 rounds of 50 ms make up the 30 s. The call after the loop catches a condition that came
    // true during the last sleep.
    for (int i = 0; i < 600; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// What the client traced; it traces from its mail thread too.
std::mutex TraceLock;
std::string Traced;
int RecordTrace(const char* text) {
    std::lock_guard guard(TraceLock);
    Traced += text;
    return 0;
}
// Returns a copy made under the lock, because the mail thread may append while the caller is still
// searching the text.
std::string TracedText() {
    std::lock_guard guard(TraceLock);
    return Traced;
}

TEST_CERTIFICATES Certificates;

// A loopback listener of our own: it may never accept (a dead server), or accept one
// connection and answer each received line with the next scripted reply, replyDelayMs after
// the line (as a distant server would).
class ScriptedPeer {
  public:
    // Without answers no thread starts and nothing is accepted. The system still completes the
    // connection from the listen backlog, so the client connects and then hears nothing. The
    // lambda copies the greeting and the replies, since the parameters end with the constructor.
    explicit ScriptedPeer(bool answers, std::string greeting = "",
                          std::vector<std::string> replies = {}, int replyDelayMs = 0)
        : fd_(LoopbackListener(port_)), replyDelayMs_(replyDelayMs) {
        if (answers) thread_ = std::thread([this, greeting, replies] { Serve(greeting, replies); });
    }
    ~ScriptedPeer() {
        // The flag comes first so that a waiting thread leaves within one poll of 100 ms. The
        // listener is closed only after the join, because the thread still uses it.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    WORD Port() const { return port_; }

  private:
    // Bounded: gives up after 10 s without a connection or a line.
    bool WaitReadable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        for (int i = 0; i < 100 && !stop_; ++i)
            if (poll(&entry, 1, 100) > 0) return true;
        return false;
    }
    void Serve(const std::string& greeting, const std::vector<std::string>& replies) {
        if (!WaitReadable(fd_)) return;
        int peer = accept(fd_, nullptr, nullptr);
        // An empty greeting sends nothing, which gives a server that accepts and stays silent.
        // MSG_NOSIGNAL turns a send to a departed client into an error instead of a signal that
        // would end the test program.
        send(peer, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        for (const auto& reply : replies) {
            std::string line;
            char c;
            // Reading byte by byte leaves anything after the line break in the socket, so each
            // command line gets its own reply.
            while (line.find('\n') == std::string::npos && WaitReadable(peer) &&
                   recv(peer, &c, 1, 0) == 1)
                line += c;
            // Nothing received means that the client hung up or stayed silent, and the rest of the
            // script is dropped.
            if (line.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(replyDelayMs_));
            send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        // Keeps the connection open until the client sends more, hangs up or the wait runs out.
        // Closing at once would show the client a lost connection where the silent and unfinished
        // cases need it to run into its timeout.
        WaitReadable(peer);
        close(peer);
    }
    WORD port_ = 0; // before fd_, which sets it
    int fd_ = -1;
    int replyDelayMs_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A loopback server that takes one connection after the other and answers by command, with
// a malformed line inside its first answer to MAIL FROM. It keeps the bodies it accepted.
class MalformedOncePeer {
  public:
    MalformedOncePeer() : fd_(LoopbackListener(port_)) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~MalformedOncePeer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    WORD Port() const { return port_; }
    std::string Accepted() {
        std::lock_guard guard(lock_);
        return accepted_;
    }

  private:
    bool WaitReadable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        // Unlike the wait in ScriptedPeer this one has no limit: the thread serves further
        // connections until the destructor sets the flag.
        while (!stop_)
            if (poll(&entry, 1, 100) > 0) return true;
        return false;
    }
    // The line keeps its CR LF, which is why the end of a mail is compared with a dot and both
    // characters. False means that the connection ended or the peer is being stopped.
    bool ReadLine(int peer, std::string& line) {
        line.clear();
        char c;
        while (WaitReadable(peer) && recv(peer, &c, 1, 0) == 1) {
            line += c;
            if (c == '\n') return true;
        }
        return false;
    }
    void Answer(int peer, const std::string& text) {
        send(peer, text.data(), text.size(), MSG_NOSIGNAL);
    }
    void Serve() {
        // Kept outside the connection loop, so the bad answer is sent once in the peer's life and
        // a client that reconnects gets proper replies.
        bool malformedSent = false;
        while (WaitReadable(fd_)) {
            int peer = accept(fd_, nullptr, nullptr);
            Answer(peer, "220 ready\r\n");
            std::string line;
            while (ReadLine(peer, line)) {
                std::string verb = line.substr(0, 4);
                if (verb == "MAIL" && !malformedSent) {
                    malformedSent = true;
                    // "250-" promises another line, but the next one carries no code. A client
                    // that stops there leaves "250 ok" unread, and on the same connection it would
                    // take that for the answer to its next command.
                    Answer(peer, "250-first\r\nno reply line\r\n250 ok\r\n");
                } else if (verb == "DATA") {
                    Answer(peer, "354 go on\r\n");
                    std::string body;
                    while (ReadLine(peer, line) && line != ".\r\n") body += line;
                    {
                        // Stored before the 250 goes out, so the body is already visible when the
                        // client learns that its mail was taken. The lock is for the test thread,
                        // which polls Accepted.
                        std::lock_guard guard(lock_);
                        accepted_ += body;
                    }
                    Answer(peer, "250 queued\r\n");
                } else if (verb == "QUIT") {
                    Answer(peer, "221 bye\r\n");
                    break;
                } else {
                    Answer(peer, "250 ok\r\n");
                }
            }
            close(peer);
        }
    }
    WORD port_ = 0; // before fd_, which sets it
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string accepted_;
    std::thread thread_;
};

// The array's length is deduced, so a value that is too long is cut to N - 1 characters and still
// terminated. The "%s" keeps percent signs in the value from being read as a format.
template <std::size_t N> void Set(char (&field)[N], const std::string& value) {
    std::snprintf(field, N, "%s", value.c_str());
}

// Splits at LF only, so lines of a received mail keep their trailing CR; compare their beginnings,
// not whole lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct SmtpClientTest : ::testing::Test {
    std::unique_ptr<INI_STRUCTURE> config = std::make_unique<INI_STRUCTURE>();
    fs::path dir = TestDir();
    // Copied while the fixture is constructed, before SetUp raises the level, so TearDown can put
    // the former state back.
    DEBUG_STATE savedDebug = Debug;

    // Runs once for each suite built on this fixture, so every suite makes its own certificates
    // and removes them. The variables must be set before SetUp protects the password. OpenSSL
    // takes its default trust file from SSL_CERT_FILE, which makes the test CA trusted.
    static void SetUpTestSuite() {
        Certificates.Make();
        setenv("SSL_CERT_FILE", Certificates.Ca().c_str(), 1);
        // The machine key that protects the stored password lives in the test's data folder.
        setenv("ALLUSERSPROFILE", Certificates.Dir.c_str(), 1);
    }
    static void TearDownTestSuite() { fs::remove_all(Certificates.Dir); }

    static fs::path TestDir() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Names of parameterised tests contain a slash, as in ".../starttls", which would
        // otherwise turn into a nested folder.
        std::replace(name.begin(), name.end(), '/', '_');
        return fs::temp_directory_path() /
               ("kestrel-smtp-" + std::to_string(getpid()) + "-" + name);
    }

    void SetUp() override {
        fs::create_directories(dir);
        {
            std::lock_guard guard(TraceLock);
            Traced.clear();
        }
        SmtpBinding.Config = config.get();
        SmtpBinding.Trace = RecordTrace;
        Debug.Level = 6; // the dialogue itself is traced too
        auto& email = config->EmailConfig;
        email.Allowed = 1;
        email.Timeout = 10;
        Set(email.Server, "localhost");
        Set(email.Domain, "kestrel-host");
        Set(email.Name, "Warden");
        Set(email.Address, "warden@example.com");
        Set(email.Subject, "UPS alarm");
        Set(email.Login, "warden");
        std::string stored;
        // The configuration holds the password in its protected form, so each login also covers
        // opening it again.
        ASSERT_EQ(ProtectEmailPassword("s3cret-Pass", stored), 0);
        Set(email.Password, stored);
        Set(config->Email[0].Name, "Alice");
        Set(config->Email[0].EmailAddress, "alice@example.com");
        // Entry 1 stays empty on purpose: the expected recipients are Alice and Carol, so a gap in
        // the list must be skipped without ending it.
        Set(config->Email[2].Name, "Carol");
        Set(config->Email[2].EmailAddress, "carol@example.com");
    }
    void TearDown() override {
        // Must come first: the mail thread works with the configuration and the trace function
        // that the next line unbinds.
        MapiClose();
        SmtpBinding = SMTP_BINDING{};
        Debug = savedDebug;
        fs::remove_all(dir);
    }

    void UseServer(WORD port, BYTE crypto, BYTE auth) {
        config->EmailConfig.Port = port;
        config->EmailConfig.Crypto = crypto;
        config->EmailConfig.AuthAllowed = auth;
    }
    fs::path Record() const { return dir / "record"; }
    std::string Commands() const { return ReadFile(Record() / "commands"); }
    // Queues one mail through the mail thread and waits until the session has ended.
    void SendThroughThread(const std::string& text) {
        // The start has to come before the queueing, because MAPI_QueueMail answers 1 while the
        // mail system is not running.
        MAPI_InitApplication();
        ASSERT_EQ(MAPI_QueueMail(text.c_str(), 10), 0);
        // QUIT is the last command of a session, so once it is recorded the mail and its envelope
        // can be read.
        ASSERT_TRUE(Eventually([&] { return Commands().find("QUIT") != std::string::npos; }))
            << TracedText();
    }
    void ExpectNoSecretTraced() {
        std::string traced = TracedText();
        EXPECT_EQ(traced.find("s3cret-Pass"), std::string::npos);
        EXPECT_EQ(traced.find("czNjcmV0LVBhc3M="), std::string::npos); // its Base64
        // Asks for the masked line as well; otherwise an empty trace would pass the two checks
        // above.
        EXPECT_NE(traced.find("SMTP > ***"), std::string::npos) << traced;
    }
};

// The headers of the mail as received, with the date line checked by its form.
void ExpectMailHeaders(const std::string& mail, const std::string& rest) {
    std::regex date(R"(Date: \d\d (JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC) \d\d )"
                    R"(\d\d:\d\d:\d\d UT\r\n)");
    std::smatch match;
    // match_continuous ties the date to the very first byte. Together with the comparison below
    // this covers the whole mail, though the time of sending differs with each run.
    ASSERT_TRUE(std::regex_search(mail, match, date, std::regex_constants::match_continuous))
        << mail;
    EXPECT_EQ(mail.substr(match.length()), rest);
}

} // namespace

TEST_F(SmtpClientTest, PlainSessionSendsHeloAndTheExactMail) {
    SmtpServer server(Record(), {"plain"});
    UseServer(server.Port(), 0, 0);
    // The text mixes both line endings and has lines that begin with a dot. A bare LF must arrive
    // as CR LF and an existing CR LF must not be doubled. A lone dot sent as it stands would end
    // the mail there and lose the rest, so the client has to double leading dots, which the server
    // takes off again.
    SendThroughThread("UPS1 on battery\n.\n..two\r\nend");

    EXPECT_EQ(Commands(), "HELO kestrel-host\nMAIL warden@example.com\nRCPT alice@example.com\n"
                          "RCPT carol@example.com\nDATA\nRSET\nQUIT\n");
    EXPECT_EQ(ReadFile(Record() / "mail-0.envelope"),
              "FROM warden@example.com\nTO alice@example.com\nTO carol@example.com\nLOGIN \n");
    ExpectMailHeaders(ReadFile(Record() / "mail-0"),
                      "From: \"Warden\" <warden@example.com>\r\n"
                      "To: \"Alice\" <alice@example.com>,\"Carol\" <carol@example.com>\r\n"
                      "Subject: UPS alarm \r\n"
                      "\r\n"
                      "UPS1 on battery\r\n.\r\n..two\r\nend\r\n");
    EXPECT_FALSE(MailSystemStarted()); // the session closed with the empty queue
}

// Mode serves both as the server's first argument and as the test's name. In Crypto, 0 is plain, 1
// upgrades with STARTTLS and 2 encrypts from the first byte. PrintTo makes a failure show the mode
// instead of raw bytes.
struct LoginCase {
    const char* Mode;
    BYTE Crypto;
    const char* Commands;
    friend void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.Mode; }
};

class SmtpLoginTest : public SmtpClientTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(SmtpLoginTest, LogsInAndDeliversWithoutTracingThePassword) {
    const LoginCase& c = GetParam();
    std::vector<std::string> args = {c.Mode};
    // The server takes its arguments by position, so a plain one must not be given the certificate
    // and key.
    if (c.Crypto != 0) {
        args.push_back(Certificates.Cert("good").string());
        args.push_back(Certificates.Key("good").string());
    }
    args.push_back("warden");
    args.push_back("s3cret-Pass");
    SmtpServer server(Record(), args);
    UseServer(server.Port(), c.Crypto, 1);
    SendThroughThread("Battery low");

    EXPECT_EQ(Commands(), c.Commands);
    EXPECT_EQ(ReadFile(Record() / "mail-0.envelope"),
              "FROM warden@example.com\nTO alice@example.com\nTO carol@example.com\n"
              "LOGIN warden\n");
    ExpectMailHeaders(ReadFile(Record() / "mail-0"),
                      "From: \"Warden\" <warden@example.com>\r\n"
                      "To: \"Alice\" <alice@example.com>,\"Carol\" <carol@example.com>\r\n"
                      "Subject: UPS alarm \r\n\r\nBattery low\r\n");
    ExpectNoSecretTraced();
}

// STARTTLS needs a second EHLO because the first exchange no longer counts once the channel is
// encrypted, and AUTH follows only then. With TLS from the start a single EHLO is enough, so its
// command list equals the plain one.
INSTANTIATE_TEST_SUITE_P(
    Modes, SmtpLoginTest,
    ::testing::Values(
        LoginCase{"plain", 0,
                  "EHLO kestrel-host\nAUTH LOGIN\nMAIL warden@example.com\n"
                  "RCPT alice@example.com\nRCPT carol@example.com\nDATA\nRSET\nQUIT\n"},
        LoginCase{"starttls", 1,
                  "EHLO kestrel-host\nSTARTTLS\nEHLO kestrel-host\nAUTH LOGIN\n"
                  "MAIL warden@example.com\nRCPT alice@example.com\nRCPT carol@example.com\n"
                  "DATA\nRSET\nQUIT\n"},
        LoginCase{"tls", 2,
                  "EHLO kestrel-host\nAUTH LOGIN\nMAIL warden@example.com\n"
                  "RCPT alice@example.com\nRCPT carol@example.com\nDATA\nRSET\nQUIT\n"}),
    [](const auto& info) { return std::string(info.param.Mode); });

TEST_F(SmtpClientTest, RefusedPasswordFailsTheLoginWithoutTracingIt) {
    // The server knows the password "other", so the client's correctly opened one is turned down
    // with code 535.
    SmtpServer server(Record(), {"starttls", Certificates.Cert("good").string(),
                                 Certificates.Key("good").string(), "warden", "other"});
    UseServer(server.Port(), 1, 1);
    ASSERT_EQ(SmtpConnect(), SMTP_OK) << TracedText();
    EXPECT_EQ(SmtpLogin(), SMTP_PASSWORD_REFUSED);
    SmtpClose();
    ExpectNoSecretTraced();
    EXPECT_NE(TracedText().find("SMTP ERROR SSL! [535"), std::string::npos) << TracedText();
}

TEST_F(SmtpClientTest, PasswordThatCannotBeOpenedIsNeverSent) {
    SmtpServer server(Record(), {"plain", "warden", "s3cret-Pass"});
    UseServer(server.Port(), 0, 1);
    std::string stored = config->EmailConfig.Password;
    // Choosing the new character by the old one guarantees a change: a final 0 becomes 1, and
    // anything else becomes 0.
    stored[stored.size() - 1] = stored.back() == '0' ? '1' : '0'; // the tag no longer matches
    Set(config->EmailConfig.Password, stored);
    ASSERT_EQ(SmtpConnect(), SMTP_OK);
    EXPECT_EQ(SmtpLogin(), SMTP_PASSWORD_NOT_SENT);
    SmtpClose();
    // No AUTH appears in the record: the client opens the stored password before it starts the
    // login, and gives up when that fails.
    EXPECT_EQ(Commands(), "EHLO kestrel-host\nQUIT\n");
    EXPECT_NE(TracedText().find("stored password cannot be opened"), std::string::npos);
}

TEST_F(SmtpClientTest, StartTlsIsUsedEvenWithoutLogin) {
    SmtpServer server(Record(), {"starttls", Certificates.Cert("good").string(),
                                 Certificates.Key("good").string()});
    // Without a login the client would greet with HELO; here it needs EHLO, as STARTTLS is an
    // extension.
    UseServer(server.Port(), 1, 0);
    SendThroughThread("Mains restored");
    EXPECT_EQ(Commands(), "EHLO kestrel-host\nSTARTTLS\nEHLO kestrel-host\n"
                          "MAIL warden@example.com\nRCPT alice@example.com\n"
                          "RCPT carol@example.com\nDATA\nRSET\nQUIT\n");
}

struct CertificateCase {
    const char* Name;
    const char* Server;
    const char* Cert;
    BYTE Crypto;
    int Expected;
    friend void PrintTo(const CertificateCase& c, std::ostream* out) { *out << c.Name; }
};

class SmtpCertificateTest : public SmtpClientTest,
                            public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(SmtpCertificateTest, ServerCertificateMustChainAndNameTheServer) {
    const CertificateCase& c = GetParam();
    SmtpServer server(Record(),
                      {c.Crypto == 2 ? "tls" : "starttls", Certificates.Cert(c.Cert).string(),
                       Certificates.Key(c.Cert).string()});
    // Login is switched on although the server was given no user. SmtpConnect ends before the
    // login, so this does not matter.
    UseServer(server.Port(), c.Crypto, 1);
    Set(config->EmailConfig.Server, c.Server);
    EXPECT_EQ(SmtpConnect(), c.Expected) << TracedText();
    SmtpClose();
    bool refused =
        TracedText().find("SMTP ERROR [9] SSL problem on initialization") != std::string::npos;
    // Comparing both ways also requires that the SSL message is absent when the connection
    // succeeds.
    EXPECT_EQ(refused, c.Expected != SMTP_OK);
}

// The good certificate has to be valid for the name and for the numeric address. A wrong name
// fails in both modes, but with its own code, depending on whether the handshake opens the
// connection or follows STARTTLS.
INSTANTIATE_TEST_SUITE_P(
    Certificates, SmtpCertificateTest,
    ::testing::Values(
        CertificateCase{"NameMatches", "localhost", "good", 2, SMTP_OK},
        CertificateCase{"AddressMatches", "127.0.0.1", "good", 2, SMTP_OK},
        CertificateCase{"WrongNameTls", "localhost", "wrong-name", 2, SMTP_TLS_HANDSHAKE},
        CertificateCase{"WrongNameStartTls", "localhost", "wrong-name", 1, SMTP_STARTTLS_HANDSHAKE},
        CertificateCase{"WrongAddress", "127.0.0.1", "wrong-name", 2, SMTP_TLS_HANDSHAKE},
        CertificateCase{"UntrustedCa", "localhost", "untrusted", 2, SMTP_TLS_HANDSHAKE}),
    [](const auto& info) { return std::string(info.param.Name); });

struct ReplyCase {
    const char* Name;
    const char* Greeting;
    std::vector<std::string> Replies;
    int Expected;
    // One second keeps the cases that end in a timeout short.
    BYTE Timeout = 1;
    int ReplyDelayMs = 0;
    friend void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.Name; }
};

class SmtpReplyTest : public SmtpClientTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SmtpReplyTest, OnlyTheExpectedCodeIsAccepted) {
    // SmtpConnect covers the greeting and the HELO, so a case needs at most one scripted reply.
    const ReplyCase& c = GetParam();
    ScriptedPeer peer(true, c.Greeting, c.Replies, c.ReplyDelayMs);
    UseServer(peer.Port(), 0, 0);
    config->EmailConfig.Timeout = c.Timeout;
    EXPECT_EQ(SmtpConnect(), c.Expected) << TracedText();
    SmtpClose();
}

// Only the code at the start of a line counts: "550 no 250 for you" is a refusal although it
// contains 250. A hyphen after the code means that more lines follow, so "220-first" is completed
// by "220 second", while a lone "250-first" waits until the timeout.
INSTANTIATE_TEST_SUITE_P(
    Replies, SmtpReplyTest,
    ::testing::Values(
        ReplyCase{"MultiLineGreeting", "220-first\r\n220 second\r\n", {"250 ok\r\n"}, SMTP_OK},
        ReplyCase{
            "CodeElsewhereInText", "220 ready\r\n", {"550 no 250 for you\r\n"}, SMTP_HELO_REFUSED},
        ReplyCase{"WrongGreeting", "554 250 go away\r\n", {}, SMTP_NO_GREETING},
        ReplyCase{"SilentGreeting", "", {}, SMTP_NO_GREETING},
        ReplyCase{"UnfinishedMultiLine", "220 ready\r\n", {"250-first\r\n"}, SMTP_HELO_REFUSED},
        // A Timeout of 0 still waits for an answer that takes a moment.
        ReplyCase{"TimeoutZero", "220 ready\r\n", {"250 ok\r\n"}, SMTP_OK, 0, 200}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SmtpClientTest, DeadServerAndClosedPortGiveTheirCodes) {
    Set(config->EmailConfig.Server, "127.0.0.1");
    config->EmailConfig.Timeout = 1;
    WORD closedPort;
    {
        ScriptedPeer dead(false);
        // The port is remembered so that it can be tried again after the peer has closed it at the
        // end of this block. Nothing listens there then, and the connection is refused instead of
        // left unanswered.
        closedPort = dead.Port();
        UseServer(dead.Port(), 0, 0);
        EXPECT_EQ(SmtpConnect(), SMTP_NO_GREETING);
        EXPECT_NE(TracedText().find("\n\rSMTP ERROR: TIMEOUT ! "), std::string::npos);
        SmtpClose();
    }
    UseServer(closedPort, 0, 0);
    EXPECT_EQ(SmtpConnect(), SMTP_NO_CONNECTION);
    EXPECT_NE(TracedText().find("SMTP ERROR [12] Cannot connect to SMTP server [127.0.0.1] !"),
              std::string::npos)
        << TracedText();
}

TEST_F(SmtpClientTest, DeadServerNeitherStallsTheQueueNorTheStop) {
    ScriptedPeer dead(false); // accepts connections in its backlog, never answers
    UseServer(dead.Port(), 0, 0);
    // Far longer than the test should take, so a stop that waited for the server would show up as
    // a TIMEOUT in the trace.
    config->EmailConfig.Timeout = 60;
    MAPI_InitApplication();
    ASSERT_EQ(MAPI_QueueMail("first", 10), 0);
    // Waits until the thread is busy with the first mail, so the slots counted next do not depend
    // on timing.
    ASSERT_TRUE(Eventually(
        [] { return TracedText().find("SMTP - wait for invite message") != std::string::npos; }));
    // The mail being sent still occupies its slot. One less than MAIL_QUEUE_SLOTS therefore fits
    // beside it, and the next text finds the queue full.
    for (int i = 1; i < MAIL_QUEUE_SLOTS; ++i) EXPECT_EQ(MAPI_QueueMail("Alarm", 10), 0);
    EXPECT_EQ(TracedText().find("queue buffer is full"), std::string::npos);
    // A full queue also returns 0; the trace is the only sign that the text was not taken.
    EXPECT_EQ(MAPI_QueueMail("one too many", 10), 0);
    EXPECT_NE(TracedText().find("\n\rSMTP ERROR : SMTP queue buffer is full !"), std::string::npos);
    // The mail thread is still waiting for the greeting: the caller never waited for it.
    MapiClose();
    EXPECT_EQ(TracedText().find("TIMEOUT"), std::string::npos) << TracedText();
    EXPECT_FALSE(MailSystemStarted());
}

TEST_F(SmtpClientTest, QueueAnswersByState) {
    EXPECT_EQ(MAPI_QueueMail("x", 10), 1); // not started
    ScriptedPeer dead(false);
    UseServer(dead.Port(), 0, 0);
    MAPI_InitApplication();
    EXPECT_TRUE(MailSystemStarted());
    // A second argument of 101 is turned down with 2, while the 10 used elsewhere is accepted.
    EXPECT_EQ(MAPI_QueueMail("x", 101), 2);
    // The mail thread closes its session whenever the queue runs empty; a text queued right
    // after that is still taken, since the thread is running.
    SmtpClose();
    EXPECT_EQ(MAPI_QueueMail("x", 10), 0);
    MapiClose();
    EXPECT_EQ(MAPI_QueueMail("x", 10), 1); // stopped

    // With mail switched off the start has no effect, so queueing answers as it does before any
    // start, and a direct connect gets a code of its own.
    config->EmailConfig.Allowed = 0;
    MAPI_InitApplication();
    EXPECT_FALSE(MailSystemStarted());
    EXPECT_EQ(MAPI_QueueMail("x", 10), 1);
    EXPECT_EQ(SmtpConnect(), SMTP_NOT_ALLOWED);
    EXPECT_NE(TracedText().find("SMTP ERROR: SMTP must to be enabled"), std::string::npos);
}

TEST_F(SmtpClientTest, LineBreaksInSettingsNeverReachTheHeaders) {
    SmtpServer server(Record(), {"plain"});
    UseServer(server.Port(), 0, 0);
    Set(config->EmailConfig.Subject, "Alarm\r\nBcc: evil@example.com");
    Set(config->EmailConfig.Name, "Warden\nX-Injected: 1");
    Set(config->Email[0].EmailAddress, "alice@example.com\r\n");
    SendThroughThread("text");

    // The line break at the end of Alice's address is gone, so her envelope entry looks the same
    // as with a clean setting.
    EXPECT_EQ(ReadFile(Record() / "mail-0.envelope"),
              "FROM warden@example.com\nTO alice@example.com\nTO carol@example.com\nLOGIN \n");
    std::string mail = ReadFile(Record() / "mail-0");
    for (const auto& line : Lines(mail)) {
        // rfind with position 0 matches only at the start of a line. The words may still appear
        // inside another header, as the subject below shows: dropping CR and LF joins "Alarm"
        // directly to "Bcc:".
        EXPECT_NE(line.rfind("Bcc:", 0), 0u) << mail;
        EXPECT_NE(line.rfind("X-Injected:", 0), 0u) << mail;
    }
    EXPECT_NE(mail.find("Subject: AlarmBcc: evil@example.com \r\n"), std::string::npos) << mail;
}

TEST_F(SmtpClientTest, LongTextIsCutToOneSlot) {
    SmtpServer server(Record(), {"plain"});
    UseServer(server.Port(), 0, 0);
    // The two bytes of the last character would straddle the 199th byte.
    SendThroughThread(std::string(198, 'a') + "\xC3\xA9" + std::string(40, 'c'));
    std::string mail = ReadFile(Record() / "mail-0");
    // The first empty line ends the headers; adding 4 steps over its two line breaks to the body.
    EXPECT_EQ(mail.substr(mail.find("\r\n\r\n") + 4), std::string(198, 'a') + "\r\n");
}

TEST_F(SmtpClientTest, MalformedReplyLineDropsTheSessionSoTheNextMailIsNotMisread) {
    MalformedOncePeer peer;
    UseServer(peer.Port(), 0, 0);
    Set(config->EmailConfig.Server, "127.0.0.1");
    // Both texts wait in the queue before the mail thread takes the first.
    QueueMailText("first");
    QueueMailText("second");
    MAPI_InitApplication();
    ASSERT_TRUE(Eventually([&] { return peer.Accepted().find("second") != std::string::npos; }))
        << TracedText();
    // The first mail is given up along with its session and not sent again; the second arrives
    // over a new connection.
    EXPECT_EQ(peer.Accepted().find("first"), std::string::npos);
    // The trace shows the reply up to the bad line, joined by LF without the CR. The "250 ok"
    // behind it is not part of the message.
    EXPECT_NE(TracedText().find("SMTP ERROR ! [250-first\nno reply line]"), std::string::npos)
        << TracedText();
}
