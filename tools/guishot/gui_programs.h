// The window programs guishot can open: each gives its main window through one factory
// function of its own library. A program joins in gui_programs.cpp and CMakeLists.txt.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

struct GuiProgram {
    QString Name;
    // Runs the program's start on its command line and returns its main window, not shown.
    std::function<QWidget*(const QStringList&)> CreateMainWindow;
};

// The programs built into this guishot (those whose libraries exist in the build).
const std::vector<GuiProgram>& GuiPrograms();
const GuiProgram* FindGuiProgram(const QString& name);
