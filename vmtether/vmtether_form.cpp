/*
 * Builds the configurator's window in code and runs it: servers are entered, their virtual
 * machines retrieved and moved between two lists, and the result saved. The rows themselves hold
 * the data; each TListBoxItem owns a server or machine record, and saving gathers the records from
 * the lists. Questions and errors appear on a panel laid over the window, and MessageState, set
 * before the panel is shown, decides what its buttons do. StartState must be settled before
 * construction, because a failed start leaves only the message and its Close button.
 */
#include "vmtether/vmtether_form.h"

#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "gui/find_parent.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"
#include "vmtether/vmtether_start.h"

#include <QCloseEvent>
#include <QPainter>
#include <array>

namespace {

constexpr int CLIENT_WIDTH = 800;
constexpr int CLIENT_HEIGHT = 714;
constexpr int SERVER_ROW_HEIGHT = 40;
constexpr int VMS_ROW_HEIGHT = 48;
constexpr QSize ROW_PICTURE{32, 32};
constexpr QSize BUTTON_SIZE{46, 46};
constexpr QSize PANEL_BUTTON{164, 48};
constexpr const char* HOVER_MARKER = "#00608a";

// ImageListDevices: the file and whether the entry is its hover look.
struct ROW_PICTURE_FILE {
    const char* Name;
    bool Hover;
};
// The position in this table is the number that the row code passes to DevicesPicture, so entries
// cannot be reordered alone. From 1 to 10 a normal picture is followed directly by its hover look:
// 5 and 6 are the two looks of hv_retrieve.
constexpr std::array<ROW_PICTURE_FILE, 12> ROW_PICTURES = {{
    {"hv_vms", false},
    {"hv_add", false},
    {"hv_add", true},
    {"hv_remove", false},
    {"hv_remove", true},
    {"hv_retrieve", false},
    {"hv_retrieve", true},
    {"hv_dismiss", false},
    {"hv_dismiss", true},
    {"hv_cancel_server", false},
    {"hv_cancel_server", true},
    {"hv_server", false},
}};

QPixmap Picture(const char* name, QSize size, bool hover) {
    return hover ? RenderPicture(name, size, QColor(HOVER_MARKER)) : RenderPicture(name, size);
}

// The object name is more than a label: ApplyTexts, ReadDelay and the tests find controls by it.
// The parent owns the new widget, and the geometry is relative to that parent.
template <class W> W* Named(QWidget* parent, const char* name, const QRect& geometry) {
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    return w;
}

QLabel* NamedLabel(QWidget* parent, const char* name, const QRect& geometry, int pixels = 12,
                   bool bold = false) {
    auto* label = Named<QLabel>(parent, name, geometry);
    label->setFont(PixelFont("Tahoma", pixels, bold));
    return label;
}

QLineEdit* NamedEdit(QWidget* parent, const char* name, const QRect& geometry, int maxLength) {
    auto* edit = Named<QLineEdit>(parent, name, geometry);
    edit->setFont(PixelFont("Tahoma", 12));
    edit->setMaxLength(maxLength);
    return edit;
}

PictureButton* NamedButton(QWidget* parent, const char* name, const QRect& geometry,
                           const char* picture) {
    auto* button = Named<PictureButton>(parent, name, geometry);
    button->SetPicture(Picture(picture, geometry.size(), false));
    button->SetHoverPicture(Picture(picture, geometry.size(), true));
    return button;
}

// Q and S both go through UTF-8, so names outside ASCII survive the way into a record and back.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
std::string S(const QString& text) {
    return text.toStdString();
}

// A whole decimal number; empty counts as 0 where allowEmpty.
bool ToInteger(const QString& text, int& value, bool allowEmpty) {
    if (text.isEmpty() && allowEmpty) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = text.toInt(&ok, 10);
    // toInt alone would also take a leading plus sign and surrounding blanks, so "+5" and " 5" are
    // refused here. A minus sign passes; a caller that needs a lower limit checks it itself.
    // Numbers too large for an int already leave ok false.
    return ok && !text.startsWith('+') && text.trimmed() == text;
}

} // namespace

// An index outside the table gives a null pixmap instead of reading past the array.
QPixmap DevicesPicture(int index) {
    if (index < 0 || index >= static_cast<int>(ROW_PICTURES.size())) return {};
    return Picture(ROW_PICTURES[index].Name, ROW_PICTURE, ROW_PICTURES[index].Hover);
}

