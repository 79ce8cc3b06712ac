/*
 * Runs GuidraStart before building the form, so loading has been tried when the constructor runs.
 */
#include "wizard/guidra_window_factory.h"

#include "wizard/form_wizard.h"
#include "wizard/guidra_main.h"

QWidget* CreateGuidraWindow(const QStringList& args) {
    std::vector<std::string> start;
    for (const QString& arg : args) start.push_back(arg.toStdString());
    GuidraStart(start);
    return new TFormWizard;
}
