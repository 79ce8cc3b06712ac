/*
 * Builds one language flag as a picture button with a switched-off glow. The language number
 * selects both the picture and the name that the controls and the hint share.
 */
#include "configui/language_flag.h"

#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/widget_hint.h"

#include <QGraphicsDropShadowEffect>

namespace {

// Indexed by language number without a check, so callers must stay within 0 to 11. The order must
// match the numbering of the flag pictures.
constexpr const char* FlagNames[LANGUAGES] = {
    "England", "Italy", "Germany", "France",   "Spain",  "Catalunya",
    "China",   "Corea", "Russia",  "Portugal", "Brazil", "Poland",
};

} // namespace

QString FlagName(int language) {
    return QString::fromLatin1(FlagNames[language]);
}

LanguageFlag MakeLanguageFlag(QWidget* parent, int language, QRect place) {
    const QString name = FlagName(language);
    LanguageFlag made;
    made.Flag = new PictureButton(parent);
    made.Flag->setObjectName(QStringLiteral("Image") + name);
    made.Flag->setGeometry(place);
    made.Flag->SetPicture(
        RenderPicture(QStringLiteral("flag_%1").arg(language, 2, 10, QChar(u'0')), place.size()));
    SetWidgetHint(made.Flag, name);
    auto* glow = new QGraphicsDropShadowEffect(made.Flag);
    glow->setObjectName(QStringLiteral("GlowEffect") + name);
    glow->setOffset(0, 0);
    glow->setBlurRadius(28);
    glow->setColor(QColor(0x00, 0xAE, 0xF0));
    glow->setEnabled(false);
    // The button takes ownership of the effect, so Glow stays valid only as long as Flag.
    made.Flag->setGraphicsEffect(glow);
    made.Glow = glow;
    return made;
}
