// The notification page's tests: a mail, an SMS or a network message with the settings of
// INICopy as they stand, through the agent's own SMTP client, GSM modem and network message.
#pragma once

#include "common/config/ini_structure.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <ctime>
#include <string>

class NotificationPage;
class QTimer;

namespace confex {
// The outcome of the test mail, written by the SMTP client's thread (SmtpBinding).
extern std::atomic<BYTE> MailTestStatus;
// How the network test sends to one computer; tests put a recorder in its place to see the
// message to all computers without sending a broadcast.
extern int (*SendTestDatagram)(const std::string& computer, const std::string& text);
} // namespace confex

// The text of the test mail and SMS: text 262 and the local time, "-DD.MM.YYYY hh:mm-".
std::string TestMessageText(const std::tm& local);
// Where a network message to name would go: text 560 with the address, or text 561.
QString ComputerAddressText(const QString& name);

class TestMessages : public QObject {
    Q_OBJECT

  public:
    explicit TestMessages(NotificationPage* page);

    // The test the question of MessageState 9, 11 or 13 asked for, confirmed.
    void Run();

  private:
    void AskClick();
    void RunMail(const std::string& text);
    void RunSms(const std::string& text);
    void RunMessage();
    void WaitMailTestResult(int seconds);
    void PollMailTest();

    NotificationPage* Page;
    QTimer* MailTimer = nullptr;
    QElapsedTimer Waited;
    qint64 WaitMs = 0;
    // The modem's port and SMS centre when it was opened: other settings open it anew.
    std::string OpenedPort, OpenedCentre;
};
