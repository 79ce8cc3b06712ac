#include "common/messages/smtp_client.h"

#include "common/config/email_password.h"
#include "common/debug_print.h"
#include "platform/local_host.h"
#include "platform/tcp_socket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

SMTP_BINDING SmtpBinding;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr int kSliceMs = 250;
constexpr auto kHandshakeWait = std::chrono::seconds(180);
constexpr auto kWriteWait = std::chrono::seconds(300);
constexpr std::size_t kReplyLimit = 10239;
constexpr auto kThreadPass = Milliseconds(100);
constexpr int kConnectPauseMs = 2000;
constexpr int kRetryPauseMs = 10000;

// ---- traces ----

// Texts that must never reach a trace while they are in use (the login's lines). Callers of
// the queue trace from their own thread, hence the lock.
std::mutex SecretLock;
std::vector<std::string> Secrets;

std::string Masked(std::string text) {
    std::lock_guard guard(SecretLock);
    for (const auto& secret : Secrets) {
        if (secret.empty()) continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

void Trace(const std::string& text) {
    std::string shown = Masked(text);
    if (SmtpBinding.Trace)
        SmtpBinding.Trace(shown.c_str());
    else
        DebugPrint(shown.c_str());
}

__attribute__((format(printf, 1, 2))) void TraceF(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Trace(buffer);
}

void Progress(const char* text) {
    if (Debug.Level > 4) Trace(text);
}

// The dialogue itself, line by line, at the highest trace levels.
void TraceDialogue(const char* direction, const std::string& line) {
    if (Debug.Level <= 5) return;
    std::string shown = line;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    Trace("\n\rSMTP " + std::string(direction) + " " + shown);
}

// ---- settings ----

const INI_EMAILCONFIG& Settings() {
    return SmtpBinding.Config->EmailConfig;
}

template <std::size_t N> std::string Field(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// A configured text as it may appear in a command or header: without line breaks, so it can
// add no line of its own.
template <std::size_t N> std::string OneLine(const char (&field)[N]) {
    std::string text = Field(field);
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    return text;
}

void ReportTestStatus(int code) {
    if (SmtpBinding.MailTestStatus) SmtpBinding.MailTestStatus->store(static_cast<BYTE>(code));
}

bool Complete(const INI_EMAIL& recipient) {
    return recipient.Name[0] != 0 && recipient.EmailAddress[0] != 0;
}

std::string Base64(const std::string& text) {
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(length));
}

// ---- stop and pauses ----

std::mutex QueueLock;
std::condition_variable QueueSignal; // a text was queued, or the thread is to stop
std::deque<std::string> Queue;
std::atomic<bool> StopRequested{false};
std::atomic<bool> Started{false};

bool Stopping() {
    return StopRequested.load();
}

void Pause(int ms) {
    std::unique_lock lock(QueueLock);
    QueueSignal.wait_for(lock, Milliseconds(ms), [] { return Stopping(); });
}

// ---- the session ----

struct SMTP_SESSION {
    int Fd = -1;
    SSL_CTX* Context = nullptr;
    SSL* Tls = nullptr;
    bool TlsUp = false; // the handshake succeeded and no fatal error followed
    bool Connected = false;
    Clock::time_point LastRequest;
    std::string Pending; // received bytes not yet taken as reply lines
};
SMTP_SESSION Session;

enum class Io { Done, WantRead, WantWrite, Failed };

Io TlsState(int rc) {
    switch (SSL_get_error(Session.Tls, rc)) {
    case SSL_ERROR_WANT_READ:
        return Io::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Io::WantWrite;
    default:
        Session.TlsUp = false;
        return Io::Failed;
    }
}

Io ReadSome(char* buffer, std::size_t size, std::size_t& got) {
    if (Session.Tls) {
        int rc = SSL_read_ex(Session.Tls, buffer, size, &got);
        return rc == 1 ? Io::Done : TlsState(rc);
    }
    long n = TcpReceive(Session.Fd, buffer, size);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0 ? Io::Done : n == 0 ? Io::WantRead : Io::Failed;
}

Io WriteSome(const char* data, std::size_t size, std::size_t& put) {
    if (Session.Tls) {
        int rc = SSL_write_ex(Session.Tls, data, size, &put);
        return rc == 1 ? Io::Done : TlsState(rc);
    }
    long n = TcpSend(Session.Fd, data, size);
    put = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n > 0 ? Io::Done : n == 0 ? Io::WantWrite : Io::Failed;
}

// Waits for what the transfer asked for: 1 ready, 0 deadline passed or stop asked, -1 error.
int WaitSocket(Io want, Clock::time_point deadline) {
    for (;;) {
        if (Stopping()) return 0;
        auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
        if (left < 0) return 0;
        int ready = TcpWait(Session.Fd, want == Io::WantWrite, std::min<long>(kSliceMs, left));
        if (ready != 0) return ready;
    }
}

bool SendText(const std::string& text) {
    if (Session.Fd < 0) return false;
    auto deadline = Clock::now() + kWriteWait;
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t put = 0;
        Io io = WriteSome(text.data() + done, text.size() - done, put);
        if (io == Io::Done)
            done += put;
        else if (io == Io::Failed || WaitSocket(io, deadline) <= 0)
            return false;
    }
    Session.LastRequest = Clock::now();
    return true;
}

bool SendRequest(const std::string& line) {
    TraceDialogue(">", line);
    return SendText(line);
}

// One line of a reply, without its line break: 1 taken, 0 time-out, -1 closed, error or an
// over-long reply.
int ReadLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
        auto end = Session.Pending.find('\n');
        if (end != std::string::npos) {
            line = Session.Pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Session.Pending.erase(0, end + 1);
            return 1;
        }
        if (Session.Pending.size() > kReplyLimit) return -1;
        char buffer[1024];
        std::size_t got = 0;
        Io io = ReadSome(buffer, sizeof buffer, got);
        if (io == Io::Done)
            Session.Pending.append(buffer, got);
        else if (io == Io::Failed)
            return -1;
        else if (int ready = WaitSocket(io, deadline); ready <= 0)
            return ready;
    }
}