TFormConfigHyperV::TFormConfigHyperV(QWidget* parent) : QWidget(parent) {
    setObjectName("FormConfigHyperV");
    // Minimise only: the program ends through its own buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint);
    setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);
    setWindowTitle("Vmtether");
    BuildControls();
    BuildMessagePanel();
    // Stops before ApplyTexts, so the panel keeps its fixed English button texts and does not
    // depend on a loaded language. showEvent makes the same check and loads no settings.
    if (StartState != START_OK) {
        ShowMainMessage(StartStateMessage(StartState), true);
        return;
    }
    // Defaults for a first run; FormShow replaces them when saved settings can be loaded.
    EditLoopCounter->setText("3");
    EditSleepDelay->setText("15");
    SwitchTestScript->setChecked(true);
    ApplyTexts();
}

TFormConfigHyperV::~TFormConfigHyperV() = default;

// Creates the controls without their texts, which ApplyTexts fills in by object name. Positions
// below the banner are relative to the layer that starts at 42, so the save button at 614 sits at
// 656 in the window.
void TFormConfigHyperV::BuildControls() {
    auto* panelLogo = Named<QWidget>(this, "PanelLogo", {0, 0, CLIENT_WIDTH, 42});
    auto* imageLogo = Named<QLabel>(panelLogo, "ImageLogo", {0, 0, CLIENT_WIDTH, 42});
    imageLogo->setPixmap(RenderPicture("banner", BANNER_SIZE).copy(0, 0, CLIENT_WIDTH, 42));
    auto* title = NamedLabel(panelLogo, "LabelTitle", {64, 8, 520, 26}, 18, true);
    auto* version = NamedLabel(panelLogo, "LabelVersion", {600, 12, 184, 20}, 12);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {title, version}) label->setStyleSheet("color: #003875;");

    auto* layer = Named<QWidget>(this, "MainLayer", {0, 42, CLIENT_WIDTH, CLIENT_HEIGHT - 42});
    auto* shut = Named<QGroupBox>(layer, "GroupBoxShutParam", {12, 6, 776, 62});
    NamedLabel(shut, "LabelLoopCounter", {12, 28, 100, 22});
    // Nine characters keep the number within an int: the largest entry is 999999999.
    EditLoopCounter = NamedEdit(shut, "EditLoopCounter", {116, 26, 60, 24}, 9);
    NamedLabel(shut, "LabelSleepDelay", {204, 28, 130, 22});
    EditSleepDelay = NamedEdit(shut, "EditSleepDelay", {336, 26, 60, 24}, 9);
    NamedLabel(shut, "LabelTestScript", {430, 28, 180, 22});
    SwitchTestScript = Named<QCheckBox>(shut, "SwitchTestScript", {612, 28, 24, 22});

    auto* server = Named<QGroupBox>(layer, "GroupBoxServerParam", {12, 74, 776, 96});
    NamedLabel(server, "LabelServerName", {12, 22, 140, 18});
    NamedLabel(server, "LabelServerDomain", {162, 22, 140, 18});
    NamedLabel(server, "LabelUsername", {312, 22, 140, 18});
    NamedLabel(server, "LabelPassword", {462, 22, 140, 18});
    EditServerName = NamedEdit(server, "EditServerName", {12, 42, 140, 26}, HYPERV_MAX_TEXT);
    EditServerDomain = NamedEdit(server, "EditServerDomain", {162, 42, 140, 26}, HYPERV_MAX_TEXT);
    EditUsername = NamedEdit(server, "EditUsername", {312, 42, 140, 26}, HYPERV_MAX_TEXT);
    EditPassword = NamedEdit(server, "EditPassword", {462, 42, 140, 26}, HYPERV_MAX_PASSWORD);
    EditPassword->setEchoMode(QLineEdit::Password);
    SwitchIsLocal = Named<QCheckBox>(server, "SwitchIsLocal", {614, 44, 22, 22});
    NamedLabel(server, "LabelLocal", {638, 44, 76, 22});
    auto* add = NamedButton(server, "ImageAddServer", {722, 32, 46, 46}, "hv_add_server");
    connect(add, &PictureButton::clicked, this, &TFormConfigHyperV::ImageAddServerClick);

    NamedLabel(layer, "LabelServerList", {12, 176, 380, 18}, 12, true);
    ListBoxServer = Named<QListWidget>(layer, "ListBoxServer", {12, 196, 775, 124});
    NamedLabel(layer, "LabelVMsList", {12, 326, 380, 18}, 12, true);
    ListBoxVMs = Named<QListWidget>(layer, "ListBoxVMs", {12, 346, 380, 256});
    NamedLabel(layer, "LabelDependentVMsList", {407, 326, 380, 18}, 12, true);
    ListBoxDependentVMs = Named<QListWidget>(layer, "ListBoxDependentVMs", {407, 346, 380, 256});
    for (QListWidget* list : {ListBoxServer, ListBoxVMs, ListBoxDependentVMs}) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A light selection keeps the row pictures readable.
        list->setStyleSheet("QListWidget::item:selected { background: #d6eefb; }");
    }

    auto* notSave = NamedButton(layer, "ImageNotSave", {688, 614, 46, 46}, "cmd_close");
    auto* save = NamedButton(layer, "ImageSave", {742, 614, 46, 46}, "cmd_confirm");
    connect(notSave, &PictureButton::clicked, this, &TFormConfigHyperV::ImageNotSaveClick);
    connect(save, &PictureButton::clicked, this, &TFormConfigHyperV::ImageSaveClick);
}

