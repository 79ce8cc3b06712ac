// TMainVantor's CBX screen: the cabinet selectors with their outlines and network paths, the
// cabinet drawing with its module slots, the four value tabs, the CBX state line, the CBX
// power-flow diagram and the page steps that open and close the screen.
#include "common/config/ini_structure.h"
#include "gui/animations.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/widget_hint.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/network/remote_items.h"
#include "viewer/screens/cabinets.h"
#include "viewer/screens/cbx_rules.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"

#include <QLabel>

namespace {

constexpr int FADE_MS = 100;
constexpr int SWAP_MS = 100;
constexpr int TAB_INFO_PROPERTY = 4;
constexpr int TAB_CBX_OUTPUT = 9;
constexpr int TEXT_CABINET_STATE = 544;
constexpr int TEXT_ALARMS = 383;
constexpr int TEXT_OTHER_CABINET = 855;
// Marks a cabinet without a remote id, and fills the four ids when no remote item is selected.
constexpr int NO_REMOTE_CABINET = 0xFFFF;
constexpr int SLOTS = 7;
const char* const TABS[] = {"PanelCBXTabInput", "PanelCBXTabBypass", "PanelCBXTabBattery",
                            "PanelCBXTabOutput"};

// Name("PathCBXCabinet", 2) gives "PathCBXCabinetC". The result is a widget name, so the index
// must be 0 to 3.
QByteArray Name(const char* stem, int cabinet) {
    return QByteArray(stem) + char('A' + cabinet);
}
// Slots count from 0 in code and from 1 in widget names: slot 0 of "ImageCBXShelter" is
// "ImageCBXShelter1".
QByteArray Slot(const char* stem, int slot) {
    return QByteArray(stem) + QByteArray::number(slot + 1);
}
// Capital A to D alone count; for other characters the callers skip the entry or stop.
int CabinetOfLetter(char letter) {
    return letter >= 'A' && letter <= 'D' ? letter - 'A' : -1;
}
QPixmap CabinetPicture(bool active, QSize size) {
    return RenderPicture(active ? "block_cabinet_active" : "block_cabinet", size);
}

} // namespace

void TMainVantor::SetupCbxScreen() {
    CabinetOnline = CbxViewReady = true;
    for (int c = 0; c < 4; ++c) {
        auto* image = Control<PictureButton>(Name("ImageCBXCabinet", c));
        image->SetPicture(CabinetPicture(false, image->size()));
        SetWidgetHint(image, QString(QChar('A' + c)));
        // c is captured by value, so each selector keeps its own index after the loop has ended.
        connect(image, &PictureButton::clicked, this, [this, c] { ImageCBXCabinetClick(c); });
    }
    auto* cabinet = Control<PictureButton>("ImageCBXCabinet");
    cabinet->SetPicture(RenderPicture("cbx_cabinet", cabinet->size()));
    for (int j = 0; j < SLOTS; ++j) {
        auto* module = Control<PictureButton>(Slot("ImageCBXShelter", j));
        module->SetPicture(RenderPicture("cbx_module", module->size()));
        SetWidgetHint(module, QString::number(j + 1));
        SetWidgetHint(Control(Slot("ImageCBXStateShelter", j)), QString::number(j + 1));
        Control<QLabel>(Slot("LabelCBXShelter", j))->setText(QString::number(j + 1));
    }
    auto* home = Control<PictureButton>("ImageCBXHome");
    home->SetPicture(RenderPicture("cmd_home", home->size()));
    connect(home, &PictureButton::clicked, this, &TMainVantor::ImageCBXHomeClick);
    auto* info = Control<PictureButton>("ImageCBXCabinetInfo");
    info->SetPicture(RenderPicture("cmd_info", info->size()));
    connect(info, &PictureButton::clicked, this, &TMainVantor::ImageCBXCabinetInfoClick);
    auto* alarm = Control<PictureButton>("ImageCBXAlarm");
    alarm->SetPicture(RenderPicture("cmd_alarm", alarm->size()));
    connect(alarm, &PictureButton::clicked, this, &TMainVantor::ImageCBXAlarmClick);
    Control<QLabel>("LabelCBXTbatL1")->setText("Tbat");
    // Builds names such as "LabelCBXVinL1", so the quantities here have to match the widget names.
    for (const char* q : {"Vin", "Iin", "Vbypass", "Vout", "Iout", "Ioutpk"})
        for (int n = 1; n <= 3; ++n)
            Control<QLabel>(qPrintable(QString("LabelCBX%1L%2").arg(q).arg(n)))
                ->setText(QString("L%1").arg(n));
}

