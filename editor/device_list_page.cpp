/*
 * Shows the configured devices, CBX systems, groups and sensors as rows under six tabs, and starts
 * adding, editing and deleting them in INICopy. The selected tab lives in the form's
 * ConfigTabSelected flags, and each row carries the slot of its entry, which the click handlers
 * pass on to the editing pages. Deleting takes two steps: AskDelete leaves the row and a state
 * number in the form, and ConfirmClick acts on them. The poll rate is stored only when ReturnClick
 * accepts it on leaving the page.
 */
#include "editor/device_list_page.h"

#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "editor/cbx_system_page.h"
#include "editor/device_page.h"
#include "editor/form_setup.h"
#include "editor/group_events_page.h"
#include "editor/page_controls.h"
#include "editor/parallel_group_page.h"
#include "editor/sensor_page.h"
#include "gui/find_parent.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/number_reader.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

// Panel and Image are object names, Picture a picture name, Title and Hint text slots. Panel also
// serves as the style selector in SetTabLook.
struct TabLook {
    const char* Panel;
    const char* Image;
    const char* Picture;
    int Title;
    int Hint;
};
// Indexed by tab number, which also sets the tab's height on the page, so the rows must follow the
// order of the TAB_ constants.
constexpr TabLook TabLooks[TAB_COUNT] = {
    {"PanelTabUps", "ImageTabUps", "device_0", 300, 524},
    {"PanelTabCBX", "ImageTabCBX", "block_battery", 219, 526},
    {"PanelTabSts", "ImageTabSts", "block_input", 218, 528},
    {"PanelTabCBXSystem", "ImageTabCBXSystem", "block_property", 271, 527},
    {"PanelTabParallelGroup", "ImageTabParallelGroup", "block_parallel", 149, 525},
    {"PanelTabSensor", "ImageTabSensor", "block_sensor", 353, 529},
};

// The row pictures of the image list: UPS, CBX cabinet, STS, CBX system, group, sensor.
constexpr const char* RowPictures[] = {"device_0",       "block_battery",  "block_input",
                                       "block_property", "block_parallel", "block_sensor"};
// These values index RowPictures; a new picture goes to the same place in both.
enum ROW_PICTURE {
    PICTURE_UPS,
    PICTURE_CBX,
    PICTURE_STS,
    PICTURE_CBXSYSTEM,
    PICTURE_GROUP,
    PICTURE_SENSOR
};

constexpr QSize TAB_SIZE{64, 56};
constexpr int LIST_X = 110;

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The model code as the row shows it: a DBX unit's '4' in the sixth place reads as '3'.
QString ModelLine(const INI_UPS& device) {
    std::string code = device.Type;
    // The length test comes first, so a code of five characters or fewer is shown unchanged.
    if (code.size() > 5 && code[5] == '4') code[5] = '3';
    return QString::fromStdString(code);
}

} // namespace

// Builds the controls once and leaves them without data: Enter fills them from INICopy and selects
// the first tab. The layer and its Return and Confirm buttons come from the form's page table,
// which must therefore be set up before this page is made.
DeviceListPage::DeviceListPage(TFormSetup* form) : QObject(form), Form(form) {
    QWidget* layer = form->Pages[PAGE_CONFIG].Layer;
    BuildTabs(layer);
    LabelDevicesList = MakeControl<QLabel>(layer, "LabelDevicesList", {LIST_X, 84, 580, 28});
    LabelDevicesList->setFont(PixelFont(QStringLiteral("Tahoma"), 18, true));
    auto* line = new QFrame(layer);
    line->setObjectName(QStringLiteral("LineDevicesList"));
    line->setGeometry(LIST_X, 114, 600, 2);
    line->setStyleSheet(QStringLiteral("background: #00aef0;"));
    ListBoxDevices = new QListWidget(layer);
    ListBoxDevices->setObjectName(QStringLiteral("ListBoxDevices"));
    ListBoxDevices->setGeometry(LIST_X, 122, 600, 300);
    ListBoxDevices->setAlternatingRowColors(true);
    ListBoxDevices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BuildSwitches(layer);

    ImageAddListItemConfig =
        MakeCommandImage(layer, "ImageAddListItemConfig", "cmd_add", {736, 434});
    form->Texts.AddHint(ImageAddListItemConfig, 519);
    form->OnClick(ImageAddListItemConfig, [this] { AddClick(); });

    const PageControls& c = form->Pages[PAGE_CONFIG];
    form->OnClick(c.Return, [this] { ReturnClick(); });
    form->OnClick(c.Confirm, [this] { ConfirmClick(); });
}

