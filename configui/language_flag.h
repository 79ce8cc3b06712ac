// The language flags of the configuration programs: one picture per language file, with the
// glow that marks the chosen one.
#pragma once

#include <QRect>
#include <QString>

class PictureButton;
class QGraphicsEffect;
class QWidget;

inline constexpr int LANGUAGES = 12;

// The flag's part of the control names ("England" for language 0 ... "Poland" for 11).
QString FlagName(int language);

struct LanguageFlag {
    PictureButton* Flag = nullptr;   // "Image" + FlagName
    QGraphicsEffect* Glow = nullptr; // "GlowEffect" + FlagName, off at first
};
LanguageFlag MakeLanguageFlag(QWidget* parent, int language, QRect place);