// "ddd text", "ddd-text" (more lines follow) or "ddd".
bool IsReplyLine(const std::string& line) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3, digit)) return false;
    return line.size() == 3 || line[3] == ' ' || line[3] == '-';
}

enum class Reply { Accepted, Refused, TimedOut, Failed };

void TraceRefusal(const std::string& reply) {
    Trace((Session.Tls ? "\n\rSMTP ERROR SSL! [" : "\n\rSMTP ERROR ! [") + reply + "]");
}

// Reads one whole reply (every line of a multi-line one) and accepts it only when its code is
// the expected one (or the alternative).
Reply WaitReply(int expected, int alternative = 0) {
    // A Timeout of 0 (the key missing from the file) still gives a reply its second, as the
    // connect does; a deadline at the request itself would time out every reply.
    auto deadline =
        Session.LastRequest + std::chrono::seconds(std::max<int>(Settings().Timeout, 1));
    std::string reply;
    for (;;) {
        std::string line;
        int got = ReadLine(line, deadline);
        if (got == 0 && Stopping()) return Reply::Failed; // the thread is ending
        if (got == 0) {
            Trace("\n\rSMTP ERROR: TIMEOUT ! ");
            return Reply::TimedOut;
        }
        if (got < 0 || reply.size() + line.size() > kReplyLimit) {
            TraceRefusal(reply + line);
            return Reply::Failed;
        }
        TraceDialogue("<", line);
        reply += reply.empty() ? line : "\n" + line;
        // A line that is no reply line leaves unknown where the reply ends: what follows it
        // would be taken as the answer to the next command.
        if (!IsReplyLine(line)) {
            TraceRefusal(reply);
            return Reply::Failed;
        }
        if (line.size() > 3 && line[3] == '-') continue;
        int code = std::stoi(line.substr(0, 3));
        if (code == expected || (alternative != 0 && code == alternative)) return Reply::Accepted;
        TraceRefusal(reply);
        return Reply::Refused;
    }
}

