// TMainVantor's standard screen: layout, state line, the two flow diagrams, countdown bars,
// and the flip of the input card.
#include "common/config/device_type.h"
#include "gui/animations.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/level_bar.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"

#include <QLabel>
#include <QListWidget>

void TMainVantor::PrepareStandardScreen(const SM_DEV& dev) {
    std::optional<SCREEN_LAYOUT> layout = ScreenLayoutFor(dev);
    // A type without a layout returns before anything is touched, and ScreenLayout keeps its
    // former value.
    if (!layout) return;
    // Set before the rest because HomePanel, the state line and the on-line flow all go by this
    // member.
    ScreenLayout = *layout;
    bool cbx = dev.DeviceType == DEVTYPE_CBX;
    auto* system = Control<PictureButton>("ImageStandardSystem");
    // Device pictures come in pairs, the normal one followed by its hover picture: 0 to 3 for the
    // usual system and bypass, 4 to 7 for a CBX.
    system->SetPicture(DevicePicture(cbx ? 4 : 0));
    system->SetHoverPicture(DevicePicture(cbx ? 5 : 1));
    auto* bypass = Control<PictureButton>("ImageStandardBypass");
    bypass->SetPicture(DevicePicture(cbx ? 6 : 2));
    bypass->SetHoverPicture(DevicePicture(cbx ? 7 : 3));
    bool offline = ScreenLayout == LAYOUT_OFFLINE;
    Control("PanelStandardOnLine")->setVisible(!offline);
    Control("PanelStandardOffLine")->setVisible(offline);
    // Without input and battery blocks the bypass is the only source.
    bool sources = ScreenLayout != LAYOUT_BYPASS_OUTPUT;
    Control("PanelStandardInput")->setVisible(sources);
    Control("PanelStandardBattery")->setVisible(sources);
    Control<QListWidget>("ListBoxStandardAlarm")->clear();
    Control("PanelDetail")->hide();
    Control("PanelInfo")->hide();
    LayoutUpsScreens(dev);
    SetupSensorPanels(dev);
    // The info labels are emptied here because RefreshInfo leaves some of them unwritten,
    // depending on the type.
    ClearInfoValues();
}

void TMainVantor::UpdateUpsStateLabel(const SM_DEV& dev) {
    Control<QLabel>("LabelStandardAlarm")->setText(QString());
    // Text and colour are found separately: on battery with a fault, the label still reads as on
    // battery but takes the alarm colour.
    STATE_LINE line = UpsStateLine(dev.UPSShutStatus.StatusWord, ScreenLayout);
    auto* label = Control<QLabel>("LabelStandardState");
    label->setText(UiText(line.Text));
    SetFontColor(label, line.Color);
}

namespace {
void Apply(FlowBlock* block, const FLOW_BLOCK& state) {
    block->SetColor(ArgbColor(state.Color));
    block->setVisible(state.Visible);
}
} // namespace

void TMainVantor::UpdateOnlineFlow(const SM_DEV& dev) {
    ShowOnlineFlow(OnlineFlow(dev, ScreenLayout));
}

// Takes a finished flow instead of a record, so the drawing does not depend on where the flow was
// worked out.
void TMainVantor::ShowOnlineFlow(const ONLINE_FLOW& f) {
    Apply(Control<FlowBlock>("RectangleInput"), f.Input);
    Apply(Control<FlowBlock>("RectangleRadd"), f.Rectifier);
    Apply(Control<FlowBlock>("RectangleBattery"), f.Battery);
    Apply(Control<FlowBlock>("RectangleInverter"), f.Inverter);
    Apply(Control<FlowBlock>("RectangleOutput"), f.Output);
    // The bypass path is drawn in three pieces that must look alike. Its inlet is set apart from
    // them, since it can be visible while the path itself is hidden.
    for (const char* name : {"RectangleBypassOut1", "RectangleBypassOut2", "RectangleBypassOut3"})
        Apply(Control<FlowBlock>(name), f.Bypass);
    Apply(Control<FlowBlock>("RectangleBypassIn"), f.BypassIn);
}

void TMainVantor::UpdateOfflineFlow(const SM_DEV& dev) {
    OFFLINE_FLOW f = OfflineFlow(dev.UPSShutStatus.StatusWord);
    Apply(Control<FlowBlock>("RectangleInputOffLine"), f.Input);
    // Rectifier and inverter are each drawn as two blocks here, and both halves take the same
    // state.
    Apply(Control<FlowBlock>("RectangleRadd1OffLine"), f.Rectifier);
    Apply(Control<FlowBlock>("RectangleRadd2OffLine"), f.Rectifier);
    Apply(Control<FlowBlock>("RectangleBatteryOffLine"), f.Battery);
    Apply(Control<FlowBlock>("RectangleInverter1OffLine"), f.Inverter);
    Apply(Control<FlowBlock>("RectangleInverter2OffLine"), f.Inverter);
    Apply(Control<FlowBlock>("RectangleOutputOffLine"), f.Output);
    Apply(Control<FlowBlock>("RectangleSystemOffLine"), f.System);
}

void TMainVantor::UpdateCountdownBars(const SM_DEV& dev) {
    // 0xFFFF means that no countdown is running. It stays when there is no shared header to read,
    // which hides the bars.
    WORD seconds = 0xFFFF;
    SM_HEADER* header = ViewerHeader();
    // A remote device brings the countdown in its own record; for the others it is read from the
    // shared header. The cast to WORD turns a stored -1 into 0xFFFF.
    if (SelectedDevice >= SELECT_REMOTE_FIRST)
        seconds = static_cast<WORD>(dev.RemoteIdentity.Countdown);
    else if (header)
        seconds = static_cast<WORD>(__atomic_load_n(&header->Countdown, __ATOMIC_ACQUIRE));
    // Next remembers its reference between calls, so it is called once per refresh and its one
    // view feeds both bars.
    TCountdownBars::VIEW view = CountdownBars.Next(seconds);
    const char* const panels[] = {"PanelCountdown", "PanelCountdownOffline"};
    const char* const labels[] = {"LabelCountdown", "LabelCountdownOffline"};
    const char* const bars[] = {"ProgressBarCountdown", "ProgressBarCountdownOffline"};
    for (int i = 0; i < 2; ++i) {
        QWidget* panel = Control(panels[i]);
        panel->setVisible(view.Shown);
        if (!view.Shown) continue;
        panel->raise();
        auto* label = Control<QLabel>(labels[i]);
        // Minutes are not carried into hours: 125 seconds read "02:05" and 3600 read "60:00".
        label->setText(QString::asprintf("%02u:%02u", unsigned(view.Seconds / 60),
                                         unsigned(view.Seconds % 60)));
        SetFontColor(label, view.Color);
        auto* bar = Control<LevelBar>(bars[i]);
        bar->SetColor(ArgbColor(view.Color));
        bar->SetValue(view.Percent);
    }
}

void TMainVantor::FlipInputCard(bool online) {
    if (online)
        FlipCard("Layer3DInputGraph", "Layer3DInputDetail");
    else
        FlipCard("Layer3DInputGraphOffLine", "Layer3DInputDetailOffLine");
}

void TMainVantor::ImageStandardAlarmClick() {
    QWidget* list = Control("ListBoxStandardAlarm");
    // isHidden tells the list's own setting even while a parent is not shown, so each click
    // reverses that setting. A list just opened is then raised above its neighbours.
    list->setVisible(list->isHidden());
    if (!list->isHidden()) list->raise();
}
