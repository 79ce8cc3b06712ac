// The SMTP client: a queue of mail texts and a mail thread that sends each one as a mail to
// the [Email_NN] recipients, in plain text, with STARTTLS or over TLS from the start.
// The agent and the editor's test mail both run it, each with its own settings and trace.
#pragma once

#include "common/config/ini_structure.h"

#include <atomic>

// What the client works with. The agent keeps the defaults; the editor points Config at its
// edited copy, Trace at its mail log and MailTestStatus at the outcome its test mail waits for
// before the first mail.
struct SMTP_BINDING {
    const INI_STRUCTURE* Config = &INI;
    int (*Trace)(const char* text) = nullptr; // null: DebugPrint
    // Null: no outcome is reported. Else the client writes MAIL_TEST_ACCEPTED, the failed
    // connect step (SMTP_ERROR, MAIL_TEST_NOT_ALLOWED in place of SMTP_NOT_ALLOWED) or the
    // failed login step (SMTP_LOGIN_ERROR); a failure while a mail is sent writes nothing.
    std::atomic<BYTE>* MailTestStatus = nullptr;
};
extern SMTP_BINDING SmtpBinding;

constexpr int MAIL_QUEUE_SLOTS = 20;
constexpr int MAIL_TEXT_SIZE = 200; // one text: at most 199 bytes

// SmtpConnect results.
enum SMTP_ERROR : int {
    SMTP_OK = 0,
    SMTP_NOT_ALLOWED = 1,
    SMTP_NO_SOCKET = 9,
    SMTP_NOT_RESOLVED = 10,
    SMTP_NO_CONNECTION = 12,
    SMTP_NO_GREETING = 13,
    SMTP_TLS_SETUP = 14,
    SMTP_TLS_HANDSHAKE = 15,
    SMTP_EHLO_NOT_SENT = 16,
    SMTP_EHLO_REFUSED = 17,
    SMTP_STARTTLS_NOT_SENT = 18,
    SMTP_STARTTLS_REFUSED = 19,
    SMTP_STARTTLS_HANDSHAKE = 20,
    SMTP_EHLO2_NOT_SENT = 21,
    SMTP_EHLO2_REFUSED = 22,
    SMTP_HELO_NOT_SENT = 23,
    SMTP_HELO_REFUSED = 24,
};

// Outcomes of MailTestStatus besides the connect and login codes.
constexpr BYTE MAIL_TEST_ACCEPTED = 1;
constexpr BYTE MAIL_TEST_NOT_ALLOWED = 25;

// SmtpLogin results (0 when logged in).
enum SMTP_LOGIN_ERROR : int {
    SMTP_AUTH_NOT_SENT = 2,
    SMTP_AUTH_REFUSED = 3,
    SMTP_LOGIN_NOT_SENT = 4,
    SMTP_LOGIN_REFUSED = 5,
    SMTP_PASSWORD_NOT_SENT = 6,
    SMTP_PASSWORD_REFUSED = 7,
};

// Starts the mail thread (once) and marks the mail system as started; does nothing but trace
// while [EmailConfig] Allowed is 0.
void MAPI_InitApplication();
// True while the mail system counts as started (cleared by every SmtpClose).
bool MailSystemStarted();
// Queues text as one mail: 0 queued, 1 mail system not started or not allowed, 2 n above 100.
// Never waits for the server.
int MAPI_QueueMail(const char* text, int n);
// Appends text (cut to 199 bytes) to the queue; a full queue drops it with a trace.
void QueueMailText(const char* text);
// Ends the mail thread, closes the session and drops what is still queued; at agent stop.
void MapiClose();

// The session steps, used by the mail thread; 0 or an SMTP_ERROR / SMTP_LOGIN_ERROR code.
int SmtpConnect();
int SmtpLogin();
// QUIT when connected, TLS shut-down, socket closed; clears the started mark.
void SmtpClose();
