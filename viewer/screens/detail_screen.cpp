// TMainVantor's detail screen: which rows, gauges and tabs a device has, the tab selection
// shared by all tabbed pages, and the way in from the standard screen and back.
#include "gui/animations.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "viewer/main_window.h"
#include "viewer/screens/detail_layout.h"
#include "viewer/viewer_state.h"

#include <QLabel>

namespace {

constexpr int FADE_MS = 100;
constexpr int SWAP_MS = 100;

// The thirteen tabs in the order of their flags; pictures are "tab_<name>" and
// "tab_<name>_active". A group is the tabs of one page: selecting one clears the others.
struct TAB {
    const char* Image;
    const char* Page;
    const char* Picture;
    // Numbers one page's tabs; SelectTab leaves tabs with another number alone, so each page can
    // have its own active tab.
    int Group;
};
// The index of an entry is also its index in TabActive and the number given to SelectTab and
// OpenDetail. Reordering the first four would send the standard screen's blocks to the wrong
// detail page.
constexpr TAB TABS[13] = {
    {"ImageDetailInput", "PanelDetailInput", "detail_input", 0},
    {"ImageDetailBypass", "PanelDetailBypass", "detail_bypass", 0},
    {"ImageDetailBattery", "PanelDetailBattery", "detail_battery", 0},
    {"ImageDetailOutput", "PanelDetailOutput", "detail_output", 0},
    {"ImageInfoProperty", "PanelInfoProperty", "info_property", 1},
    {"ImageInfoNominal", "PanelInfoNominal", "info_nominal", 1},
    {"ImageCBXInput", "PanelCBXInput", "detail_input", 2},
    {"ImageCBXBypass", "PanelCBXBypass", "detail_bypass", 2},
    {"ImageCBXBattery", "PanelCBXBattery", "detail_battery", 2},
    {"ImageCBXOutput", "PanelCBXOutput", "detail_output", 2},
    {"ImageSystemSensor", "PanelSystemSensor", "system_sensor", 3},
    {"ImageSystemSensorPlus", "PanelSystemSensorPlus", "system_sensor_plus", 3},
    {"ImageSystemParallel", "PanelSystemParallel", "system_parallel", 3},
};

// The CBX tabs reuse the detail pictures: "detail_input" gives "tab_detail_input" when idle and
// "tab_detail_input_active" when selected.
QPixmap TabPicture(const TAB& tab, bool active, QSize size) {
    return RenderPicture(QString("tab_%1%2").arg(tab.Picture, active ? "_active" : ""), size);
}

// Literal row names of the detail tables.
struct ROW_NAME {
    const char* Control;
    const char* Text;
};
constexpr ROW_NAME ROW_NAMES[] = {
    {"LabelDetailVbatL1", "Vbat"}, {"LabelDetailIbatL1", "Ibat"}, {"LabelDetailTbatL1", "Tbat"},
    {"LabelDetailFinL1", "Fin"},   {"LabelDetailFoutL1", "Fout"}, {"LabelDetailFbypassL1", "Fby"},
    {"LabelVin1", "L1"},           {"LabelVin2", "L2"},           {"LabelVin3", "L3"},
};
const char* const PHASE_QUANTITIES[] = {"Vin", "Iin", "Vbypass", "Vout", "Iout", "Ioutpk"};

} // namespace

// Writes the fixed texts and makes the click connections. It is meant to run once, since a second
// run would connect each button again and one click would then act twice.
void TMainVantor::SetupDetailScreen() {
    for (const char* q : PHASE_QUANTITIES)
        for (int n = 1; n <= 3; ++n)
            Control<QLabel>(qPrintable(QString("LabelDetail%1L%2").arg(q).arg(n)))
                ->setText(QString("L%1").arg(n));
    for (const ROW_NAME& row : ROW_NAMES) Control<QLabel>(row.Control)->setText(row.Text);
    for (int t = 0; t < 13; ++t) {
        auto* image = Control<PictureButton>(TABS[t].Image);
        // A tab without its image is skipped here, and SelectTab and ResetTabs make the same test,
        // so the table may name tabs the window lacks.
        if (!image) continue;
        image->SetPicture(TabPicture(TABS[t], false, image->size()));
        connect(image, &PictureButton::clicked, this, [this, t] { SelectTab(t); });
    }
    auto* home = Control<PictureButton>("ImageDetailHome");
    home->SetPicture(RenderPicture("cmd_home", home->size()));
    connect(home, &PictureButton::clicked, this, &TMainVantor::ImageDetailHomeClick);
    // Which block opens which tab, and from which standard page. The offline page has no bypass
    // entry, in line with DetailLayoutFor, which drops the bypass tab for that layout.
    const struct {
        const char* Image;
        int Tab;
        bool Online;
    } blocks[] = {
        {"ImageStandardInput", 0, true},         {"ImageStandardBypass", 1, true},
        {"ImageStandardBattery", 2, true},       {"ImageStandardOutput", 3, true},
        {"ImageStandardInputOffLine", 0, false}, {"ImageStandardBatteryOffLine", 2, false},
        {"ImageStandardOutputOffLine", 3, false}};
    // The lambda copies b, because the table is local and gone by the time a click arrives.
    for (const auto& b : blocks)
        connect(Control<PictureButton>(b.Image), &PictureButton::clicked, this,
                [this, b] { OpenDetail(b.Tab, b.Online); });
}