bool Accepted(int expected) {
    return WaitReply(expected) == Reply::Accepted;
}

// ---- TLS over the session's socket ----

intptr_t SocketOf(BIO* bio) {
    return reinterpret_cast<intptr_t>(BIO_get_data(bio));
}

int BioWrite(BIO* bio, const char* data, std::size_t size, std::size_t* written) {
    BIO_clear_retry_flags(bio);
    long n = TcpSend(static_cast<int>(SocketOf(bio)), data, size);
    if (n > 0) *written = static_cast<std::size_t>(n);
    if (n == 0) BIO_set_retry_write(bio);
    return n > 0 ? 1 : 0;
}

int BioRead(BIO* bio, char* data, std::size_t size, std::size_t* got) {
    BIO_clear_retry_flags(bio);
    long n = TcpReceive(static_cast<int>(SocketOf(bio)), data, size);
    if (n > 0) *got = static_cast<std::size_t>(n);
    if (n == 0) BIO_set_retry_read(bio);
    return n > 0 ? 1 : 0;
}

long BioControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// TLS records go through the socket layer, which never raises SIGPIPE on a closed peer.
BIO* SocketBio(int fd) {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "smtp socket");
        if (m) {
            BIO_meth_set_write_ex(m, BioWrite);
            BIO_meth_set_read_ex(m, BioRead);
            BIO_meth_set_ctrl(m, BioControl);
        }
        return m;
    }();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) return nullptr;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    BIO_set_init(bio, 1);
    return bio;
}

// The server's certificate must chain to the system's trusted certificates (SSL_CERT_FILE and
// SSL_CERT_DIR are honoured) and speak TLS 1.2 or later.
bool CreateTlsContext() {
    if (Session.Context) return true;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return false;
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_default_verify_paths(context) != 1) {
        SSL_CTX_free(context);
        return false;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    Session.Context = context;
    return true;
}

// The certificate must name the configured server: its host name, or its address.
bool ExpectPeerName(SSL* tls, const std::string& server) {
    if (IsIpAddress(server))
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), server.c_str()) == 1;
    SSL_set_hostflags(tls, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set_tlsext_host_name(tls, server.c_str()) == 1 &&
           SSL_set1_host(tls, server.c_str()) == 1;
}

int TlsSetupFailed() {
    Trace("\n\rSMTP ERROR [6] Cannot open SSL initialization ");
    return 6;
}

int TlsRefused(SSL* tls) {
    Trace("\n\rSMTP ERROR [9] SSL problem on initialization ");
    long verified = SSL_get_verify_result(tls);
    if (verified != X509_V_OK) Trace(X509_verify_cert_error_string(verified));
    return 9;
}

// 0, or 6 (no session object), 7 (wait failed), 8 (time-out), 9 (handshake or check failed).
int TlsHandshake(const std::string& server) {
    SSL* tls = Session.Context ? SSL_new(Session.Context) : nullptr;
    if (!tls) return TlsSetupFailed();
    BIO* bio = SocketBio(Session.Fd);
    if (!bio) {
        SSL_free(tls);
        return TlsSetupFailed();
    }
    SSL_set_bio(tls, bio, bio);
    Session.Tls = tls;
    SSL_set_mode(tls, SSL_MODE_AUTO_RETRY);
    if (!ExpectPeerName(tls, server)) return TlsSetupFailed();
    auto deadline = Clock::now() + kHandshakeWait;
    int rc;
    while ((rc = SSL_connect(tls)) != 1) {
        Io io = TlsState(rc);
        if (io == Io::Failed) return TlsRefused(tls);
        int ready = WaitSocket(io, deadline);
        if (ready < 0) {
            Trace("\n\rSMTP ERROR [7] Error on WSA_SELECT on SSL initialization ");
            return 7;
        }
        if (ready == 0) {
            Trace("\n\rSMTP ERROR [8] Server not responding: timeout on SSL initialization ");
            return 8;
        }
    }
    Session.TlsUp = true;
    Session.Pending.clear();
    return 0;
}