// The refresh of a CBX system by the page it is on (the cabinet view's steps included).
void TMainVantor::RefreshCbx(SM_DEV& dev) {
    // Done before the page is looked at, so the network paths stay current while an offline
    // cabinet makes the switch return early.
    UpdateCbxNetwork(dev);
    // Opening takes several refreshes. A click sets PAGE_CBX_CABINET, one refresh moves an online
    // cabinet to PAGE_CBX_SHOW, and the next fills in the values and opens the screen, which sets
    // PAGE_CBX. The home button sets PAGE_CBX_HOME, and the refresh after it closes the screen and
    // returns to PAGE_STANDARD.
    switch (CurrentPage) {
    case PAGE_CBX_CABINET:
        for (const char* tab : TABS) Control(tab)->setEnabled(CabinetOnline);
        // An offline cabinet waits on this page with its tabs disabled, and the values are not
        // updated meanwhile.
        if (!CabinetOnline) return;
        CurrentPage = PAGE_CBX_SHOW;
        // Lifts the hold the click placed on the module slots, in time for the next refresh to
        // draw them.
        CbxViewReady = true;
        return;
    case PAGE_CBX:
    case PAGE_CBX_SHOW:
        UpdateUpsValues(dev);
        UpdateCbxModules(dev);
        ShowDevicePage(dev);
        // Comes after the updates, so the fade already shows the chosen cabinet's values.
        if (CurrentPage == PAGE_CBX_SHOW) OpenCbxScreen();
        return;
    default:
        UpdateCbxSystemValues(dev);
        ShowDevicePage(dev);
        if (CurrentPage == PAGE_CBX_HOME) CloseCbxScreen();
    }
}

void TMainVantor::OpenCbxScreen() {
    Control<QLabel>("LabelAlarmDesc1")->setText(UiText(TEXT_CABINET_STATE));
    Control("PanelStandardAlarm")->hide();
    for (const char* name : {"PanelCBXAlarm", "PanelCBXState"}) Control(name)->show();
    QWidget* cbx = Control("PanelCBX");
    cbx->raise();
    SelectTab(TAB_CBX_OUTPUT);
    FadeBetween(Control("PanelStandardOnLine"), cbx, FADE_MS);
    Control("PanelIndicator")->hide();
    // Leaves PAGE_CBX_SHOW, without which the next refresh would open the screen and run the fade
    // again.
    CurrentPage = PAGE_CBX;
}

// Undoes OpenCbxScreen and also hides the alarm list, which the user may have left open.
void TMainVantor::CloseCbxScreen() {
    Control<QLabel>("LabelAlarmDesc1")->setText(UiText(TEXT_ALARMS));
    Control("PanelStandardAlarm")->show();
    for (const char* name : {"PanelCBXAlarm", "PanelCBXState", "ListBoxCBXAlarm"})
        Control(name)->hide();
    FadeBetween(Control("PanelCBX"), Control("PanelStandardOnLine"), FADE_MS);
    CurrentPage = PAGE_STANDARD;
}

void TMainVantor::UpdateCbxStateLabels(const SM_DEV& dev) {
    auto show = [this](const char* state, const char* alarm, const STATE_LABELS& labels) {
        auto* s = Control<QLabel>(state);
        auto* a = Control<QLabel>(alarm);
        s->setText(UiText(labels.StateText));
        // Alarm text 0 means that no rule held, and the line is emptied so that an earlier alarm
        // does not remain.
        a->setText(labels.AlarmText ? UiText(labels.AlarmText) : QString());
        SetFontColor(s, labels.Color);
        SetFontColor(a, labels.Color);
    };
    show("LabelStandardState", "LabelStandardAlarm", CbxSystemLabels(dev));
    for (int i = 0; i < 4; ++i) {
        // The position of an entry in the record and its letter are separate things: entry 0 with
        // letter C colours "PathCBXCabinetC" from the data of entry 0.
        int letter = CabinetOfLetter(dev.CbxCabinet[i].Letter);
        if (letter >= 0)
            Control<FlowBlock>(Name("PathCBXCabinet", letter))
                ->SetColor(ArgbColor(CbxCabinetOutline(dev, i)));
    }
    // With no local CBX chosen, the cabinet follows the record's own letter at each update. For a
    // local one SelectLocalCabinet has already set both fields, and they must not be overwritten
    // here.
    if (SelectedCbx == NO_INDEX) {
        int own = CabinetWithLetter(dev, dev.CbxOwnCabinet);
        CabinetKnown = own >= 0;
        if (CabinetKnown) SelectedCabinet = own;
    }
    // SelectedCabinet may still hold an earlier index while CabinetKnown is false, hence the -1,
    // which yields the labels of a cabinet without data.
    show("LabelCBXState", "LabelCBXAlarm",
         CbxCabinetLabels(dev, CabinetKnown ? SelectedCabinet : -1));
}