void TFormConfigHyperV::BuildMessagePanel() {
    // Covers the whole client area, so mouse clicks do not reach the controls beneath while a
    // message is shown.
    ImageBackgroundErrorMain =
        Named<QLabel>(this, "ImageBackgroundErrorMain", {0, 0, CLIENT_WIDTH, CLIENT_HEIGHT});
    ImageBackgroundErrorMain->setStyleSheet("background-color: #1e2a36;");
    LabelErrorMain = NamedLabel(this, "LabelErrorMain", {100, 220, 600, 160}, 16, true);
    LabelErrorMain->setAlignment(Qt::AlignCenter);
    LabelErrorMain->setWordWrap(true);
    LabelErrorMain->setTextFormat(Qt::PlainText); // names and numbers come from the user
    LabelErrorMain->setStyleSheet("color: white;");
    // Pointers to the members let one loop create and store both the image and the label of a
    // button. Cancel and Close share the place at 318, because one ShowMainMessage call reveals at
    // most one of them.
    struct PANEL_BUTTON_PLACE {
        PictureButton** Image;
        QLabel** Label;
        const char* ImageName;
        const char* LabelName;
        int X;
        void (TFormConfigHyperV::*Click)();
    } places[] = {
        {&ImageAbortMain, &LabelAbortMain, "ImageAbortMain", "LabelAbortMain", 130,
         &TFormConfigHyperV::ImageAbortMainClick},
        {&ImageCancelMain, &LabelCancelMain, "ImageCancelMain", "LabelCancelMain", 318,
         &TFormConfigHyperV::ImageCancelMainClick},
        {&ImageCloseMain, &LabelCloseMain, "ImageCloseMain", "LabelCloseMain", 318,
         &TFormConfigHyperV::ImageCloseMainClick},
        {&ImageConfirmMain, &LabelConfirmMain, "ImageConfirmMain", "LabelConfirmMain", 506,
         &TFormConfigHyperV::ImageConfirmMainClick},
    };
    // Each label covers the same rectangle as its image and lies above it, so it has to let the
    // mouse through; otherwise a click on the text would not reach the button.
    for (const PANEL_BUTTON_PLACE& place : places) {
        QRect geometry({place.X, 420}, PANEL_BUTTON);
        *place.Image = NamedButton(this, place.ImageName, geometry, "hv_panel_button");
        connect(*place.Image, &PictureButton::clicked, this, place.Click);
        *place.Label = NamedLabel(this, place.LabelName, geometry, 14, true);
        (*place.Label)->setAlignment(Qt::AlignCenter);
        (*place.Label)->setStyleSheet("color: white;");
        (*place.Label)->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Fixed English until the language texts are applied.
    LabelConfirmMain->setText("Confirm");
    LabelAbortMain->setText("Abort");
    LabelCancelMain->setText("Cancel");
    LabelCloseMain->setText("Close");
    HideMainMessage();
}

void TFormConfigHyperV::ApplyTexts() {
    static const std::pair<const char*, int> texts[] = {
        {"LabelTitle", 541},        {"LabelConfirmMain", 316},      {"LabelAbortMain", 317},
        {"LabelCancelMain", 2},     {"LabelCloseMain", 236},        {"LabelServerName", 532},
        {"LabelServerDomain", 548}, {"LabelUsername", 393},         {"LabelPassword", 394},
        {"LabelLoopCounter", 533},  {"LabelSleepDelay", 534},       {"LabelTestScript", 535},
        {"LabelVMsList", 536},      {"LabelDependentVMsList", 537}, {"LabelServerList", 550},
        {"LabelLocal", 551},
    };
    // findChild searches nested children too, so labels inside the group boxes and the panel are
    // reached from the form. A name that is not found is skipped.
    for (const auto& [name, slot] : texts)
        if (auto* label = findChild<QLabel*>(name)) label->setText(UiText(slot));
    findChild<QGroupBox*>("GroupBoxServerParam")->setTitle(UiText(531));
    findChild<QGroupBox*>("GroupBoxShutParam")->setTitle(UiText(549));
    findChild<QLabel*>("LabelVersion")->setText("Version 1.4.0");
    // With hints off no TTooltip is created, and RowButton sets its hint directly on the button
    // instead. Rows are built later, from FormShow onwards, so this choice is already made when
    // they test Tooltip.
    if (!INI.System.Tooltip) return;
    Tooltip = new TTooltip(this);
    Tooltip->SetAHint(findChild<QWidget*>("ImageAddServer"), UiText(552));
    Tooltip->SetAHint(findChild<QWidget*>("ImageSave"), UiText(512));
    Tooltip->SetAHint(findChild<QWidget*>("ImageNotSave"), UiText(513));
}

void TFormConfigHyperV::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window can be shown more than once, for example after being hidden. Loading again would
    // add every saved row a second time.
    if (Shown) return;
    Shown = true;
    if (StartState == START_OK) FormShow();
}