namespace {

// Applies one decision to a list of controls. Without a value nothing changes, and names that have
// no control are passed over.
void SetShown(TMainVantor& w, std::initializer_list<const char*> names, std::optional<bool> shown) {
    if (!shown) return;
    for (const char* name : names)
        if (QWidget* c = w.Control(name)) c->setVisible(*shown);
}

// A row of quantity q and phase n with its line (phase 1 also owns the line above it).
void SetRow(TMainVantor& w, const char* q, int n, std::optional<bool> shown) {
    // For "Vin" and phase 2 the names are LabelDetailVin2, LabelDetailVinL2 and LineDetailVin3,
    // since a row owns the line beneath it. Phase 1 takes LineDetailVin2 and also LineDetailVin1.
    // Unlike in SetShown, these controls must all exist.
    if (!shown) return;
    QStringList names{QString("LabelDetail%1%2").arg(q).arg(n),
                      QString("LabelDetail%1L%2").arg(q).arg(n),
                      QString("LineDetail%1%2").arg(q).arg(n + 1)};
    if (n == 1) names << QString("LineDetail%1%2").arg(q).arg(1);
    for (const QString& name : names) w.Control(qPrintable(name))->setVisible(*shown);
}

// A column's header shows while any of its rows does.
void SetHeader(TMainVantor& w, const char* q) {
    bool any = false;
    // Uses isHidden, the row's own setting, because isVisible is false for every row while the
    // page around them is not on screen, and the header would then vanish.
    for (int n = 1; n <= 3; ++n)
        any = any || !w.Control(qPrintable(QString("LabelDetail%1%2").arg(q).arg(n)))->isHidden();
    w.Control(qPrintable(QString("LabelDetail%1").arg(q)))->setVisible(any);
}

void SetChartLabels(TMainVantor& w, std::optional<CHART_LABELS> labels) {
    if (!labels) return;
    // Input and bypass both use the three numbered labels and differ in their prefix, for example
    // "Vin2 (V)" against "Vby2 (V)". Mono hides the three and shows its own label instead.
    bool three = *labels != CHART_LABELS::Mono;
    for (int n = 1; n <= 3; ++n) {
        auto* label = w.Control<QLabel>(qPrintable(QString("LabelChartVin%1").arg(n)));
        label->setVisible(three);
        if (three)
            label->setText(
                QString("%1%2 (V)").arg(*labels == CHART_LABELS::Bypass ? "Vby" : "Vin").arg(n));
    }
    w.Control("LabelChartVin1Mono")->setVisible(!three);
}

} // namespace

