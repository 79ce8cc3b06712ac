// guishot's command line.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct ShotAction {
    enum class Kind { Select, Click, Wait };
    Kind What;
    QString Target; // "List:row-or-text" for Select, an objectName for Click, ticks for Wait
};

struct ShotOptions {
    QString Program;
    QString DataRoot;   // becomes ALLUSERSPROFILE: the folder that holds Kestrel/
    QString Instance;   // becomes KESTREL_INSTANCE
    QString RuntimeDir; // becomes KESTREL_RUNTIME_DIR
    QList<ShotAction> Actions;
    int Ticks = 2; // seconds of the programs' own timers to let pass before the grab
    QString PngPath;
    QString JsonPath;
    QStringList ProgramArgs; // what follows "--": the program's own command line
};

inline constexpr const char* SHOT_USAGE =
    "usage: guishot --program NAME --png FILE [--json FILE] [--data DIR] [--instance NAME]\n"
    "               [--runtime DIR] [--select LIST:ROW|LIST:TEXT]... [--click NAME]...\n"
    "               [--wait N]... [--ticks N] [-- PROGRAM ARGUMENTS...]\n"
    "Opens the program's main window offscreen on the data folder DIR/Kestrel/, selects list\n"
    "items, clicks named controls and lets --wait ticks pass in the order given, lets N\n"
    "one-second ticks pass, then\n"
    "writes the window as PNG and its named widgets as JSON.\n";

// The options of args (without the program name), or nullopt with *error set.
std::optional<ShotOptions> ParseShotOptions(const QStringList& args, QString* error);
// Puts the data folder, instance and runtime folder where the program's folders look.
void ApplyShotEnvironment(const ShotOptions& options);