void DeviceListPage::BuildTabs(QWidget* layer) {
    for (int t = 0; t < TAB_COUNT; ++t) {
        const TabLook& look = TabLooks[t];
        auto* panel = new QFrame(layer);
        panel->setObjectName(QString::fromLatin1(look.Panel));
        panel->setGeometry(20, 16 + t * 72, TAB_SIZE.width(), TAB_SIZE.height());
        auto* image = new PictureButton(panel);
        image->setObjectName(QString::fromLatin1(look.Image));
        image->setGeometry(QRect(QPoint(), TAB_SIZE));
        image->SetPicture(RenderPicture(QString::fromLatin1(look.Picture), {40, 40}));
        Form->Texts.AddHint(image, look.Hint);
        Form->OnClick(image, [this, t] { TabClick(t); });
        Tabs[t] = panel;
        TabImages[t] = image;
    }
    // The group tab's disabled look takes the clicks; the CBX system tab's passes them on.
    auto disabled = [this](int t, const char* name) {
        // The cover is made after the picture in the same panel, so it stacks above it. It starts
        // hidden; UpdateTabAvailability shows and hides it.
        auto* cover = new QLabel(Tabs[t]);
        cover->setObjectName(QString::fromLatin1(name));
        cover->setGeometry(QRect(QPoint(), TAB_SIZE));
        cover->setStyleSheet(QStringLiteral("background: rgba(167, 167, 167, 200);"));
        cover->hide();
        return cover;
    };
    ImageTabCBXSystemDisabled = disabled(TAB_CBXSYSTEM, "ImageTabCBXSystemDisabled");
    // Without a cabinet the CBX system tab only looks grey and its list still opens, while the
    // group tab is really locked until there are two UPS devices.
    ImageTabCBXSystemDisabled->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImageTabParallelGroupDisabled = disabled(TAB_PARALLELGROUP, "ImageTabParallelGroupDisabled");
    for (int t = 0; t < TAB_COUNT; ++t) SetTabLook(t, false);
}

void DeviceListPage::SetTabLook(int tab, bool selected) {
    // The selector names the panel itself, so the background and rounded corners do not pass on to
    // other frames inside it.
    Tabs[tab]->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border-radius: 6px; }")
            .arg(QString::fromLatin1(TabLooks[tab].Panel),
                 selected ? QStringLiteral("#00aef0") : QStringLiteral("#a7a7a7")));
}

void DeviceListPage::BuildSwitches(QWidget* layer) {
    GroupBoxParallelFunctionality = new QGroupBox(layer);
    GroupBoxParallelFunctionality->setObjectName(QStringLiteral("GroupBoxParallelFunctionality"));
    GroupBoxParallelFunctionality->setGeometry(LIST_X, 430, 600, 112);
    Form->Texts.AddText(GroupBoxParallelFunctionality, 145);
    struct SwitchRow {
        const char* Switch;
        const char* Label;
        int Slot;
        QCheckBox** Field;
    };
    // Field points at the member that receives the new switch, so the loop below can create all
    // three and still leave each one reachable by name.
    const SwitchRow rows[] = {
        {"SwitchDisableAction", "LabelDisableAction", 146, &SwitchDisableAction},
        {"SwitchParallelAlarmCommLost", "LabelParallelAlarmCommLost", 147,
         &SwitchParallelAlarmCommLost},
        {"SwitchParallelDisableShutdown", "LabelParallelDisableShutdown", 148,
         &SwitchParallelDisableShutdown},
    };
    for (int i = 0; i < 3; ++i) {
        *rows[i].Field = MakeControl<QCheckBox>(GroupBoxParallelFunctionality, rows[i].Switch,
                                                {14, 24 + i * 28, 24, 24});
        Form->Texts.AddText(MakeControl<QLabel>(GroupBoxParallelFunctionality, rows[i].Label,
                                                {46, 24 + i * 28, 540, 24}),
                            rows[i].Slot);
    }
    // The toggled signal also comes when code changes the switch, not just on a user's click;
    // SetParallelSwitches blocks it for that reason.
    connect(SwitchDisableAction, &QCheckBox::toggled, this,
            [this] { Form->Guarded([this] { SwitchDisableActionSwitch(); }); });
    // Both boxes start at the same place under the list and begin hidden. TabClick shows at most
    // one of them: this one for groups, the other for the three device tabs.
    GroupBoxParallelFunctionality->hide();

    GroupBoxUpdateFrequency = new QGroupBox(layer);
    GroupBoxUpdateFrequency->setObjectName(QStringLiteral("GroupBoxUpdateFrequency"));
    GroupBoxUpdateFrequency->setGeometry(LIST_X, 430, 600, 70);
    Form->Texts.AddText(GroupBoxUpdateFrequency, 347);
    Form->Texts.AddText(
        MakeControl<QLabel>(GroupBoxUpdateFrequency, "LabelUpdateFrequency", {14, 30, 400, 26}),
        34);
    EditUpdateFrequency = new QLineEdit(GroupBoxUpdateFrequency);
    EditUpdateFrequency->setObjectName(QStringLiteral("EditUpdateFrequency"));
    EditUpdateFrequency->setGeometry(440, 30, 100, 26);
    GroupBoxUpdateFrequency->hide();
}

