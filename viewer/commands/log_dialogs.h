// The save and print dialogs of the log pages, behind one seam: the window asks these, tests
// put their own answers in.
#pragma once

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

struct LOG_DIALOGS {
    // The export file chosen in a save dialog started in folder; empty when cancelled.
    std::function<QString(QWidget* owner, const QString& folder)> SaveFile;
    // Sets the printer up for pages 1 .. pages (range, resolution, output); false when
    // cancelled.
    std::function<bool(QWidget* owner, QPrinter& printer, int pages)> Print;
};

// The dialogs in use; at first Qt's own.
LOG_DIALOGS& LogDialogs();