void TFormConfigHyperV::FormShow() {
    HYPERV_SETTINGS settings;
    // When loading fails, the defaults from the constructor stay and the lists remain empty.
    if (LoadSettings(settings, SavePaths.SettingsFile, SavePaths.SecretsFile) != 0) return;
    SwitchIsLocal->setEnabled(true);
    EditLoopCounter->setText(QString::number(settings.LoopCounter));
    EditSleepDelay->setText(QString::number(settings.SleepDelay));
    // Also off: a saved real run must not come back as a test run.
    SwitchTestScript->setChecked(settings.TestScript);
    for (const TServerData& server : settings.Servers) {
        AddServerRow(server);
        // The local switch is disabled while a local server is listed, which keeps a second one
        // from being entered. RemoveServerClick enables it again.
        if (server.IsLocal) SwitchIsLocal->setEnabled(false);
    }
    for (const TVmsData& vms : settings.Vms) AddVmsRow(ListBoxVMs, vms);
    for (const TVmsData& vms : settings.DependentVms) AddVmsRow(ListBoxDependentVMs, vms);
}

void TFormConfigHyperV::closeEvent(QCloseEvent* event) {
    // Closing is set once the user has decided, and after a failed start there is nothing to ask
    // about. In both cases the close goes through without a question.
    if (Closing || StartState != START_OK) {
        event->accept();
        return;
    }
    // A window manager's close asks as the leave image does.
    event->ignore();
    ImageNotSaveClick();
}

void TFormConfigHyperV::CloseForm() {
    // Must be set before close(), which calls closeEvent at once; without it the event would be
    // ignored and the leave question shown again.
    Closing = true;
    close();
}

// The row keeps its own copy of the record, so the caller may pass a temporary. setItemWidget then
// hands the row to the list.
void TFormConfigHyperV::AddServerRow(const TServerData& server) {
    auto* row = new TListBoxItem;
    row->setObjectName("layout_list_server");
    row->Server = std::make_unique<TServerData>(server);
    auto* item = new QListWidgetItem(ListBoxServer);
    item->setSizeHint({ListBoxServer->viewport()->width(), SERVER_ROW_HEIGHT});
    // Styled first: children made after the row is shown would stay hidden.
    ApplyServerRowStyle(row);
    ListBoxServer->setItemWidget(item, row);
}

// The list decides the look: a row for ListBoxDependentVMs gets the remove button, a row for the
// other list the add button.
void TFormConfigHyperV::AddVmsRow(QListWidget* list, const TVmsData& vms) {
    auto* row = new TListBoxItem;
    row->setObjectName("layout_list_vms");
    row->Vms = std::make_unique<TVmsData>(vms);
    auto* item = new QListWidgetItem(list);
    item->setSizeHint({list->viewport()->width(), VMS_ROW_HEIGHT});
    ApplyVmsRowStyle(row, list == ListBoxDependentVMs);
    list->setItemWidget(item, row);
}