int DeviceListPage::SelectedTab() const {
    // TabClick keeps at most one flag set; were there more, the lowest tab would win. NO_TAB is
    // the answer until a first tab has been chosen.
    for (int t = 0; t < TAB_COUNT; ++t)
        if (Form->ConfigTabSelected[t]) return t;
    return NO_TAB;
}

void DeviceListPage::Enter() {
    // Availability and fields are read from INICopy afresh on each entry, so a rate typed but not
    // stored is replaced by the stored one.
    UpdateTabAvailability();
    EditUpdateFrequency->setText(QString::number(INICopy.Network.CheckRate));
    SetParallelSwitches();
    // TabClick returns at once when its tab is already selected, so the list must be filled
    // directly in that case or it would keep its old rows.
    if (SelectedTab() == TAB_UPS)
        FillList(TAB_UPS); // the texts of the language now in force
    else
        TabClick(TAB_UPS);
}

void DeviceListPage::UpdateTabAvailability() {
    // With one UPS the group tab is covered, with two it is free. Run this after a change in the
    // number of devices.
    ImageTabParallelGroupDisabled->setVisible(CountDevices(INICopy, TAB_UPS) < 2);
    ImageTabCBXSystemDisabled->setVisible(CountDevices(INICopy, TAB_CBX) == 0);
}

void DeviceListPage::SetParallelSwitches() {
    // Loading stored values must not act like a user's click: unblocked, ticking the first switch
    // would run the handler that ticks the third.
    const QSignalBlocker quiet(SwitchDisableAction);
    SwitchDisableAction->setChecked(INICopy.System.DeviceActions != 0);
    SwitchParallelAlarmCommLost->setChecked(INICopy.System.LostCommRaiseAlarm != 0);
    SwitchParallelDisableShutdown->setChecked(INICopy.System.DisableShutdownForSingleUPS != 0);
}

void DeviceListPage::TabClick(int tab) {
    // The old tab has to be read before the flags are cleared below, or its highlight could not be
    // taken away.
    const int selected = SelectedTab();
    if (selected == tab) return;
    if (selected != NO_TAB) SetTabLook(selected, false);
    SetTabLook(tab, true);
    std::fill(std::begin(Form->ConfigTabSelected), std::end(Form->ConfigTabSelected), false);
    Form->ConfigTabSelected[tab] = true;
    LabelDevicesList->setText(UiText(TabLooks[tab].Title));
    GroupBoxParallelFunctionality->setVisible(tab == TAB_PARALLELGROUP);
    // The three device tabs come first in the tab order, and this comparison relies on it, as do
    // those in AskDelete.
    GroupBoxUpdateFrequency->setVisible(tab <= TAB_STS);
    FillList(tab);
}

