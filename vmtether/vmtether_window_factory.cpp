/*
 * Converts the arguments to UTF-8 and runs the start before building the window, so StartState is
 * already set by then.
 */
#include "vmtether/vmtether_window_factory.h"

#include "vmtether/vmtether_form.h"
#include "vmtether/vmtether_start.h"

QWidget* CreateVmtetherWindow(const QStringList& args) {
    std::vector<std::string> arguments;
    for (const QString& arg : args) arguments.push_back(arg.toStdString());
    static std::unique_ptr<SingleInstance> lock;
    lock = StartVmtether(arguments);
    return new TFormConfigHyperV;
}
