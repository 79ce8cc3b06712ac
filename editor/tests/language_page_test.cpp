/*
 * Tests changing the language and the texts that depend on it: labels, widget hints, combo box
 * items and the glow around the chosen flag. A click on a flag loads that language, rewrites the
 * texts on every page and puts its number in INICopy at once; the ini file changes when the main
 * page saves. Tests that need tooltips edit kestrel.ini before Start. The last test calls the
 * combo box lookups directly, without opening a page.
 */
#include "editor_rig.h"

#include "common/language_texts.h"
#include "configui/combo_texts.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"

#include <QComboBox>
#include <QGraphicsEffect>
#include <cstring>

using namespace editor_test;

namespace {

// The names stand in the order of the language numbers, so index 1 is Italy and index 3 France,
// and the result can be compared with Only(n).
std::vector<bool> Glows(QWidget* form) {
    std::vector<bool> lit;
    for (const char* name :
         {"GlowEffectEngland", "GlowEffectItaly", "GlowEffectGermany", "GlowEffectFrance",
          "GlowEffectSpain", "GlowEffectCatalunya", "GlowEffectChina", "GlowEffectCorea",
          "GlowEffectRussia", "GlowEffectPortugal", "GlowEffectBrazil", "GlowEffectPoland"})
        lit.push_back(Find<QGraphicsEffect>(form, name)->isEnabled());
    return lit;
}
// A negative number gives a list with no flag lit.
std::vector<bool> Only(int n) {
    std::vector<bool> lit(LANGUAGES, false);
    if (n >= 0) lit[n] = true;
    return lit;
}

void EnableTooltips() {
    std::string ini = ReadFile(DataDir() / "kestrel.ini");
    // Both texts are 9 characters long, and replace throws if the key is not there.
    ini.replace(ini.find("Tooltip=0"), 9, "Tooltip=1");
    std::ofstream(DataDir() / "kestrel.ini", std::ios::binary) << ini;
}

} // namespace

class LanguagePageTest : public FormTest {};

TEST_F(LanguagePageTest, AFlagRetextsEveryPageAndIsSaved) {
    EnableTooltips();
    TFormSetup* f = Start();
    // The box is a child of the form but lives on the stack. It is destroyed when the test body
    // ends, before the form, which would otherwise try to delete it.
    QComboBox events(f);
    FillEventCombo(&events);
    // A page adds its fixed combo boxes to the table; this one stands for them.
    ASSERT_EQ(events.itemText(0), "Communication lost");
    Click(f, "ImageLanguage");
    ASSERT_EQ(f->FacingPage(), PAGE_LANGUAGE);
    EXPECT_EQ(Glows(f), Only(0));
    EXPECT_EQ(WidgetHint(Control(f, "ImageReturnInfo")), "Return");

    Click(f, "ImageItaly");
    EXPECT_EQ(INICopy.System.Language, 1);
    EXPECT_EQ(Glows(f), Only(1));
    EXPECT_EQ(LabelText(f, "LabelTitle"), "KESTREL Configurazione");
    EXPECT_EQ(LabelText(f, "LabelLograte"), "Intervallo (sec)");
    EXPECT_EQ(LabelText(f, "LabelConfirmConfig"), "Conferma");
    EXPECT_EQ(LabelText(f, "LabelAbortMain"), "Annulla");
    EXPECT_EQ(LabelText(f, "LabelCloseInfo"), "it-236");
    EXPECT_EQ(LabelText(f, "LabelCloseLanguage"), "Close") << "keeps the form's own caption";
    EXPECT_EQ(WidgetHint(Control(f, "ImageReturnInfo")), "Indietro");
    EXPECT_EQ(WidgetHint(Control(f, "ImageSave")), "Salva la configurazione");
    // The file breaks off after slot 518: what follows is not read.
    EXPECT_STRNE(Text(519), "not read");
    EXPECT_STRNE(Text(236), "not read");
    // Filled again so that its items are taken from the texts now loaded.
    FillEventCombo(&events);
    EXPECT_EQ(events.itemText(0), "Comunicazione persa");
    EXPECT_EQ(events.itemText(23), "Ridondanza ripristinata");

    Click(f, "ImageReturnLanguage");
    ASSERT_EQ(f->FacingPage(), PAGE_MAIN);
    EXPECT_EQ(INICopy.System.Language, 1) << "stored at the click, kept by Return";
    Click(f, "ImageSave");
    EXPECT_EQ(LabelText(f, "LabelErrorMain"), "Salvare le modifiche?");
    Click(f, "ImageConfirmMain");
    // The line breaks on both sides make the match a whole line: neither a longer key ending in
    // Language nor a value such as 12 would pass.
    EXPECT_NE(ReadFile(DataDir() / "kestrel.ini").find("\r\nLanguage=1\r\n"), std::string::npos);
}

