/*
 * Runs the viewer's start before building the window, letting only effective user 0 create the
 * block; the caller owns the result.
 */
#include "viewer/vantor_window_factory.h"

#include "viewer/main_window.h"
#include "viewer/viewer_startup.h"

#include <unistd.h>

QWidget* CreateVantorWindow(const QStringList& args) {
    std::vector<std::string> options;
    for (const QString& arg : args) options.push_back(arg.toStdString());
    StartViewer(options, ::geteuid() == 0);
    return new TMainVantor;
}
