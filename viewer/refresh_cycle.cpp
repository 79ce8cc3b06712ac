// TMainVantor's two timers: the page of the selected device every second, the list icons
// every ten seconds.
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "viewer/devices/list_icons.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/screens/cabinets.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"

#include "gui/spinner.h"

#include <QListView>
#include <QScrollBar>

namespace {

constexpr BYTE OEM_COMMANDS = 0x01;
constexpr std::time_t REMOTE_ANSWER_LIMIT = 10;

bool IsUps(BYTE type) {
    return type == 8 || type == DEVTYPE_MORVA || type == DEVTYPE_KELTA || type == DEVTYPE_KAVOR ||
           type == DEVTYPE_MORVA_LONG;
}

} // namespace

void TMainVantor::MainTimerTick() {
    SM_HEADER* header = ViewerHeader();
    if (header && ReadFlag(header->Running) && Control("ImageCommand")->isHidden() &&
        (INI.System.OEMMode & OEM_COMMANDS))
        Control("ImageCommand")->show();
    if (SelectedDevice == SELECT_NONE) return;
    // One snapshot per tick: the poll thread may copy the next record meanwhile.
    SM_DEV dev = CurrentDevice.Snapshot();
    if (!CommLost && dev.DataValid) {
        if (dev.DeviceType == DEVTYPE_STS || dev.DeviceType == DEVTYPE_DBX)
            return RefreshSwitchScreen(dev);
        if (LayoutPending) {
            if (DirectMode && dev.DeviceType == DEVTYPE_CBX) ShowDirectItemIcon(ICON_CBX_SYSTEM);
            PrepareStandardScreen(dev);
            LayoutPending = false;
        }
        return RefreshDispatcher(dev);
    }
    if (RemoteSelectTime && std::time(nullptr) - RemoteSelectTime > REMOTE_ANSWER_LIMIT) {
        ShowCommLostPage();
        RemoteSelectTime = 0;
    }
    if (!CommLost || !dev.Name[0]) return;
    if (SelectedCbx != NO_INDEX) return SwitchCabinet();
    ShowCommLostPage();
}

// A CBX system whose selected cabinet went silent follows its first answering cabinet.
void TMainVantor::SwitchCabinet() {
    WORD system = SelectedCbx;
    if (system >= MAX_MODULAR) return ShowCommLostPage();
    for (int c = 0; c < 4; ++c) {
        int index = CabinetDevice(INI.Modular[system], c);
        const SM_DEV* cabinet = ViewerDevice(index);
        if (index < 0 || !CabinetAnswers(cabinet)) continue;
        CommLost = false;
        SelectedDevice = static_cast<WORD>(index);
        char letter = cabinet->CbxOwnCabinet;
        if (CurrentPage != PAGE_NONE && letter >= 'A' && letter <= 'D')
            ImageCBXCabinetClick(letter - 'A');
        return;
    }
    ShowCommLostPage();
}

void TMainVantor::RefreshDispatcher(SM_DEV& dev) {
    if (IsUps(dev.DeviceType)) {
        UpdateUpsValues(dev);
        ShowDevicePage(dev);
        RefreshSensors(dev);
        bool group = SelectedGroup != NO_INDEX && ScreenLayout != LAYOUT_OFFLINE;
        QWidget* tab = Control("PanelSystemTabParallel");
        tab->setVisible(group);
        tab->setEnabled(group);
        if (group) RefreshParallelGroup();
    } else if (dev.DeviceType == DEVTYPE_CBX) {
        RefreshCbx(dev);
    } else {
        return;
    }
    UpdateCountdownBars(dev);
    RefreshItems();
}

void TMainVantor::ShowDevicePage(SM_DEV& dev) {
    bool cbx = dev.DeviceType == DEVTYPE_CBX;
    if (cbx)
        UpdateCbxStateLabels(dev);
    else
        UpdateUpsStateLabel(dev);
    if (!CommLost) {
        UpdateAlarmList(dev);
        RefreshInfo(dev);
    }
    if (cbx)
        UpdateCbxFlow(dev);
    else if (ScreenLayout != LAYOUT_OFFLINE)
        UpdateOnlineFlow(dev);
    else
        UpdateOfflineFlow(dev);
    if (CurrentPage == PAGE_NONE || CurrentPage == PAGE_COMMLOST) {
        for (const char* name : {"PanelIndicator", "PanelNoSelect", "PanelCommLost"})
            Control(name)->hide();
        Control<Spinner>("AniIndicatorCommLost")->Stop();
        Control("PanelUps")->show();
        CurrentPage = PAGE_STANDARD;
    }
}

// The current item's properties into the controls. The lists show only names, details and
// icons, which change with the list tick, so the views are left alone here.
void TMainVantor::RefreshItems() {
    if (TUPSData* item = CurrentItem()) ShowItemProperties(*item, Controls);
}

// A local CBX system stays its item whichever cabinet is read; a remote selection is the
// remote list's chosen item.
TUPSData* TMainVantor::CurrentItem() {
    WORD selected = SelectedDevice, system = SelectedCbx;
    if (selected == SELECT_DIRECT) return const_cast<TUPSData*>(SelectedRemoteItem());
    for (TUPSData& item : DeviceList) {
        if (!IsLocalKind(item.Type)) continue;
        if (system != NO_INDEX ? item.Type == KRXLOCAL && item.CBXId == system
                               : item.UPSId == selected)
            return &item;
    }
    return nullptr;
}

void TMainVantor::TimerUpdateListTick() {
    // The agent may have come up since a start on the private block.
    if (ViewerBlockKind() == BLOCK_KIND::Private) RetryNamedBlock();
    SM_HEADER* header = ViewerHeader();
    if (!header || !ReadFlag(header->Running) || !Model) return;
    QScrollBar* local = ListView(true)->verticalScrollBar();
    int localAt = local->value();
    for (TUPSData& item : DeviceList) {
        if (!IsLocalKind(item.Type)) break;
        const SM_DEV* dev = ViewerDevice(item.UPSId);
        if (dev) item.UPSImage = StateListIcon(item, *dev, [](int i) { return ViewerDevice(i); });
    }
    Model->Refresh();
    local->setValue(localAt);
}