void DropSession() {
    if (Session.Tls) {
        if (Session.TlsUp && SSL_shutdown(Session.Tls) == 0) SSL_shutdown(Session.Tls);
        SSL_free(Session.Tls);
    }
    if (Session.Context) SSL_CTX_free(Session.Context);
    TcpClose(Session.Fd);
    Session = SMTP_SESSION{};
}

// ---- connect steps ----

int ConnectFailed(int code, const std::string& server, int sysError) {
    TraceF("\n\rSMTP ERROR [%d] Cannot connect to SMTP server [%s] ! Error: %lX ", code,
           server.c_str(), static_cast<unsigned long>(sysError));
    return code;
}

int OpenSocket(const std::string& server) {
    int timeoutMs = std::max<int>(Settings().Timeout, 1) * 1000;
    TcpConnectResult result = TcpConnect(server, Settings().Port, timeoutMs, Stopping);
    switch (result.Error) {
    case TcpConnectError::None:
        Session.Fd = result.Fd;
        return SMTP_OK;
    case TcpConnectError::Resolve:
        return ConnectFailed(SMTP_NOT_RESOLVED, server, result.SysError);
    case TcpConnectError::Socket:
        return ConnectFailed(SMTP_NO_SOCKET, server, result.SysError);
    default:
        return ConnectFailed(SMTP_NO_CONNECTION, server, result.SysError);
    }
}

// One greeting command and its "250": 0, or notSent / refused.
int Greeting(const std::string& command, const char* waiting, const char* received, int notSent,
             int refused) {
    if (!SendRequest(command)) return notSent;
    Progress(waiting);
    if (!Accepted(250)) return refused;
    Progress(received);
    return SMTP_OK;
}

int StartTls(const std::string& ehlo, const std::string& server) {
    if (!SendRequest("STARTTLS\r\n")) return SMTP_STARTTLS_NOT_SENT;
    Progress("\n\rSMTP - wait for STARTTLS response ");
    if (!Accepted(220)) return SMTP_STARTTLS_REFUSED;
    Progress("\n\rSMTP - STARTTLS response received ");
    if (TlsHandshake(server) != 0) return SMTP_STARTTLS_HANDSHAKE;
    return Greeting(ehlo, "\n\rSMTP - wait for EHLO STARTTLS response ",
                    "\n\rSMTP - EHLO STARTTLS response received ", SMTP_EHLO2_NOT_SENT,
                    SMTP_EHLO2_REFUSED);
}

// EHLO when logging in or asked for STARTTLS (a plain HELO would silently give up the
// encryption asked for), HELO otherwise.
int Greet(const std::string& server) {
    const auto& settings = Settings();
    std::string name = OneLine(settings.Domain);
    if (name.empty()) name = LocalHostName();
    if (name.empty()) name = "localhost";
    Progress("\n\rSMTP - send HELO command ");
    bool startTls = settings.Crypto == 1;
    if (!settings.AuthAllowed && !startTls)
        return Greeting("HELO " + name + "\r\n", "\n\rSMTP - wait for HELO response ",
                        "\n\rSMTP - HELO response received ", SMTP_HELO_NOT_SENT,
                        SMTP_HELO_REFUSED);
    std::string ehlo = "EHLO " + name + "\r\n";
    int rc = Greeting(ehlo, "\n\rSMTP - wait for EHLO response ",
                      "\n\rSMTP - EHLO response received ", SMTP_EHLO_NOT_SENT, SMTP_EHLO_REFUSED);
    return rc != SMTP_OK || !startTls ? rc : StartTls(ehlo, server);
}

