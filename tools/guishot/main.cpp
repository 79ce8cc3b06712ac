// guishot: a window program's main window offscreen in this process, clicked as told, written
// out as PNG and JSON. The README's pictures and the window checks use it.
#include "gui/gui_application.h"
#include "tools/guishot/gui_programs.h"
#include "tools/guishot/shot_run.h"

#include <QApplication>
#include <cstdio>

namespace {

QString ProgramNames() {
    QStringList names;
    for (const GuiProgram& program : GuiPrograms()) names.append(program.Name);
    return names.isEmpty() ? QStringLiteral("(none built)") : names.join(QLatin1String(", "));
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const std::optional<ShotOptions> options = ParseShotOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "guishot: %s\n%s", qPrintable(error), SHOT_USAGE);
        return SHOT_USAGE_ERROR;
    }
    // Before the program's folders are first asked for.
    ApplyShotEnvironment(*options);
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    PrepareGuiApplication();
    const GuiProgram* program = FindGuiProgram(options->Program);
    if (!program) {
        std::fprintf(stderr, "guishot: no program %s; built: %s\n", qPrintable(options->Program),
                     qPrintable(ProgramNames()));
        return SHOT_UNKNOWN_PROGRAM;
    }
    return RunShot(*options, [&] { return program->CreateMainWindow(options->ProgramArgs); });
}
