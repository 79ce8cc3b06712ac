/*
 * Takes one window from creation to its files on disk. Actions and ticks run in Qt's event loop,
 * so the window's own timers and handlers work in between, and the grab comes only after both. A
 * missing window, a failed action or a failed write ends the run with its own result code.
 */
#include "tools/guishot/shot_run.h"

#include "gui/animations.h"
#include "gui/window_grab.h"
#include "tools/guishot/shot_actions.h"
#include "tools/guishot/widget_report.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace {

constexpr int TICK_MS = 1000;

void Complain(const QString& text) {
    std::fprintf(stderr, "guishot: %s\n", qPrintable(text));
}

bool WriteJson(QWidget* window, const QString& path) {
    QFile file(path);
    // Truncate removes the rest of a longer report from an earlier run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray json = QJsonDocument(ReportNamedWidgets(window)).toJson();
    return file.write(json) == json.size();
}

} // namespace

ShotResult RunShot(const ShotOptions& options, const std::function<QWidget*()>& create) {
    SetAnimationsInstant(true); // the picture shows where transitions end
    // Owns the window, so each return below deletes it.
    std::unique_ptr<QWidget> window(create());
    if (!window) {
        Complain(QStringLiteral("%1 made no window").arg(options.Program));
        return SHOT_NO_WINDOW;
    }
    window->show();
    // Waits for a limited time; a window that is never exposed gets a message but is still
    // grabbed.
    if (!QTest::qWaitForWindowExposed(window.get()))
        Complain(QStringLiteral("the window was not exposed; grabbing it anyway"));
    for (const ShotAction& action : options.Actions) {
        QString error;
        if (!RunShotAction(window.get(), action, &error)) {
            Complain(error);
            // Returning here leaves both files unwritten, so a picture never shows a half-done
            // sequence.
            return SHOT_ACTION_FAILED;
        }
    }
    if (options.Ticks > 0) QTest::qWait(options.Ticks * TICK_MS);
    if (!SaveGrab(window.get(), options.PngPath)) {
        Complain(QStringLiteral("cannot write %1").arg(options.PngPath));
        return SHOT_WRITE_FAILED;
    }
    // An empty path means no report is wanted. The PNG is already written when this step fails.
    if (!options.JsonPath.isEmpty() && !WriteJson(window.get(), options.JsonPath)) {
        Complain(QStringLiteral("cannot write %1").arg(options.JsonPath));
        return SHOT_WRITE_FAILED;
    }
    return SHOT_OK;
}
