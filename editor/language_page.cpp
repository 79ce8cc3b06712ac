// The language page: a flag per language file; a click switches the editor's texts at once and
// stores the choice in the edited copy.
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "editor/form_setup.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/widget_hint.h"

#include <QGraphicsDropShadowEffect>

namespace {

constexpr const char* FlagNames[LANGUAGES] = {
    "England", "Italy", "Germany", "France",   "Spain",  "Catalunya",
    "China",   "Corea", "Russia",  "Portugal", "Brazil", "Poland",
};
constexpr QSize FLAG_SIZE{96, 64};

} // namespace

void TFormSetup::BuildLanguagePage() {
    QWidget* layer = Pages[PAGE_LANGUAGE].Layer;
    auto* navigation = new QLabel(layer);
    navigation->setObjectName(QStringLiteral("ImageNavigationLanguage"));
    navigation->setGeometry(16, 12, 48, 48);
    navigation->setPixmap(RenderPicture(QStringLiteral("cmd_language"), {48, 48}));
    for (int n = 0; n < LANGUAGES; ++n) {
        const QString name = QString::fromLatin1(FlagNames[n]);
        auto* flag = new PictureButton(layer);
        flag->setObjectName(QStringLiteral("Image") + name);
        flag->setGeometry(130 + (n % 4) * 150, 90 + (n / 4) * 130, FLAG_SIZE.width(),
                          FLAG_SIZE.height());
        flag->SetPicture(
            RenderPicture(QStringLiteral("flag_%1").arg(n, 2, 10, QChar(u'0')), FLAG_SIZE));
        SetWidgetHint(flag, name);
        auto* glow = new QGraphicsDropShadowEffect(flag);
        glow->setObjectName(QStringLiteral("GlowEffect") + name);
        glow->setOffset(0, 0);
        glow->setBlurRadius(28);
        glow->setColor(QColor(0x00, 0xAE, 0xF0));
        glow->setEnabled(false);
        flag->setGraphicsEffect(glow);
        Flags[n] = flag;
        Glows[n] = glow;
        OnClick(flag, [this, n] { FlagClick(n); });
    }
    OnClick(Pages[PAGE_LANGUAGE].Close, &TFormSetup::ImageCloseLanguageClick);
}

void TFormSetup::LightFlag(int language) {
    for (int n = 0; n < LANGUAGES; ++n) Glows[n]->setEnabled(n == language);
}

void TFormSetup::FlagClick(int language) {
    INICopy.System.Language = static_cast<BYTE>(language);
    DebugPrint("\nLoad texts ...");
    if (LoadTexts(TEXTS_CONFEX, language) != 0) {
        ShowLanguageMessage(UiText(75));
        return;
    }
    LanguageInForce = language;
    ApplyTexts();
    LightFlag(language);
}

void TFormSetup::ImageCloseLanguageClick() {
    HidePanel(Pages[PAGE_LANGUAGE]);
    // Back to the language whose texts are in force, not to the loaded one: an earlier good
    // choice keeps its texts and glow, so it must keep its number too.
    INICopy.System.Language = static_cast<BYTE>(LanguageInForce);
    LoadTexts(TEXTS_CONFEX, LanguageInForce);
}