// ---- the mail steps ----

// Line breaks become CRLF and a line that starts with "." gets a second one, so no text can
// end the mail early or smuggle in a command.
std::string MailBody(const std::string& text) {
    std::string body;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            body += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.') body += '.';
        body += c;
        lineStart = false;
    }
    return body;
}

std::string Mailbox(const INI_EMAIL& recipient) {
    std::string mailbox = "\"";
    mailbox.append(OneLine(recipient.Name)).append("\" <");
    return mailbox.append(OneLine(recipient.EmailAddress)).append(">");
}

std::string MailHeaders() {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[64];
    std::snprintf(date, sizeof date, "Date: %02d %s %02d %02d:%02d:%02d UT\r\n", utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year % 100, utc.tm_hour, utc.tm_min, utc.tm_sec);
    const auto& settings = Settings();
    std::string headers = date;
    headers.append("From: \"").append(OneLine(settings.Name)).append("\" <");
    headers.append(OneLine(settings.Address)).append(">\r\n");
    std::string to;
    for (const auto& recipient : SmtpBinding.Config->Email)
        if (Complete(recipient)) to.append(to.empty() ? "" : ",").append(Mailbox(recipient));
    headers.append("To: ").append(to).append("\r\n");
    headers.append("Subject: ").append(OneLine(settings.Subject)).append(" \r\n");
    return headers;
}

struct MAIL_RUN {
    bool Broken = false; // the session's state is unknown: close it rather than go on
};

void TraceStep(int step) {
    static const char kHex[] = "0123456789ABCDEF";
    if (step > 1) Trace(std::string(1, kHex[step & 15]));
}

bool Request(int step, const std::string& text, MAIL_RUN& run) {
    TraceStep(step);
    if (SendRequest(text)) return true;
    run.Broken = true;
    return false;
}

bool Await(int step, int expected, int alternative, MAIL_RUN& run) {
    TraceStep(step);
    Reply reply = WaitReply(expected, alternative);
    if (reply == Reply::TimedOut || reply == Reply::Failed) run.Broken = true;
    return reply == Reply::Accepted;
}

// Steps 1-11: envelope, headers and body. True when the server accepted the mail.
bool SendMailSteps(const std::string& text, MAIL_RUN& run) {
    const auto& settings = Settings();
    if (!Request(1, "MAIL FROM:<" + OneLine(settings.Address) + ">\r\n", run) ||
        !Await(2, 250, 0, run))
        return false;
    for (const auto& recipient : SmtpBinding.Config->Email) {
        if (!Complete(recipient)) continue;
        if (!Request(3, "RCPT TO:<" + OneLine(recipient.EmailAddress) + ">\r\n", run) ||
            !Await(4, 250, 251, run))
            return false;
        TraceStep(5);
    }
    if (!Request(6, "DATA\r\n", run) || !Await(7, 354, 0, run) || !Request(8, MailHeaders(), run) ||
        !Request(9, "\r\n" + MailBody(text), run) || !Request(10, "\r\n.\r\n", run) ||
        !Await(11, 250, 0, run))
        return false;
    Progress("\n\rSMTP - email accepted by SMTP server ");
    ReportTestStatus(MAIL_TEST_ACCEPTED);
    return true;
}

// Step 12: the dialogue is reset for the next mail; a session in an unknown state is dropped
// so the next mail starts on a fresh one.
void FinishMail(MAIL_RUN& run) {
    Trace(" End");
    if (!run.Broken && (!SendRequest("RSET\r\n") || WaitReply(250) != Reply::Accepted))
        run.Broken = true;
    if (run.Broken) DropSession();
}

void SendMail(const std::string& text, bool loginFailed) {
    Trace("\n\rSend email message by SMTP ");
    Trace("  Steps: 1");
    MAIL_RUN run;
    run.Broken = loginFailed;
    if (!loginFailed) SendMailSteps(text, run);
    FinishMail(run);
}

// ---- the queue and the mail thread ----

