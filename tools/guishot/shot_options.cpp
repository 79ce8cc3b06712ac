/*
 * Reads the command line into ShotOptions and passes the folders and instance on as environment
 * variables. Parsing goes left to right: text options go straight to their field, while
 * selections, clicks and waits are appended to one list that keeps their order. The first error
 * ends parsing with a message, and required options are checked only at the end.
 * ApplyShotEnvironment must run before the program first looks up its folders.
 */
#include "tools/guishot/shot_options.h"

#include <QDir>
#include <cstdlib>

namespace {

// On success i stands on the value, and the caller's loop then steps past it. The value may look
// like an option: "--program --png" names a program "--png".
bool TakeValue(const QStringList& args, qsizetype& i, QString* value, QString* error) {
    if (i + 1 >= args.size()) {
        *error = QStringLiteral("%1 needs a value").arg(args[i]);
        return false;
    }
    *value = args[++i];
    return true;
}

// An empty value leaves the variable as inherited; any other replaces it.
void SetVariable(const char* name, const QString& value) {
    if (!value.isEmpty()) ::setenv(name, value.toLocal8Bit().constData(), 1);
}

// An empty folder must stay empty: QDir takes an empty path as the current directory, and
// SetVariable would then set a variable nobody asked for.
QString Absolute(const QString& dir) {
    return dir.isEmpty() ? dir : QDir(dir).absolutePath();
}

} // namespace

std::optional<ShotOptions> ParseShotOptions(const QStringList& args, QString* error) {
    ShotOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) {
            // Everything after "--" belongs to the program, even words that are guishot's own
            // options. With nothing after it the list is empty.
            options.ProgramArgs = args.mid(i + 1);
            break;
        }
        QString value;
        QString* field = nullptr;
        if (arg == QLatin1String("--program"))
            field = &options.Program;
        else if (arg == QLatin1String("--data"))
            field = &options.DataRoot;
        else if (arg == QLatin1String("--instance"))
            field = &options.Instance;
        else if (arg == QLatin1String("--runtime"))
            field = &options.RuntimeDir;
        else if (arg == QLatin1String("--png"))
            field = &options.PngPath;
        else if (arg == QLatin1String("--json"))
            field = &options.JsonPath;
        // Set only for options that store plain text; when such an option is repeated, the last
        // value wins.
        if (field) {
            if (!TakeValue(args, i, field, error)) return std::nullopt;
            continue;
        }
        if (arg == QLatin1String("--select") || arg == QLatin1String("--click")) {
            if (!TakeValue(args, i, &value, error)) return std::nullopt;
            const auto kind = arg == QLatin1String("--select") ? ShotAction::Kind::Select
                                                               : ShotAction::Kind::Click;
            if (kind == ShotAction::Kind::Select && !value.contains(QLatin1Char(':'))) {
                *error = QStringLiteral("--select wants LIST:ROW or LIST:TEXT, not %1").arg(value);
                return std::nullopt;
            }
            options.Actions.append({kind, value});
        } else if (arg == QLatin1String("--wait")) {
            // Ticks between actions: a page that a selection brings comes with a tick.
            if (!TakeValue(args, i, &value, error)) return std::nullopt;
            bool ok = false;
            // toInt has to come first, since it sets ok. It gives 0 for a text that is no number,
            // which only !ok catches.
            if (value.toInt(&ok) < 0 || !ok) {
                *error =
                    QStringLiteral("--wait wants a whole number of 0 or more, not %1").arg(value);
                return std::nullopt;
            }
            // The text is kept and turned into a number again when the action runs.
            options.Actions.append({ShotAction::Kind::Wait, value});
        } else if (arg == QLatin1String("--ticks")) {
            if (!TakeValue(args, i, &value, error)) return std::nullopt;
            bool ok = false;
            options.Ticks = value.toInt(&ok);
            if (!ok || options.Ticks < 0) {
                *error =
                    QStringLiteral("--ticks wants a whole number of 0 or more, not %1").arg(value);
                return std::nullopt;
            }
        } else {
            *error = QStringLiteral("unknown argument %1").arg(arg);
            return std::nullopt;
        }
    }
    // Checked after the loop so that options may come in any order.
    if (options.Program.isEmpty() || options.PngPath.isEmpty()) {
        *error = QStringLiteral("--program and --png are required");
        return std::nullopt;
    }
    return options;
}

void ApplyShotEnvironment(const ShotOptions& options) {
    // Made absolute so that the folder stays the same if the program changes its working
    // directory. The instance is a name, not a path, and goes through as given.
    SetVariable("ALLUSERSPROFILE", Absolute(options.DataRoot));
    SetVariable("KESTREL_INSTANCE", options.Instance);
    SetVariable("KESTREL_RUNTIME_DIR", Absolute(options.RuntimeDir));
}