// Applies DetailLayoutFor's decisions to the standard and detail screens. It relies on
// ScreenLayout already matching this device, and elements without a decision keep the state the
// previous device left.
void TMainVantor::LayoutUpsScreens(const SM_DEV& dev) {
    DETAIL_LAYOUT d = DetailLayoutFor(dev, ScreenLayout);
    SetShown(
        *this,
        {"LabelTempSystem", "PieTSystemValue", "LabelTempSystemOffLine", "PieTSystemValueOffLine"},
        d.Temperature);
    SetShown(*this,
             {"LabelStandardAutonomy", "LabelStandardAutonomyOffLine", "PanelDetailAutonomy",
              "LabelDetailAutonomybat", "PieStandardValueBattCharge",
              "PieStandardValueBattChargeOffLine", "PanelDetailBattCharge", "LabelDetailChargebat"},
             d.ChargeAndRuntime);
    // These two pages are hidden for whichever device is laid out here; RefreshDbx brings the DBX
    // page up again through ShowSwitchPage.
    SetShown(*this, {"PanelSTS", "PanelDBX"}, false);
    SetShown(*this, {"PanelDetailTabBypass"}, d.BypassTab);
    // Hiding the tab alone would leave its page on screen if it was the selected one.
    if (!d.BypassTab) Control("PanelDetailBypass")->hide();
    SetShown(*this,
             {"PanelStandardInput", "PanelStandardBattery", "PanelDetailTabInput",
              "PanelDetailTabBattery", "ImageStandardDetailOnLine"},
             d.Sources);
    SetChartLabels(*this, d.Chart);
    SetShown(*this, {"LabelValueVin2", "LabelValueVin3", "LabelVin2", "LabelVin3"}, d.ValueFace23);
    SetShown(
        *this,
        {"PieStandardValueLoad2", "PieStandardValueLoad3", "PanelDetailLoad2", "PanelDetailLoad3"},
        d.Loads23);
    // Starts at phase 2 because the layout has no decision about the first voltage row. The
    // currents below have one for each phase, as any of them may be absent.
    for (int n = 2; n <= 3; ++n) {
        SetRow(*this, "Vin", n, d.Vin23);
        SetRow(*this, "Vbypass", n, d.Vbypass23);
        SetRow(*this, "Vout", n, d.Vout23);
    }
    for (int n = 1; n <= 3; ++n) {
        SetRow(*this, "Iin", n, d.Iin[n - 1]);
        SetRow(*this, "Iout", n, d.Iout[n - 1]);
        SetRow(*this, "Ioutpk", n, d.Ioutpk[n - 1]);
    }
    SetShown(*this,
             {"LabelDetailIbat", "LabelDetailIbat1", "LabelDetailIbatL1", "LineDetailIbat1",
              "LineDetailIbat2"},
             d.Ibat);
    SetShown(*this,
             {"LabelDetailTbat", "LabelDetailTbat1", "LabelDetailTbatL1", "LineDetailTbat1",
              "LineDetailTbat2"},
             d.Tbat);
    // Must follow the row updates above, as SetHeader reads the visibility they have just set.
    for (const char* q : {"Vbypass", "Iin", "Iout", "Ioutpk"}) SetHeader(*this, q);
}

// Makes one tab of its group active: swaps the pictures that change, records the flags and shows
// the matching page. The index must be within TABS.
void TMainVantor::SelectTab(int tab) {
    // Selecting the active tab again does nothing, so its picture is not animated a second time.
    // This trusts TabActive to match the pages, which is why ResetTabs clears both.
    if (TabActive[tab]) return;
    for (int t = 0; t < 13; ++t) {
        if (TABS[t].Group != TABS[tab].Group) continue;
        auto* image = Control<PictureButton>(TABS[t].Image);
        // Going from tab 0 to tab 2 swaps the pictures of those two and leaves 1 and 3 alone. The
        // old flag is needed for this test, so it is overwritten afterwards.
        if (image && (t == tab || TabActive[t]))
            image->SwapPicture(TabPicture(TABS[t], t == tab, image->size()), SWAP_MS);
        TabActive[t] = t == tab;
        if (QWidget* page = Control(TABS[t].Page)) page->setVisible(t == tab);
    }
}

// Returns the tabs of every group to idle, not just the detail ones, and hides their pages. The
// next SelectTab then starts from a state with nothing selected and cannot return early.
void TMainVantor::ResetTabs() {
    for (int t = 0; t < 13; ++t) {
        auto* image = Control<PictureButton>(TABS[t].Image);
        if (image && TabActive[t])
            image->SwapPicture(TabPicture(TABS[t], false, image->size()), SWAP_MS);
        TabActive[t] = false;
        if (QWidget* page = Control(TABS[t].Page)) page->hide();
    }
    // The cabinet page belongs to no tab in the table, so the loop does not reach it.
    if (QWidget* cabinet = Control("PanelCBXCabinet")) cabinet->hide();
}

void TMainVantor::OpenDetail(int tab, bool online) {
    // With communication lost the click is ignored and the standard page stays.
    if (CommLost) return;
    QWidget* detail = Control("PanelDetail");
    detail->raise();
    // The tab is chosen before the fade starts, so the detail panel comes in with the right page
    // on it.
    SelectTab(tab);
    FadeBetween(Control(online ? "PanelStandardOnLine" : "PanelStandardOffLine"), detail, FADE_MS);
    CurrentPage = PAGE_DETAIL;
}

void TMainVantor::ImageDetailHomeClick() {
    // The page to return to follows the current layout, not the block that was clicked on the way
    // in.
    bool online = ScreenLayout != LAYOUT_OFFLINE;
    FadeBetween(Control("PanelDetail"),
                Control(online ? "PanelStandardOnLine" : "PanelStandardOffLine"), FADE_MS);
    // Clears the selection so that the next block opened on the standard screen decides the tab.
    ResetTabs();
    CurrentPage = PAGE_STANDARD;
}
