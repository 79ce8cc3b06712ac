// Fonts by the names the screens use, at pixel sizes: "Tahoma" is DejaVu Sans and "Arial"
// Liberation Sans, which have the same metrics and ship on every Debian desktop.
#pragma once

#include <QFont>
#include <QString>

// The installed family for a screen font name; other names pass unchanged.
QString FontFamily(const QString& name);
QFont PixelFont(const QString& name, int pixelSize, bool bold = false);
// Makes Qt resolve the screen names itself (style sheets, fonts set by family name).
void InstallFontSubstitutes();