// Rebuilds the list from INICopy for the given tab, which need not be compared with the selected
// one. A click handler of a row must not call this directly, since it deletes the row together
// with the button being clicked.
void DeviceListPage::FillList(int tab) {
    // The rows go at once, not on a later turn of the loop: none of them may take a click.
    for (int i = 0; i < ListBoxDevices->count(); ++i)
        delete ListBoxDevices->itemWidget(ListBoxDevices->item(i));
    ListBoxDevices->clear();
    ListBoxDevices->setFocus();
    switch (tab) {
    case TAB_UPS:
    case TAB_CBX:
    case TAB_STS:
        AddDeviceRows(tab);
        break;
    case TAB_CBXSYSTEM:
        // The slot i goes into the row, not the row's place in the list; unused entries get no
        // row.
        for (int i = 0; i < MAX_MODULAR; ++i)
            if (EntryUsed(INICopy.Modular[i].Name))
                AddRow(i, PICTURE_CBXSYSTEM, Utf8(INICopy.Modular[i].Name), QStringLiteral("---"),
                       UiText(134) + QStringLiteral(" - ") + UiText(192), false);
        break;
    case TAB_PARALLELGROUP:
        // The last argument gives group rows a third button, which opens the events of the group.
        for (int i = 0; i < MAX_GROUP; ++i)
            if (EntryUsed(INICopy.Group[i].Name))
                AddRow(i, PICTURE_GROUP, Utf8(INICopy.Group[i].Name), QStringLiteral("---"),
                       UiText(134) + QStringLiteral(" - ") + UiText(192), true);
        break;
    case TAB_SENSOR:
        for (int i = 0; i < MAX_SENSOR; ++i) {
            const INI_SENSOR& s = INICopy.Sensor[i];
            if (!EntryUsed(s.Name)) continue;
            // Types 0 to 2 are named by texts 357 to 359; a higher number leaves the field blank
            // instead of reading an unrelated text.
            const QString kind = s.SensorType <= 2 ? UiText(357 + s.SensorType) : QString();
            AddRow(i, PICTURE_SENSOR, Utf8(s.Name), kind, SensorLine(s), false);
        }
        break;
    default:
        break;
    }
}

void DeviceListPage::AddDeviceRows(int tab) {
    // All three device kinds share the UPS array, so row and slot numbers differ: with a UPS in
    // slots 0 and 2 and a cabinet in slot 1, the second row of the UPS tab carries slot 2.
    for (int i = 0; i < MAX_UPS; ++i) {
        const INI_UPS& u = INICopy.UPS[i];
        if (!EntryUsed(u.Name) || DeviceTab(u) != tab) continue;
        const int picture = tab == TAB_UPS   ? PICTURE_UPS
                            : tab == TAB_CBX ? PICTURE_CBX
                                             : PICTURE_STS;
        AddRow(i, picture, Utf8(u.Name), ModelLine(u), ConnectionLine(u), false);
    }
}

QString DeviceListPage::ConnectionLine(const INI_UPS& device) const {
    const QString dash = QStringLiteral(" - ");
    // Connection 0 shows the port; 2, 5 and 3 show the IP address, with text 422 or 192 telling
    // them apart. Other values show text 242 alone, without an address.
    switch (device.Connection) {
    case 0:
        return UiText(191) + dash + Utf8(device.Port);
    case 2:
    case 5:
        return UiText(134) + dash + UiText(422) + dash + Utf8(device.IPAddress);
    case 3:
        return UiText(134) + dash + UiText(192) + dash + Utf8(device.IPAddress);
    default:
        return UiText(242);
    }
}

QString DeviceListPage::SensorLine(const INI_SENSOR& sensor) const {
    // A number naming no device shows no device name.
    const int d = SensorDevice(INICopy, sensor.IndexUPS);
    const QString name = d >= 0 ? Utf8(INICopy.UPS[d].Name) : QString();
    return name + QStringLiteral(" - ") + QString::number(sensor.IndexSensor);
}

void DeviceListPage::AddRow(int index, int picture, const QString& name, const QString& info,
                            const QString& connect, bool events) {
    // Each button takes 64 pixels at the right end of the row: three for a group, two otherwise.
    // The width is handed to MakeListRow together with the texts.
    const int buttons = events ? 192 : 128;
    const QString lines[3] = {name, info, connect};
    auto* row = MakeListRow(ListBoxDevices, index,
                            RenderPicture(QString::fromLatin1(RowPictures[picture]), {40, 40}),
                            lines, buttons);
    // Buttons start 9 pixels into their area, so a group row has them at 9, 73 and 137, and other
    // rows at 9 and 73.
    int x = LIST_ROW_WIDTH - buttons + 9;
    if (events) {
        PictureButton* jobs =
            AddRowImage(Form, row, "image_parallel_jobs", QStringLiteral("cmd_event_log"), x, 77);
        Form->OnClick(jobs, [this, jobs] { OpenGroupEvents(RowOf(jobs)); });
        x += 64;
    }
    PictureButton* modify =
        AddRowImage(Form, row, "image_modify", QStringLiteral("cmd_setup"), x, 522);
    PictureButton* cancel =
        AddRowImage(Form, row, "image_cancel", QStringLiteral("cmd_close"), x + 64, 521);
    // The handlers hold the button and look up its row at the click. A null result is harmless, as
    // EditRow, AskDelete and OpenGroupEvents return on it.
    Form->OnClick(modify, [this, modify] { EditRow(RowOf(modify)); });
    Form->OnClick(cancel, [this, cancel] { AskDelete(RowOf(cancel)); });
    // Last: a row put into a list already shown shows only the parts it has by then.
    row->PutInto(ListBoxDevices);
}

