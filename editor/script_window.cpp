/*
 * Shows one file as editable text and writes it back on the Save button. The constructor builds
 * the widgets and then loads the file, and both Load and Save report through the document's
 * modified flag and the state label. A failed save leaves the typed text and its modified flag
 * untouched.
 */
#include "editor/script_window.h"

#include "platform/atomic_file.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr unsigned NEW_SCRIPT_MODE = 0755;

} // namespace

ScriptWindow::ScriptWindow(std::string path, QWidget* owner)
    : QWidget(owner, Qt::Window), FilePath(std::move(path)) {
    setObjectName(QStringLiteral("FormScript"));
    setWindowTitle(QString::fromStdString(FilePath));
    // Closing destroys the object, so a pointer kept elsewhere is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
    MemoScript = new QPlainTextEdit(this);
    MemoScript->setObjectName(QStringLiteral("MemoScript"));
    MemoScript->setGeometry(8, 8, 624, 420);
    MemoScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("ButtonSaveScript"));
    save->setGeometry(540, 440, 92, 30);
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    LabelScriptState = new QLabel(this);
    LabelScriptState->setObjectName(QStringLiteral("LabelScriptState"));
    LabelScriptState->setGeometry(8, 440, 520, 30);
    Load();
}

// Replaces the text without asking, unsaved changes included.
void ScriptWindow::Load() {
    QFile file(QString::fromStdString(FilePath));
    MemoScript->setPlainText(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                            : QString());
    MemoScript->document()->setModified(false);
    LabelScriptState->clear();
}

int ScriptWindow::Save() {
    struct stat info {};
    // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644. If stat
    // fails, the new-file mode applies.
    const unsigned mode =
        ::stat(FilePath.c_str(), &info) == 0 ? (info.st_mode & 07777) : NEW_SCRIPT_MODE;
    const int error = WriteFileAtomically(FilePath, MemoScript->toPlainText().toStdString(), mode);
    if (error) {
        LabelScriptState->setText(
            QStringLiteral("Not saved: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
        return error;
    }
    MemoScript->document()->setModified(false);
    LabelScriptState->setText(QStringLiteral("Saved."));
    return 0;
}
