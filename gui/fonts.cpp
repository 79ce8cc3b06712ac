/*
 * One alias table serves two routes: FontFamily replaces a name before a font is built, and
 * InstallFontSubstitutes hands the same pairs to Qt for names that do not pass through here.
 */
#include "gui/fonts.h"

namespace {

struct FontAlias {
    const char* Name;
    const char* Family;
};

constexpr FontAlias FONT_ALIASES[] = {
    {"Tahoma", "DejaVu Sans"},
    {"Arial", "Liberation Sans"},
};

} // namespace

QString FontFamily(const QString& name) {
    for (const FontAlias& alias : FONT_ALIASES)
        if (name.compare(QLatin1String(alias.Name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(alias.Family);
    return name;
}

QFont PixelFont(const QString& name, int pixelSize, bool bold) {
    QFont font(FontFamily(name));
    // A size in pixels does not change with the screen's DPI, as points would.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void InstallFontSubstitutes() {
    for (const FontAlias& alias : FONT_ALIASES)
        QFont::insertSubstitution(QString::fromLatin1(alias.Name),
                                  QString::fromLatin1(alias.Family));
}
