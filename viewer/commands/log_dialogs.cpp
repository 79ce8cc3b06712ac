/*
 * Supplies Qt's save and print dialogs as the initial answers behind LogDialogs. Both are modal
 * and return only when the user has decided.
 */
#include "viewer/commands/log_dialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {

QString RunSaveDialog(QWidget* owner, const QString& folder) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(folder);
    dialog.setDefaultSuffix("csv");
    dialog.setNameFilter("Command separated value (*csv)");
    // The overwrite question is the window's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

bool RunPrintDialog(QWidget* owner, QPrinter& printer, int pages) {
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintSelection);
    // Limits the page range to what the caller counted in the log.
    dialog.setMinMax(1, pages);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

LOG_DIALOGS& LogDialogs() {
    // One object for the whole program, returned by reference, so a replaced function stays in use
    // for later callers.
    static LOG_DIALOGS dialogs{RunSaveDialog, RunPrintDialog};
    return dialogs;
}
