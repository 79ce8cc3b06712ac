// The language page: a flag per language file; a click switches the editor's texts at once and
// stores the choice in the edited copy.
#include "common/debug_print.h"
#include "common/ini_structure.h"
#include "common/language_texts.h"
#include "configui/language_flag.h"
#include "editor/form_setup.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"

#include <QGraphicsEffect>

namespace {

constexpr QSize FLAG_SIZE{96, 64};

} // namespace

void TFormSetup::BuildLanguagePage() {
    QWidget* layer = Pages[PAGE_LANGUAGE].Layer;
    auto* navigation = new QLabel(layer);
    navigation->setObjectName(QStringLiteral("ImageNavigationLanguage"));
    navigation->setGeometry(16, 12, 48, 48);
    navigation->setPixmap(RenderPicture(QStringLiteral("cmd_language"), {48, 48}));
    for (int n = 0; n < LANGUAGES; ++n) {
        const LanguageFlag made =
            MakeLanguageFlag(layer, n, {{130 + (n % 4) * 150, 90 + (n / 4) * 130}, FLAG_SIZE});
        Flags[n] = made.Flag;
        Glows[n] = made.Glow;
        OnClick(made.Flag, [this, n] { FlagClick(n); });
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