// Creates a row's picture button with its hover look and hint; the caller then moves it into
// place. The button passes itself to the click handler, which lets RowOf find the row it belongs
// to.
PictureButton* TFormConfigHyperV::RowButton(TListBoxItem* row, const char* name, int picture,
                                            int hover, int hint,
                                            void (TFormConfigHyperV::*click)(QWidget*)) {
    auto* button = Named<PictureButton>(row, name, {});
    button->resize(ROW_PICTURE);
    button->SetPicture(DevicesPicture(picture));
    // With a Tooltip the hint text is set on entering, just before HintEnter is called.
    button->OnMouseEnter = [this, button, hover, hint](QWidget*) {
        button->SetPicture(DevicesPicture(hover));
        if (!Tooltip) return;
        SetWidgetHint(button, UiText(hint));
        Tooltip->HintEnter(button);
    };
    button->OnMouseLeave = [this, button, picture](QWidget*) {
        button->SetPicture(DevicesPicture(picture));
        if (Tooltip) Tooltip->HintExit(button);
    };
    if (!Tooltip) SetWidgetHint(button, UiText(hint));
    connect(button, &PictureButton::clicked, this,
            [this, button, click] { (this->*click)(button); });
    return button;
}

// Expects row->Server to be set. The picture pairs are indexes into ROW_PICTURES, such as 7 and 8
// for hv_dismiss, and the number after each pair is the slot of the hint text. The password is not
// shown in the row.
void TFormConfigHyperV::ApplyServerRowStyle(TListBoxItem* row) {
    const TServerData& server = *row->Server;
    auto* image = Named<QLabel>(row, "image_server", {4, 4, 32, 32});
    image->setPixmap(DevicesPicture(11));
    NamedLabel(row, "server_name", {44, 2, 380, 18}, 13, true)->setText(Q(server.ServerName));
    NamedLabel(row, "username", {44, 20, 190, 16}, 11)->setText(Q(server.UserName));
    NamedLabel(row, "domain_name", {240, 20, 190, 16}, 11)->setText(Q(server.DomainName));
    RowButton(row, "image_add_vms", 5, 6, 542, &TFormConfigHyperV::RetrieveVmsClick)->move(640, 4);
    RowButton(row, "image_cancel_vms", 7, 8, 543, &TFormConfigHyperV::DismissVmsClick)
        ->move(680, 4);
    RowButton(row, "image_server_add", 9, 10, 546, &TFormConfigHyperV::RemoveServerClick)
        ->move(720, 4);
}

// Expects row->Vms to be set. Both kinds of row share the layout and differ in the button and in
// what happens when the delay edit is left.
void TFormConfigHyperV::ApplyVmsRowStyle(TListBoxItem* row, bool dependent) {
    const TVmsData& vms = *row->Vms;
    auto* image = Named<QLabel>(row, "image_vms", {4, 8, 32, 32});
    image->setPixmap(DevicesPicture(0));
    NamedLabel(row, "vms_name", {42, 2, 190, 17}, 13, true)->setText(Q(vms.VmsName));
    NamedLabel(row, "host_name", {42, 19, 190, 14}, 10)->setText(Q(vms.HostName));
    NamedLabel(row, "vms_running", {42, 32, 190, 14}, 10)
        ->setText(QString("  %1 %2").arg(UiText(538), UiText(vms.Running ? 539 : 540)));
    auto* label = NamedLabel(row, "vms_delay_label", {236, 2, 80, 26}, 9);
    label->setWordWrap(true);
    label->setText(UiText(141));
    auto* delay = NamedEdit(row, "vms_delay", {236, 24, 56, 22}, 9);
    delay->setText(QString::number(vms.Delay));
    if (dependent) {
        // Leaving the edit or pressing Enter stores the delay in the record, which is what
        // CollectSettings copies.
        connect(delay, &QLineEdit::editingFinished, this, [this, row] { VmsDelayExit(row); });
        RowButton(row, "image_vms_button", 3, 4, 545, &TFormConfigHyperV::RemoveDependentClick)
            ->move(316, 8);
    } else {
        RowButton(row, "image_vms_button", 1, 2, 544, &TFormConfigHyperV::AddDependentClick)
            ->move(316, 8);
    }
}

// Goes up from the clicked control to its row and accepts it only if it belongs to the given list;
// otherwise the result is null and callers do nothing. Finding the row also makes it the current
// one.
TListBoxItem* TFormConfigHyperV::RowOf(QWidget* sender, QListWidget* list) {
    auto* row = qobject_cast<TListBoxItem*>(FindParentOfClass(sender, "vmtether::TListBoxItem"));
    for (int i = 0; row && i < list->count(); ++i)
        if (list->itemWidget(list->item(i)) == row) {
            list->setCurrentRow(i);
            return row;
        }
    return nullptr;
}

