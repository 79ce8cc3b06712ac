// The user shutdown file in a plain-text window of the editor's own, beside the form and not
// modal; Save replaces the file whole and keeps its mode (a new file is made executable, since
// the agent runs it directly).
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QPlainTextEdit;

class ScriptWindow : public QWidget {
    Q_OBJECT

  public:
    ScriptWindow(std::string path, QWidget* owner);

    const std::string& Path() const { return FilePath; }
    // Reads the file again into the window; a missing file shows empty.
    void Load();
    // Writes the window's text; 0 or the errno of the failed step (also shown in the window).
    int Save();

  private:
    std::string FilePath;
    QPlainTextEdit* MemoScript = nullptr;
    QLabel* LabelScriptState = nullptr;
};