std::optional<std::string> NextMail() {
    std::unique_lock lock(QueueLock);
    QueueSignal.wait_for(lock, kThreadPass, [] { return Stopping() || !Queue.empty(); });
    if (Stopping() || Queue.empty()) return std::nullopt;
    return Queue.front();
}

void DropFirstMail() {
    std::lock_guard lock(QueueLock);
    if (!Queue.empty()) Queue.pop_front();
}

// Connects (and logs in); false after a failed connect, which is retried later.
bool OpenSession(bool& loginFailed) {
    Trace("\n\rSMTP socket not connected ! Reconnect !");
    DropSession();
    if (int rc = SmtpConnect(); rc != SMTP_OK) {
        ReportTestStatus(rc == SMTP_NOT_ALLOWED ? MAIL_TEST_NOT_ALLOWED : rc);
        Pause(kRetryPauseMs);
        SmtpClose();
        return false;
    }
    const int login = Settings().AuthAllowed ? SmtpLogin() : 0;
    if (login != 0) ReportTestStatus(login);
    loginFailed = login != 0;
    return true;
}

void MailThreadMain() {
    while (!Stopping()) {
        std::optional<std::string> text = NextMail();
        if (Stopping()) break;
        if (!text) {
            if (Session.Fd >= 0) SmtpClose();
            continue;
        }
        bool loginFailed = false;
        if (!Session.Connected && !OpenSession(loginFailed)) continue;
        if (Stopping()) break;
        SendMail(*text, loginFailed);
        DropFirstMail();
    }
}

// Owns the mail thread; stops it at the latest when the program ends.
struct MAIL_THREAD {
    std::mutex Lock;
    std::thread Thread;
    ~MAIL_THREAD() { Stop(); }
    void Stop() {
        std::lock_guard guard(Lock);
        if (!Thread.joinable()) return;
        {
            std::lock_guard queueGuard(QueueLock);
            StopRequested = true;
        }
        QueueSignal.notify_all();
        Thread.join();
    }
};
MAIL_THREAD MailThread;

// The login's lines are masked in every trace while the login runs.
struct SECRET_GUARD {
    explicit SECRET_GUARD(std::vector<std::string> secrets) {
        std::lock_guard guard(SecretLock);
        Secrets = std::move(secrets);
    }
    ~SECRET_GUARD() {
        std::lock_guard guard(SecretLock);
        for (auto& secret : Secrets) OPENSSL_cleanse(secret.data(), secret.size());
        Secrets.clear();
    }
    // The Base64 login (0) and password (1) lines to send.
    std::string Line(std::size_t index) {
        std::lock_guard guard(SecretLock);
        return Secrets[index] + "\r\n";
    }
};

} // namespace

void MAPI_InitApplication() {
    if (!Settings().Allowed) {
        Trace("\r\nSMTP ERROR: SMTP must to be enabled for WIN NT,2000,XP and higher ! \r\n");
        return;
    }
    std::lock_guard guard(MailThread.Lock);
    if (!MailThread.Thread.joinable()) {
        StopRequested = false;
        try {
            MailThread.Thread = std::thread(MailThreadMain);
        } catch (const std::system_error&) {
            Trace("\r\nSMTP ERROR: Cannot create SMTP thread ! \r\n");
            return;
        }
    }
    Started = true;
}

bool MailSystemStarted() {
    return Started.load();
}

bool MailThreadRunning() {
    std::lock_guard guard(MailThread.Lock);
    return MailThread.Thread.joinable();
}

int MAPI_QueueMail(const char* text, int n) {
    // The started mark drops with every session close, also between an action's start call
    // and its queue call; the running thread is what takes the text.
    if (!MailThreadRunning() || !Settings().Allowed) return 1;
    if (n > 100) return 2;
    QueueMailText(text);
    return 0;
}

