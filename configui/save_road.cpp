/*
 * Carries the edited configuration from INICopy through INI to the ini files, then registers the
 * SNMP extension, and separately starts the agent's restart. Saving reports its result to the
 * caller and shows nothing; a failed restart opens its own box.
 */
#include "configui/save_road.h"

#include "common/admin_check.h"
#include "common/agent_restart.h"
#include "common/debug_print.h"
#include "common/email_password.h"
#include "common/ini_structure.h"
#include "common/ini_writer.h"
#include "common/os_version.h"
#include "common/snmp_registration.h"
#include "common/text_format.h"

#include <QMessageBox>
#include <QWidget>
#include <cerrno>
#include <cstring>

SaveOutcome SaveEditedConfiguration() {
    std::memcpy(&INI, &INICopy, sizeof INI);
    // Runs on INI after the copy and before SaveINI, so the files get the protected form. A
    // failure is traced and does not stop the save.
    if (int error = ProtectOlderEmailPassword(INI.EmailConfig.Password))
        DebugPrintf("\nThe SMTP password stays in its older form: %s", std::strerror(error));
    SaveOutcome outcome;
    // The administrator test first: SaveINI's 5 would be indistinguishable from EIO.
    if (CheckAdministrator() == 5) {
        outcome.Error = 5;
        outcome.NotAdministrator = true;
        return outcome;
    }
    outcome.Error = SaveINI();
    // A refused write counts as missing rights too, even when the administrator test has passed.
    outcome.NotAdministrator = outcome.Error == EACCES || outcome.Error == EPERM;
    if (outcome.Error == 0) {
        if (int registration = RegisterSnmpAgent(INI.Network.SNMP))
            DebugPrintf("\n%s", std::strerror(registration));
    }
    return outcome;
}

bool RestartNeedsShield() {
    return GetOSVersion() >= OSVER_VISTA;
}

void RestartAgentThen(QWidget* parent, const std::function<void()>& done) {
    if (RestartAgent(RESTART_COMMAND) != 0) {
        done();
        return;
    }
    // Read at once, before building the box can change errno.
    const int error = errno;
    auto* box =
        new QMessageBox(QMessageBox::Critical, parent->windowTitle(),
                        QString::fromUtf8(FormatText("Errore in apertura processo %li %s",
                                                     static_cast<long>(error), RESTART_COMMAND)),
                        QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("MessageBoxRestart"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The window closes all the same, once the box is read.
    QObject::connect(box, &QMessageBox::finished, parent, [done] { done(); });
    box->open();
}