void DeviceListPage::AddClick() {
    const int tab = SelectedTab();
    if (tab == NO_TAB) return;
    // A refusal is the text slot of its reason, and 0 lets the entry be added, so the value serves
    // as both test and message.
    if (const int refusal = AddRefusal(INICopy, tab)) {
        Form->ShowPageMessage(PAGE_CONFIG, UiText(refusal), true);
        return;
    }
    if (tab == TAB_PARALLELGROUP) {
        // A refused group has already shown its message, and the switches are then left unstored.
        // Otherwise they go into INICopy before the page changes, because SetParallelSwitches
        // reads them back from there.
        if (!OpenParallelGroup(NEW_GROUP)) return;
        INICopy.System.DeviceActions = SwitchDisableAction->isChecked() ? 1 : 0;
        INICopy.System.LostCommRaiseAlarm = SwitchParallelAlarmCommLost->isChecked() ? 1 : 0;
        INICopy.System.DisableShutdownForSingleUPS =
            SwitchParallelDisableShutdown->isChecked() ? 1 : 0;
        Form->FadeIn(PAGE_PARALLEL);
        return;
    }
    // 255 in place of a slot asks the page for a new entry; groups use NEW_GROUP above.
    OpenEntry(tab, 255);
}

void DeviceListPage::EditRow(TListBoxItem* row) {
    if (!row) return;
    // A click on a button inside the row does not by itself select the row, so it is made current
    // here.
    ListBoxDevices->setCurrentItem(row->Item);
    const int tab = SelectedTab();
    if (tab != NO_TAB) OpenEntry(tab, row->UPSIndex);
}

void DeviceListPage::OpenEntry(int tab, int slot) {
    switch (tab) {
    case TAB_UPS:
    case TAB_CBX:
    case TAB_STS:
        // The tab's distance from TAB_UPS is passed on as the device kind. This stops the build if
        // the two orders ever part.
        static_assert(TAB_CBX - TAB_UPS == DEVKIND_CBX && TAB_STS - TAB_UPS == DEVKIND_STS);
        // The page is filled before it fades in, and only a result of 0 lets it appear; otherwise
        // this page stays and shows the reason. The other cases follow the same pattern.
        if (Form->DeviceEditor->FillDevicePage(tab - TAB_UPS, slot) == 0)
            Form->FadeIn(PAGE_DEVICE);
        else
            Form->ShowPageMessage(PAGE_CONFIG, UiText(244), true);
        break;
    case TAB_CBXSYSTEM:
        if (Form->CBXSystemEditor->OpenCBXSystem(slot) == 0)
            Form->FadeIn(PAGE_CBXSYSTEM);
        else
            Form->ShowPageMessage(PAGE_CONFIG, UiText(440), true);
        break;
    case TAB_SENSOR:
        OpenSensor(slot);
        break;
    case TAB_PARALLELGROUP:
        if (OpenParallelGroup(slot)) Form->FadeIn(PAGE_PARALLEL);
        break;
    default:
        break;
    }
}

bool DeviceListPage::OpenParallelGroup(int slot) {
    // Fills the group page but leaves the fading to the caller, so that AddClick can store its
    // switches in between.
    if (Form->GroupEditor->OpenParallelGroup(slot) == 0) return true;
    Form->ShowPageMessage(PAGE_CONFIG, UiText(295), true);
    return false;
}

void DeviceListPage::OpenGroupEvents(TListBoxItem* row) {
    if (!row) return;
    ListBoxDevices->setCurrentItem(row->Item);
    Form->GroupEventsEditor->Open(row->UPSIndex);
    Form->FadeIn(PAGE_PARALLELJOBS);
}