void TMainVantor::ImageCBXAlarmClick() {
    QWidget* list = Control("ListBoxCBXAlarm");
    // isHidden reports the list's own flag, whereas isVisible would also be false while a parent
    // is hidden, so the toggle works in both cases.
    list->setVisible(list->isHidden());
    if (!list->isHidden()) list->raise();
}

// The standard screen's system picture: the present cabinets' selectors, then the cabinet
// the system is read through.
void TMainVantor::ShowCbxCabinets(const SM_DEV& dev) {
    // Hidden first, because the loop below can only show: a cabinet gone from the record would
    // otherwise keep its selector.
    for (int c = 0; c < 4; ++c) Control(Name("PanelCBXCabinet", c))->hide();
    for (const CBX_CABINET& entry : dev.CbxCabinet) {
        int letter = CabinetOfLetter(entry.Letter);
        // Bit 0 of alarm byte 4 keeps the selector hidden even though the entry has a valid
        // letter.
        if (letter >= 0 && !(entry.Alarms[4] & 0x01))
            Control(Name("PanelCBXCabinet", letter))->show();
    }
    int own = CabinetOfLetter(dev.CbxOwnCabinet);
    // Takes the same path as a user's click, including the change to PAGE_CBX_CABINET, so the
    // coming refreshes open the CBX screen.
    if (own >= 0) ImageCBXCabinetClick(own);
    // Placed after the selection because SelectRemoteCabinet may hide the panel; OpenCbxScreen
    // hides it again.
    Control("PanelIndicator")->show();
    Control("PanelIndicator")->raise();
}

void TMainVantor::ImageCBXCabinetClick(int cabinet) {
    const char letter = char('A' + cabinet);
    // A direct connection reaches one cabinet. For another letter the message appears and
    // selection, tabs and page stay as they were.
    if (DirectMode && CurrentDevice.Snapshot().CbxOwnCabinet != letter) {
        MessageContext = MSG_CBX;
        return ShowMessagePanel(UiText(TEXT_OTHER_CABINET));
    }
    if (!CbxCabinetSel[cabinet]) {
        for (int c = 0; c < 4; ++c) {
            // Touches just the cabinet chosen and the one selected before, so the others do not
            // run a picture change. Going from B to C swaps those two and leaves A and D alone.
            if (c != cabinet && !CbxCabinetSel[c]) continue;
            auto* image = Control<PictureButton>(Name("ImageCBXCabinet", c));
            image->SwapPicture(CabinetPicture(c == cabinet, image->size()), SWAP_MS);
            CbxCabinetSel[c] = c == cabinet;
        }
    }
    ResetTabs();
    // Holds back UpdateCbxModules until RefreshCbx has reached the show step, so slots are not
    // drawn while the selection is changing.
    CbxViewReady = false;
    CurrentPage = PAGE_CBX_CABINET;
    // A chosen local CBX finds its cabinets through the INI entry, otherwise the ids of the remote
    // item are used.
    if (SelectedCbx != NO_INDEX)
        SelectLocalCabinet(cabinet, letter);
    else
        SelectRemoteCabinet(cabinet);
}

void TMainVantor::SelectLocalCabinet(int cabinet, char letter) {
    // Guards the index into INI.Modular below.
    if (SelectedCbx >= MAX_MODULAR) return;
    int index = CabinetDevice(INI.Modular[SelectedCbx], cabinet);
    if (index < 0) return;
    const SM_DEV* device = ViewerDevice(index);
    // Taken before SelectedDevice changes, so both lookups below search the record that was on
    // show at the click.
    SM_DEV shown = CurrentDevice.Snapshot();
    // False for a null device as well, so the code after this block may dereference it.
    if (!CabinetAnswers(device)) {
        // The record shown stays that of the cabinet in use.
        int entry = CabinetWithLetter(shown, letter);
        CabinetKnown = entry >= 0;
        if (!CabinetKnown) return;
        SelectedCabinet = entry;
        // Keeps RefreshCbx waiting on the cabinet page. SelectedCabinet is already set, so the
        // state lines can show what the current record says about this cabinet.
        CabinetOnline = false;
        return;
    }
    SelectedDevice = static_cast<WORD>(index);
    // Searches for the letter the device reports as its own, not for the one that was clicked.
    int entry = CabinetWithLetter(shown, device->CbxOwnCabinet);
    CabinetKnown = entry >= 0;
    if (!CabinetKnown) return;
    SelectedCabinet = entry;
    CabinetOnline = true;
}

