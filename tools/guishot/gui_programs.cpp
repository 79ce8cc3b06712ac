/*
 * Builds the table of programs from the GUISHOT_HAS_ switches and looks programs up in it by name.
 * Each switch guards both a factory header and a table entry, so the two places must change
 * together; an undefined switch counts as 0.
 */
#include "tools/guishot/gui_programs.h"

#if GUISHOT_HAS_VANTOR
#include "viewer/vantor_window_factory.h"
#endif
#if GUISHOT_HAS_VMTETHER
#include "vmtether/vmtether_window_factory.h"
#endif
#if GUISHOT_HAS_WARDUSR
#include "companion/wardusr_window_factory.h"
#endif
#if GUISHOT_HAS_CONFEX
#include "editor/confex_window_factory.h"
#endif
#if GUISHOT_HAS_GUIDRA
#include "wizard/guidra_window_factory.h"
#endif

// Built on the first call and kept until the process ends, so references and pointers into it stay
// valid. It is empty when no switch is set.
const std::vector<GuiProgram>& GuiPrograms() {
    static const std::vector<GuiProgram> programs = {
#if GUISHOT_HAS_VANTOR
        {QStringLiteral("vantor"),
         [](const QStringList& args) { return CreateVantorWindow(args); }},
#endif
#if GUISHOT_HAS_VMTETHER
        {QStringLiteral("vmtether"),
         [](const QStringList& args) { return CreateVmtetherWindow(args); }},
#endif
#if GUISHOT_HAS_WARDUSR
        {QStringLiteral("wardusr"),
         [](const QStringList& args) { return CreateWardusrWindow(args); }},
#endif
#if GUISHOT_HAS_CONFEX
        {QStringLiteral("confex"),
         [](const QStringList& args) { return CreateConfexWindow(args); }},
#endif
#if GUISHOT_HAS_GUIDRA
        {QStringLiteral("guidra"),
         [](const QStringList& args) { return CreateGuidraWindow(args); }},
#endif
    };
    return programs;
}

// The name must match exactly, case included; otherwise the result is null.
const GuiProgram* FindGuiProgram(const QString& name) {
    for (const GuiProgram& program : GuiPrograms())
        if (program.Name == name) return &program;
    return nullptr;
}