void TFormConfigHyperV::DeleteRow(QListWidget* list, TListBoxItem* row) {
    for (int i = 0; i < list->count(); ++i)
        if (list->itemWidget(list->item(i)) == row) {
            row->hide(); // the view deletes it later, from the event loop
            // DeleteRow often runs inside a click of a button on this very row. removeItemWidget
            // postpones the deletion, so the button outlives its own signal; takeItem gives up
            // ownership of the item, so that is deleted here.
            list->removeItemWidget(list->item(i));
            delete list->takeItem(i);
            return;
        }
}

// Refuses an empty name, a name already listed and a full list, in that order. A refusal leaves
// the input fields as they are, so the user can correct them.
void TFormConfigHyperV::ImageAddServerClick() {
    QString name = EditServerName->text();
    if (name.isEmpty()) {
        MessageState = MSG_INPUT_ERROR;
        ShowMainMessage(UiText(553) + " ", true);
        return;
    }
    for (int i = 0; i < ListBoxServer->count(); ++i) {
        auto* row = static_cast<TListBoxItem*>(ListBoxServer->itemWidget(ListBoxServer->item(i)));
        // The comparison is exact, so names that differ only in case count as two servers.
        if (Q(row->Server->ServerName) == name) {
            MessageState = MSG_INPUT_ERROR;
            ShowMainMessage(UiText(550) + " " + UiText(297), true);
            return;
        }
    }
    // The settings file holds no more servers.
    if (ListBoxServer->count() >= HYPERV_ENTRIES) {
        MessageState = MSG_INPUT_ERROR;
        ShowMainMessage(UiText(550) + QString(": %1 max").arg(HYPERV_ENTRIES), true);
        return;
    }
    // Read before the switch is reset below, since the new record needs the value.
    bool local = SwitchIsLocal->isChecked();
    if (local) SwitchIsLocal->setEnabled(false);
    AddServerRow({S(name), S(EditServerDomain->text()), S(EditUsername->text()),
                  S(EditPassword->text()), local ? 1 : 0});
    for (QLineEdit* edit : {EditServerName, EditUsername, EditServerDomain, EditPassword})
        edit->clear();
    // The switch may just have been disabled; left ticked, it would mark the next server as local
    // too.
    SwitchIsLocal->setChecked(false);
}

void TFormConfigHyperV::RemoveServerClick(QWidget* sender) {
    TListBoxItem* row = RowOf(sender, ListBoxServer);
    if (!row) return;
    // A server stays while machines of that host are in either list, so no machine row is left
    // without its server. The user dismisses the machines first; the last argument has no effect
    // when searching by host.
    if (IsVmListed(row->Server->ServerName, true, "")) {
        MessageState = MSG_INPUT_ERROR;
        ShowMainMessage(UiText(547) + " ", true);
        return;
    }
    if (row->Server->IsLocal) SwitchIsLocal->setEnabled(true);
    DeleteRow(ListBoxServer, row);
}

void TFormConfigHyperV::RetrieveVmsClick(QWidget* sender) {
    // Passes a copy, so the query does not depend on the row staying in the list.
    if (TListBoxItem* row = RowOf(sender, ListBoxServer)) RetrieveVms(TServerData(*row->Server));
}

void TFormConfigHyperV::DismissVmsClick(QWidget* sender) {
    TListBoxItem* row = RowOf(sender, ListBoxServer);
    if (!row) return;
    const std::string host = row->Server->ServerName;
    // Counts down because DeleteRow shifts the rows behind the deleted one: after removing row 2,
    // the old row 3 becomes row 2 and a rising index would skip it.
    for (QListWidget* list : {ListBoxVMs, ListBoxDependentVMs})
        for (int i = list->count() - 1; i >= 0; --i) {
            auto* vms = static_cast<TListBoxItem*>(list->itemWidget(list->item(i)));
            if (vms->Vms->HostName == host) DeleteRow(list, vms);
        }
}

