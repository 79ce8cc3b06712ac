#include "tools/guishot/gui_programs.h"

#if GUISHOT_HAS_VANTOR
#include "viewer/vantor_window_factory.h"
#endif

const std::vector<GuiProgram>& GuiPrograms() {
    static const std::vector<GuiProgram> programs = {
#if GUISHOT_HAS_VANTOR
        {QStringLiteral("vantor"),
         [](const QStringList& args) { return CreateVantorWindow(args); }},
#endif
    };
    return programs;
}

const GuiProgram* FindGuiProgram(const QString& name) {
    for (const GuiProgram& program : GuiPrograms())
        if (program.Name == name) return &program;
    return nullptr;
}
