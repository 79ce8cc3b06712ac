/*
 * Runs the editor's start with the given arguments, then returns a new main window not yet shown.
 */
#include "editor/confex_window_factory.h"

#include "editor/confex_main.h"
#include "editor/form_setup.h"

QWidget* CreateConfexWindow(const QStringList& args) {
    std::vector<std::string> start;
    for (const QString& arg : args) start.push_back(arg.toStdString());
    ConfexStart(start);
    return new TFormSetup;
}