// Connects, walks through the machine names and adds those not yet listed to ListBoxVMs.
// Retrieving again therefore adds only new machines and keeps existing rows with their delays.
void TFormConfigHyperV::RetrieveVms(const TServerData& server) {
    CHyperV host;
    if (Debug.Console) DebugPrintf("%s: %s", "Pre connect", server.ServerName.c_str());
    if (host.Connect(&server) != 0) {
        ShowMainMessage("Error: cannot connect with the server !", true);
        return;
    }
    auto names = host.EnumVirtualMachines(&server);
    // A missing enumeration is a failed query and is reported; an enumeration without names simply
    // adds nothing.
    if (!names) {
        ShowMainMessage("Error: cannot execute query on server !", true);
        return;
    }
    int counter = 0;
    for (std::string name; names->Next(name);) {
        auto machine = host.GetVirtualMachine(name, &server);
        if (!machine) {
            DebugPrint("There isn't other VM's!");
            break;
        }
        std::string display;
        machine->GetElementName(display);
        bool running = machine->IsRunning();
        if (Debug.Console) {
            DebugPrintf("%4d. %s\n", ++counter, display.c_str());
            DebugPrintf("        State: %s\n", running ? "Running" : "Off");
        }
        // Looks in both lists, so a machine already moved to the dependent list does not come
        // back. The host is part of the test: machines with the same name on two servers are both
        // kept.
        if (IsVmListed(display, false, server.ServerName)) {
            DebugPrint("        VM already retrieved");
            continue;
        }
        if (ListBoxVMs->count() >= HYPERV_ENTRIES) break; // the settings file holds no more
        // A newly retrieved machine starts with a delay of 10, which the user can change in its
        // row.
        AddVmsRow(ListBoxVMs, {display, display, running ? 1 : 0, 10, server.ServerName});
        if (Debug.Console) DebugPrint("\n");
    }
    host.Disconnect();
}

// With byHost, name is a host name and host is ignored, which answers whether a server still has
// machines listed. Otherwise name is a machine's lookup name and must match together with host.
bool TFormConfigHyperV::IsVmListed(const std::string& name, bool byHost,
                                   const std::string& host) const {
    for (QListWidget* list : {ListBoxVMs, ListBoxDependentVMs})
        for (int i = 0; i < list->count(); ++i) {
            const TVmsData& vms = *static_cast<TListBoxItem*>(list->itemWidget(list->item(i)))->Vms;
            if (byHost ? vms.HostName == name : vms.VmsLookupName == name && vms.HostName == host)
                return true;
        }
    return false;
}

bool TFormConfigHyperV::ReadDelay(TListBoxItem* row) {
    QString text = row->findChild<QLineEdit*>("vms_delay")->text();
    int delay = 0;
    // Empty and negative delays are refused with a message, and the record keeps its last valid
    // value.
    if (!ToInteger(text, delay, false) || delay < 0) {
        ShowInvalidInteger(text);
        return false;
    }
    row->Vms->Delay = delay;
    return true;
}

void TFormConfigHyperV::MoveVms(QWidget* sender, QListWidget* from, QListWidget* to) {
    TListBoxItem* row = RowOf(sender, from);
    // A bad delay stops the move with a message from ReadDelay; a full target list leaves both
    // lists unchanged.
    if (!row || !ReadDelay(row) || to->count() >= HYPERV_ENTRIES) return;
    // Taken after ReadDelay, so a delay just typed moves along. The record goes into a fresh row
    // because the two lists need different buttons.
    TVmsData vms = *row->Vms;
    AddVmsRow(to, vms);
    DeleteRow(from, row);
}

void TFormConfigHyperV::AddDependentClick(QWidget* sender) {
    MoveVms(sender, ListBoxVMs, ListBoxDependentVMs);
}

void TFormConfigHyperV::RemoveDependentClick(QWidget* sender) {
    MoveVms(sender, ListBoxDependentVMs, ListBoxVMs);
}

void TFormConfigHyperV::VmsDelayExit(TListBoxItem* row) {
    // An edit can lose focus while a message is up; checking it then would replace the text on the
    // panel.
    if (!LabelErrorMain->isVisible()) ReadDelay(row);
}

void TFormConfigHyperV::ShowInvalidInteger(const QString& text) {
    MessageState = MSG_INPUT_ERROR;
    ShowMainMessage(QString("'%1' is not a valid whole number").arg(text), true);
}

// MessageState has to be set before a question is shown, because it decides whether Cancel
// appears. Buttons revealed earlier are not hidden here, so a caller changing from one kind of
// message to another calls HideMainMessage first.
void TFormConfigHyperV::ShowMainMessage(const QString& text, bool closeOnly) {
    LabelErrorMain->setText(text);
    ImageBackgroundErrorMain->show();
    // Each raise puts a widget on top of its siblings, so the order counts: background first, then
    // text and images, with each label after its image.
    ImageBackgroundErrorMain->raise();
    LabelErrorMain->show();
    LabelErrorMain->raise();
    auto reveal = [](PictureButton* image, QLabel* label) {
        image->show();
        image->raise();
        label->show();
        label->raise();
    };
    if (closeOnly) {
        reveal(ImageCloseMain, LabelCloseMain);
        return;
    }
    // The save question offers Confirm, Abort and Cancel. The leave question needs only two, since
    // its Abort already returns to the window.
    if (MessageState != MSG_EXIT_NO_SAVE) reveal(ImageCancelMain, LabelCancelMain);
    reveal(ImageConfirmMain, LabelConfirmMain);
    reveal(ImageAbortMain, LabelAbortMain);
}