TEST_F(LanguagePageTest, AMissingFileGoesBackToTheLanguageInForce) {
    TFormSetup* f = Start();
    Click(f, "ImageLanguage");
    Click(f, "ImageItaly");
    ASSERT_EQ(INICopy.System.Language, 1);
    Click(f, "ImageFrance"); // no langnew_03.ini anywhere
    // The message itself is Italian, so the failed load has not replaced the texts already in
    // place.
    EXPECT_EQ(LabelText(f, "LabelErrorLanguage"), "File di lingua mancante.");
    EXPECT_TRUE(Shown(f, "ImageCloseLanguage"));
    EXPECT_EQ(Glows(f), Only(1)) << "the glow stays";
    Click(f, "ImageCloseLanguage");
    EXPECT_FALSE(Shown(f, "LabelErrorLanguage"));
    // Italian is in force: its number stays, not the loaded English one.
    EXPECT_EQ(INICopy.System.Language, 1);
    EXPECT_STREQ(Text(0), "Configurazione");
    EXPECT_EQ(f->FacingPage(), PAGE_LANGUAGE);
}

TEST_F(LanguagePageTest, SaveHintFollowsTheTooltipSetting) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        TearDown();
        ResetDataFolder();
        // After the reset, which would undo the edit, and before Start, where the form reads the
        // setting.
        if (on) EnableTooltips();
        TFormSetup* f = Start();
        QWidget* save = Control(f, "ImageSave");
        EXPECT_EQ(WidgetHint(save), on ? "Save the configuration" : "");
        EXPECT_EQ(f->FormTooltip != nullptr, on);
        // With tooltips off FormTooltip is null, so the steps below would have nothing to work on.
        if (!on) continue;
        Hover(save, true);
        ASSERT_TRUE(f->FormTooltip->TimerTooltip->isActive());
        EXPECT_EQ(f->FormTooltip->TimerTooltip->interval(), 1000);
        // Called directly instead of waiting a second. The same timer then runs again with 3000
        // ms.
        f->FormTooltip->HintTimer(); // the show delay has passed
        EXPECT_TRUE(f->FormTooltip->Tooltip->isVisible());
        EXPECT_EQ(f->FormTooltip->LabelTooltip->text(), "Save the configuration");
        EXPECT_EQ(f->FormTooltip->TimerTooltip->interval(), 3000);
        Hover(save, false);
        // After the pointer leaves, the tooltip may be gone or merely hidden; both pass.
        EXPECT_FALSE(f->FormTooltip->Tooltip && f->FormTooltip->Tooltip->isVisible());
    }
}

TEST_F(LanguagePageTest, MenuImagesShowTheirHoverLabels) {
    TFormSetup* f = Start();
    QWidget* jobs = Control(f, "ImageJobs");
    Hover(jobs, true);
    EXPECT_TRUE(Shown(f, "LabelInfoJobs"));
    EXPECT_EQ(LabelText(f, "LabelInfoJobs"), "Events");
    EXPECT_EQ(WidgetHint(jobs), "") << "menu images take no tooltip";
    Hover(jobs, false);
    EXPECT_FALSE(Shown(f, "LabelInfoJobs"));
    EXPECT_EQ(LabelText(f, "LabelInfoJobs"), "");
}

TEST(ComboTextsTest, FindsItemsAndDevices) {
    ResetDataFolder();
    ConfexStart({"-i"});
    QComboBox combo;
    // Not found is reported as the number of items, so 0 from an empty box does not mean the first
    // item.
    EXPECT_EQ(FindComboItem("UPS", &combo), 0);
    EXPECT_EQ(FindDeviceByName(&combo), 32) << "nothing selected";
    FillPriorityCombo(&combo);
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(FindComboItem("at least", &combo), 1);
    // The whole text has to match; a part of it gives 4, the count.
    EXPECT_EQ(FindComboItem("at leas", &combo), 4);
    combo.clear();
    combo.addItems({"Other", "Editor UPS"});
    combo.setCurrentIndex(1);
    // The answer is the device whose name equals the selected text, not the item's position: item
    // 1 is device 0. A text that names no device gives 32.
    EXPECT_EQ(FindDeviceByName(&combo), 0);
    std::strcpy(INICopy.UPS[5].Name, "Ünï");
    combo.addItem(QString::fromUtf8("Ünï"));
    combo.setCurrentIndex(2);
    EXPECT_EQ(FindComboItem("Ünï", &combo), 2);
    EXPECT_EQ(FindDeviceByName(&combo), 5);
    combo.setCurrentIndex(0);
    EXPECT_EQ(FindDeviceByName(&combo), 32);
    // Without the fixture, the test has to end what ConfexStart began.
    ConfexEnd();
}