void DeviceListPage::OpenSensor(int slot) {
    // Two failures are told apart here: result 1 shows text 375, any other nonzero result text
    // 481.
    const int result = Form->SensorEditor->OpenSensor(slot);
    if (result == 0)
        Form->FadeIn(PAGE_SENSOR);
    else
        Form->ShowPageMessage(PAGE_CONFIG, UiText(result == 1 ? 375 : 481), true);
}

void DeviceListPage::AskDelete(TListBoxItem* row) {
    if (!row) return;
    ListBoxDevices->setCurrentItem(row->Item);
    const int tab = SelectedTab();
    if (tab <= TAB_STS) {
        // Devices are checked before the question is put, so the user is never asked to confirm a
        // deletion that would be refused. The other kinds have no such check here.
        if (const int refusal = DeviceDeleteRefusal(INICopy, row->UPSIndex)) {
            Form->ShowPageMessage(PAGE_CONFIG, UiText(refusal), true);
            return;
        }
    }
    // These numbers are the cases of the switch in ConfirmClick: 0 device, 1 CBX system, 2 group,
    // 3 sensor. Change both together.
    Form->MessageState = tab <= TAB_STS             ? 0
                         : tab == TAB_CBXSYSTEM     ? 1
                         : tab == TAB_PARALLELGROUP ? 2
                                                    : 3;
    // Nothing is deleted yet; the row is kept for ConfirmClick, which takes the slot from it.
    Form->MessageItem = row;
    Form->ShowPageMessage(PAGE_CONFIG, UiText(247), false);
}

void DeviceListPage::ConfirmClick() {
    auto* row = qobject_cast<TListBoxItem*>(Form->MessageItem.data());
    // Without a remembered list row, or while another page is in front, the click does nothing.
    if (!row || Form->FacingPage() != PAGE_CONFIG) return;
    // The slot is copied now because FillList deletes the row before the case ends.
    const int d = row->UPSIndex;
    switch (Form->MessageState) {
    case 0:
        DeleteDevice(INICopy, d);
        // The count has changed: deleting one of two UPS devices leaves one and covers the group
        // tab.
        UpdateTabAvailability();
        // State 0 covers three tabs, so the flags decide which of their lists is shown again.
        FillList(Form->ConfigTabSelected[TAB_UPS]   ? TAB_UPS
                 : Form->ConfigTabSelected[TAB_CBX] ? TAB_CBX
                                                    : TAB_STS);
        break;
    case 1:
        DeleteCBXSystem(INICopy, d);
        FillList(TAB_CBXSYSTEM);
        break;
    case 2:
        DeleteGroup(INICopy, d);
        // Shows the group settings as they stand in INICopy after the deletion; ticks not yet
        // stored are replaced.
        SetParallelSwitches();
        FillList(TAB_PARALLELGROUP);
        break;
    case 3:
        DeleteSensor(INICopy, d);
        FillList(TAB_SENSOR);
        break;
    default:
        break;
    }
}

void DeviceListPage::ReturnClick() {
    const std::optional<qint64> rate = ReadWholeNumber(EditUpdateFrequency->text());
    // An empty field skips the conversion message and is refused by the range check below with
    // text 288.
    if (!EditUpdateFrequency->text().isEmpty() && !rate) {
        Form->ShowPageMessage(PAGE_CONFIG, ConversionErrorMessage(EditUpdateFrequency->text()),
                              true);
        return;
    }
    // One byte: what does not fit is refused as a number below 1 is.
    if (!rate || *rate < 1 || *rate > 255) {
        Form->ShowPageMessage(PAGE_CONFIG, UiText(288), true);
        return;
    }
    INICopy.Network.CheckRate = static_cast<BYTE>(*rate);
    // Looking at entry 0 alone is enough only as long as the groups are kept without gaps from the
    // first place on.
    INICopy.System.EnabledGroups = EntryUsed(INICopy.Group[0].Name) ? 1 : 0;
    INICopy.System.DeviceActions = SwitchDisableAction->isChecked() ? 1 : 0;
    INICopy.System.LostCommRaiseAlarm = SwitchParallelAlarmCommLost->isChecked() ? 1 : 0;
    INICopy.System.DisableShutdownForSingleUPS = SwitchParallelDisableShutdown->isChecked() ? 1 : 0;
    Form->TurnBack(PAGE_CONFIG);
}

void DeviceListPage::SwitchDisableActionSwitch() {
    // This works one way: clearing the first switch leaves the third as it is, and the user may
    // clear the third again while the first stays on.
    if (SwitchDisableAction->isChecked()) SwitchParallelDisableShutdown->setChecked(true);
}