// Leaves MessageState alone, so the button handlers can hide the panel first and still see which
// message was answered.
void TFormConfigHyperV::HideMainMessage() {
    for (QWidget* w : std::initializer_list<QWidget*>{
             ImageBackgroundErrorMain, LabelErrorMain, ImageAbortMain, ImageCancelMain,
             ImageCloseMain, ImageConfirmMain, LabelAbortMain, LabelCancelMain, LabelCloseMain,
             LabelConfirmMain})
        w->hide();
}

void TFormConfigHyperV::ImageSaveClick() {
    HideMainMessage();
    MessageState = MSG_SAVE;
    ShowMainMessage(UiText(11), false);
}

void TFormConfigHyperV::ImageNotSaveClick() {
    HideMainMessage();
    MessageState = MSG_EXIT_NO_SAVE;
    ShowMainMessage(UiText(517), false);
}

// Fills settings from the controls and rows in list order. On false the message is already on the
// panel and settings is incomplete, so the caller must not save it.
bool TFormConfigHyperV::CollectSettings(HYPERV_SETTINGS& settings) {
    settings = {};
    for (QLineEdit* edit : {EditLoopCounter, EditSleepDelay}) {
        int value = 0;
        // An empty field counts as 0 here, unlike a machine's delay, which must be filled in.
        if (!ToInteger(edit->text(), value, true)) {
            ShowInvalidInteger(edit->text());
            return false;
        }
        (edit == EditLoopCounter ? settings.LoopCounter : settings.SleepDelay) = value;
    }
    settings.TestScript = SwitchTestScript->isChecked();
    for (int i = 0; i < ListBoxServer->count(); ++i)
        settings.Servers.push_back(
            *static_cast<TListBoxItem*>(ListBoxServer->itemWidget(ListBoxServer->item(i)))->Server);
    for (auto [list, target] : {std::pair{ListBoxVMs, &settings.Vms},
                                std::pair{ListBoxDependentVMs, &settings.DependentVms}})
        for (int i = 0; i < list->count(); ++i)
            target->push_back(*static_cast<TListBoxItem*>(list->itemWidget(list->item(i)))->Vms);
    return true;
}

void TFormConfigHyperV::ImageConfirmMainClick() {
    HideMainMessage();
    if (MessageState == MSG_EXIT_NO_SAVE) {
        CloseForm();
        return;
    }
    // Only the save question goes on from here; the leave question was dealt with above.
    if (MessageState != MSG_SAVE) return;
    HYPERV_SETTINGS settings;
    if (!CollectSettings(settings)) return;
    SAVE_RESULT result = SaveFiles(settings, SavePaths);
    // Refused names are reported before the error code is looked at. The state becomes
    // MSG_INPUT_ERROR, so Close returns to the window, where the names can be changed.
    if (!result.Refused.empty()) {
        QStringList names;
        for (const std::string& name : result.Refused) names << "\"" + Q(name) + "\"";
        MessageState = MSG_INPUT_ERROR;
        ShowMainMessage("These names cannot go into the shutdown file: " + names.join(", "), true);
        return;
    }
    if (result.Error == 0) {
        CloseForm();
        return;
    }
    // With this state the Close button ends the program window instead of returning to it. Error 5
    // has a text of its own; another code, say 13, replaces %d in the general text.
    MessageState = MSG_SAVE_FAILED;
    // A language text is never a format: only its one number is put in.
    ShowMainMessage(result.Error == 5 ? UiText(10)
                                      : UiText(12).replace("%d", QString::number(result.Error)),
                    true);
}

// The meaning depends on the question: for saving, Abort closes the window without writing
// anything; for leaving, it returns to the window.
void TFormConfigHyperV::ImageAbortMainClick() {
    HideMainMessage();
    if (MessageState != MSG_EXIT_NO_SAVE) CloseForm();
}

// Drops the save question and keeps the window open with its entries.
void TFormConfigHyperV::ImageCancelMainClick() {
    HideMainMessage();
}

void TFormConfigHyperV::ImageCloseMainClick() {
    HideMainMessage();
    // After an input error Close only hides the panel, so work can go on. After a failed start or
    // a failed save it closes the window.
    if (StartState != START_OK || MessageState == MSG_SAVE_FAILED) CloseForm();
}
