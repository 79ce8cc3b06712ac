/*
 * Sends a test mail, SMS or network message in two steps: a click on the test image stores the
 * selected tab's fields and asks a question, and Run does the work once that is confirmed.
 * MessageState carries the choice between the steps as 9, 11 or 13. The SMS and network tests show
 * their outcome before they return. The mail test only queues the mail and leaves a timer to poll
 * MailTestStatus, which another thread writes.
 */
#include "editor/test_messages.h"

#include "common/debug_print.h"
#include "common/language_texts.h"
#include "common/messages/gsm_modem.h"
#include "common/messages/net_message.h"
#include "common/messages/smtp_client.h"
#include "common/text_format.h"
#include "editor/form_setup.h"
#include "editor/notification_page.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"

#include <QLabel>
#include <QTimer>
#include <cstring>

namespace confex {
std::atomic<BYTE> MailTestStatus{0};
int (*SendTestDatagram)(const std::string& computer, const std::string& text) = SendMailslotMessage;
} // namespace confex

namespace {

constexpr int POLL_MS = 250;
constexpr int DEFAULT_WAIT_S = 5; // what the writer stores for a Timeout of 0
constexpr int MAIL_OUTCOME_TEXT = 455;
constexpr int ADDRESS_FOUND = 560;
constexpr int NO_ADDRESS = 561;

template <std::size_t N> std::string Field(const char (&field)[N]) {
    // strnlen stops at the array's end, so a field filled to its last char without a closing zero
    // is still read within bounds.
    return {field, strnlen(field, N)};
}

QString Dotted(std::uint32_t addr) {
    unsigned char b[4];
    std::memcpy(b, &addr, sizeof b); // network byte order: the first part first
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

} // namespace

std::string TestMessageText(const std::tm& local) {
    // tm counts months from 0 and years from 1900: tm_mon 0 and tm_year 125 give "01.2025".
    return FormatText("%s -%02u.%02u.%04u %02u:%02u-", Text(262),
                      static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_year + 1900),
                      static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min));
}

QString ComputerAddressText(const QString& name) {
    UdpEndpoint target;
    if (!name.isEmpty() && MailslotTarget(name.toStdString(), target))
        return UiText(ADDRESS_FOUND).arg(name, Dotted(target.Addr));
    return UiText(NO_ADDRESS).arg(name);
}

TestMessages::TestMessages(NotificationPage* page) : QObject(page), Page(page) {
    // The clients work on the edited copy, the mail dialogue goes to debugmail.log.
    SmtpBinding.Config = &INICopy;
    SmtpBinding.Trace = DebugPrintMail;
    SmtpBinding.MailTestStatus = &confex::MailTestStatus;
    GsmBinding.Config = &INICopy;
    MailTimer = new QTimer(this);
    MailTimer->setInterval(POLL_MS);
    connect(MailTimer, &QTimer::timeout, this,
            [this] { Page->Form->Guarded([this] { PollMailTest(); }); });
    Page->Form->OnClick(Page->ImageTestEmail, [this] { AskClick(); });
}

void TestMessages::AskClick() {
    TFormSetup* form = Page->Form;
    int question = 0;
    switch (Page->SelectedTab()) {
    case MAILTAB_MAIL:
        form->MessageState = 9;
        if (Page->StoreSmtpSettings()) return;
        // Cleared before the question, since an outcome left from an earlier test would end the
        // next poll at once.
        confex::MailTestStatus = 0;
        question = 111;
        break;
    case MAILTAB_SMS:
        form->MessageState = 11;
        if (Page->StoreGsmSettings()) return;
        question = 112;
        break;
    case MAILTAB_MESSAGE:
        form->MessageState = 13;
        Page->StoreMessageSettings();
        question = 101;
        break;
    default:
        return;
    }
    Page->ShowEmailMessage(UiText(54) + QStringLiteral("\n\n") + UiText(question), false);
}

void TestMessages::Run() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string text = TestMessageText(local);
    // The question's text stays on its panel, without buttons, until the outcome replaces it.
    const PageControls& c = Page->Form->Page(PAGE_MAIL);
    c.BackgroundError->show();
    c.LabelError->show();
    switch (Page->Form->MessageState) {
    case 9:
        RunMail(text);
        break;
    case 11:
        RunSms(text);
        break;
    case 13:
        RunMessage();
        break;
    default:
        break;
    }
}

void TestMessages::RunMail(const std::string& text) {
    // The client is started only when it is not running yet; the second check of MailSystemStarted
    // then catches a start that failed.
    if (!MailSystemStarted()) MAPI_InitApplication();
    if (!MailSystemStarted() || MAPI_QueueMail(text.c_str(), 10) != 0) {
        Page->ShowEmailMessage(UiText(261), true);
        return;
    }
    const BYTE timeout = INICopy.EmailConfig.Timeout;
    WaitMailTestResult(timeout ? timeout : DEFAULT_WAIT_S);
}

void TestMessages::WaitMailTestResult(int seconds) {
    // The window keeps its loop; the panel covers the page meanwhile.
    WaitMs = qint64{seconds} * 1000;
    // The clock starts with the timer, so the wait counts from the moment the mail was queued.
    Waited.start();
    MailTimer->start();
}

void TestMessages::PollMailTest() {
    const BYTE status = confex::MailTestStatus;
    // Status 0 means no outcome so far. Once WaitMs has passed it is shown as it stands, as text
    // 455 + 0; a status of 2 would show text 457.
    if (status == 0 && Waited.elapsed() < WaitMs) return;
    MailTimer->stop();
    Page->ShowEmailMessage(UiText(MAIL_OUTCOME_TEXT + status), true);
}

void TestMessages::RunSms(const std::string& text) {
    const std::string port = Field(INICopy.SMSConfig.Port);
    const std::string centre = Field(INICopy.SMSConfig.SMSCentre);
    // An open modem keeps the settings it was opened with, so a changed port or centre closes it
    // and the next step opens it anew.
    if (GsmInitialised() && (port != OpenedPort || centre != OpenedCentre)) GSM_Close();
    if (!GsmInitialised()) {
        // Remembered at opening, for the comparison on the next test.
        OpenedPort = port;
        OpenedCentre = centre;
        GSM_InitApplication();
    }
    if (!GsmInitialised()) {
        Page->ShowEmailMessage(UiText(315), true);
        return;
    }
    const int sent = GSM_SendSMS(text.c_str(), INICopy.SMS);
    Page->ShowEmailMessage(UiText(sent == 0 ? 270 : 315), true);
}

void TestMessages::RunMessage() {
    // The agent's own message: host name, no recipient, the text as UTF-8.
    for (const std::string& computer : MessageTargets(INICopy))
        confex::SendTestDatagram(computer, Text(262));
    Page->ShowEmailMessage(UiText(272), true);
}