void TMainVantor::SelectRemoteCabinet(int cabinet) {
    const TUPSData* item = SelectedRemoteItem();
    const int ids[] = {item ? item->RemoteCBXId.RemoteCBXIdA : NO_REMOTE_CABINET,
                       item ? item->RemoteCBXId.RemoteCBXIdB : NO_REMOTE_CABINET,
                       item ? item->RemoteCBXId.RemoteCBXIdC : NO_REMOTE_CABINET,
                       item ? item->RemoteCBXId.RemoteCBXIdD : NO_REMOTE_CABINET};
    int id = ids[cabinet];
    // An id below REMOTE_FIRST_ID would make RemoteIndex negative. In both cases the selection
    // ends here and the indicator is taken away.
    if (id == NO_REMOTE_CABINET || id < REMOTE_FIRST_ID) {
        Control("PanelIndicator")->hide();
        return;
    }
    RemoteIndex = id - REMOTE_FIRST_ID;
    // Direct mode goes on without a browse entry; otherwise a failed TargetBrowseEntry ends the
    // selection before the cabinet counts as online.
    if (!DirectMode && !TargetBrowseEntry()) return;
    CabinetOnline = true;
    // Started last, when RemoteIndex and CabinetOnline already describe the new target.
    ProbeThenSelect();
}

// The direct-address item, or the remote item last chosen in the list.
const TUPSData* TMainVantor::SelectedRemoteItem() const {
    int id = DirectMode ? REMOTE_FIRST_ID : RemoteItemId;
    for (const TUPSData& item : DeviceList)
        if (!IsLocalKind(item.Type) && item.UPSId == id) return &item;
    return nullptr;
}

void TMainVantor::UpdateCbxModules(const SM_DEV& dev) {
    if (!CbxViewReady) return;
    for (int j = 0; j < SLOTS; ++j) {
        QWidget* slot = Control(Slot("PanelCBXShelter", j));
        int icon = ModuleStateIcon(dev, j);
        // A slot without a module is hidden and its picture left alone, since -1 names no icon.
        if (icon < 0) {
            slot->hide();
            continue;
        }
        auto* state = Control<PictureButton>(Slot("ImageCBXStateShelter", j));
        state->SetPicture(RenderPicture(ModuleStateName(icon), state->size()));
        // Shown after the new picture is in place, so a returning module does not appear with its
        // old icon.
        slot->show();
    }
    if (CabinetOnline) Control("PanelCBXCabinet")->show();
}

void TMainVantor::UpdateCbxNetwork(const SM_DEV& dev) {
    auto path = [this](int c) { return Control<FlowBlock>(Name("PathCBXNetwork", c)); };
    // For a local CBX the colours come from the links of the configured devices, so several paths
    // can be normal at once.
    if (SelectedCbx != NO_INDEX) {
        if (SelectedCbx >= MAX_MODULAR) return;
        for (int c = 0; c < 4; ++c) {
            int index = CabinetDevice(INI.Modular[SelectedCbx], c);
            // The path of a cabinet without a configured device keeps the colour it has.
            if (index < 0) continue;
            bool answers = CabinetAnswers(ViewerDevice(index));
            path(c)->SetColor(ArgbColor(answers ? COLOR_NORMAL : COLOR_ALARM));
        }
        return;
    }
    int own = CabinetOfLetter(dev.CbxOwnCabinet);
    if (own < 0) return;
    // Without local devices the record vouches for one cabinet, its own; the other paths show no
    // data.
    for (int c = 0; c < 4; ++c)
        path(c)->SetColor(ArgbColor(c == own ? COLOR_NORMAL : COLOR_NO_DATA));
}

void TMainVantor::UpdateCbxFlow(const SM_DEV& dev) {
    ShowOnlineFlow(CbxFlow(dev));
}

void TMainVantor::ImageCBXHomeClick() {
    ResetTabs();
    // Just marks the request; the next RefreshCbx updates the system values and then closes the
    // screen.
    CurrentPage = PAGE_CBX_HOME;
}

void TMainVantor::ImageCBXCabinetInfoClick() {
    // With the link lost the click has no effect and the current page stays.
    if (CommLost) return;
    QWidget* info = Control("PanelInfo");
    info->raise();
    SelectTab(TAB_INFO_PROPERTY);
    FadeBetween(Control("PanelCBX"), info, FADE_MS);
    // RefreshCbx handles this page in its default branch: the system values keep updating, and the
    // CBX screen is not closed because that needs PAGE_CBX_HOME.
    CurrentPage = PAGE_CBX_INFO;
}
