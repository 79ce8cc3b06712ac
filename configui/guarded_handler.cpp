/*
 * Runs a handler and turns a std::exception into a critical box that opens without blocking and
 * deletes itself when closed; anything else thrown reaches the caller.
 */
#include "configui/guarded_handler.h"

#include <QMessageBox>
#include <exception>

void RunGuarded(QWidget* window, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        auto* box = new QMessageBox(QMessageBox::Critical, window->windowTitle(),
                                    QString::fromUtf8(e.what()), QMessageBox::Ok, window);
        box->setObjectName(QStringLiteral("MessageBoxException"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}