void QueueMailText(const char* text) {
    std::string mail = text ? text : "";
    std::size_t cut = std::min<std::size_t>(mail.size(), MAIL_TEXT_SIZE - 1);
    // Never end inside a UTF-8 sequence.
    if (cut < mail.size())
        while (cut > 0 && (static_cast<unsigned char>(mail[cut]) & 0xC0) == 0x80) --cut;
    mail.resize(cut);
    bool full;
    {
        std::lock_guard lock(QueueLock);
        full = Queue.size() >= MAIL_QUEUE_SLOTS;
        if (!full) Queue.push_back(std::move(mail));
    }
    if (full)
        Trace("\n\rSMTP ERROR : SMTP queue buffer is full !");
    else
        QueueSignal.notify_all();
}

void MapiClose() {
    MailThread.Stop();
    // Still stopping: QUIT goes out but its answer is not awaited, so a dead server cannot
    // hold up the agent's stop.
    StopRequested = true;
    if (Settings().Allowed) SmtpClose();
    Started = false;
    StopRequested = false;
    std::lock_guard lock(QueueLock); // what was not sent by now is dropped with the client
    Queue.clear();
}

int SmtpConnect() {
    const auto& settings = Settings();
    if (!settings.Allowed) return SMTP_NOT_ALLOWED;
    std::string server = OneLine(settings.Server);
    TraceF("\n\rConnect to SMTP server [%s] ... ", server.c_str());
    if (Session.Fd < 0) {
        if (int rc = OpenSocket(server); rc != SMTP_OK) return rc;
    }
    Progress("\n\rSMTP - connected to server ");
    Session.Connected = true;
    Pause(kConnectPauseMs);
    Session.LastRequest = Clock::now();
    if (settings.Crypto == 1 || settings.Crypto == 2) {
        if (!CreateTlsContext()) {
            TlsSetupFailed();
            return SMTP_TLS_SETUP;
        }
        if (settings.Crypto == 2 && TlsHandshake(server) != 0) return SMTP_TLS_HANDSHAKE;
        Session.LastRequest = Clock::now();
    }
    Progress("\n\rSMTP - wait for invite message ");
    if (!Accepted(220)) return SMTP_NO_GREETING;
    Progress("\n\rSMTP - invite message received ");
    return Greet(server);
}

int SmtpLogin() {
    const auto& settings = Settings();
    // The password is turned back into plain text only for this step.
    std::optional<std::string> password = UnprotectEmailPassword(Field(settings.Password));
    if (!password) {
        Trace("\n\rSMTP ERROR: the stored password cannot be opened on this computer ");
        return SMTP_PASSWORD_NOT_SENT;
    }
    SECRET_GUARD guard({Base64(Field(settings.Login)), Base64(*password), *password});
    OPENSSL_cleanse(password->data(), password->size());
    if (!SendRequest("AUTH LOGIN\r\n")) return SMTP_AUTH_NOT_SENT;
    Progress("\n\rSMTP - wait for AUTH LOGIN response ");
    if (!Accepted(334)) return SMTP_AUTH_REFUSED;
    Progress("\n\rSMTP - AUTH LOGIN response received ");
    if (!SendRequest(guard.Line(0))) return SMTP_LOGIN_NOT_SENT;
    Progress("\n\rSMTP - wait for login response ");
    if (!Accepted(334)) return SMTP_LOGIN_REFUSED;
    Progress("\n\rSMTP - login response received ");
    if (!SendRequest(guard.Line(1))) return SMTP_PASSWORD_NOT_SENT;
    Progress("\n\rSMTP - wait for password response ");
    if (!Accepted(235)) return SMTP_PASSWORD_REFUSED;
    Progress("\n\rSMTP - password response received ");
    return 0;
}

void SmtpClose() {
    if (Session.Connected) {
        TraceF("\n\rDisconnect from SMTP server [%s]  ", OneLine(Settings().Server).c_str());
        if (SendRequest("QUIT\r\n") && !Stopping()) WaitReply(221);
    }
    DropSession();
    Started = false;
}
