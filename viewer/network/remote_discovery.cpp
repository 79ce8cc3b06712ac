// The main window's remote devices: the browse and its items, the direct address, the
// password dialog and the selection of a remote device.
#include "common/protocol/password_checksum.h"
#include "common/protocol/udp_protocol.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/spinner.h"
#include "platform/network_interfaces.h"
#include "viewer/devices/list_expander.h"
#include "viewer/devices/record_text.h"
#include "viewer/layout_table.h"
#include "viewer/main_window.h"
#include "viewer/network/browse_table.h"
#include "viewer/network/remote_items.h"
#include "viewer/network/udp_client.h"
#include "viewer/viewer_state.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <cstring>

namespace {

constexpr int TEXT_CONFIRM = 1;
constexpr int TEXT_ABORT = 2;
constexpr int TEXT_NO_ANSWER = 379;
constexpr int TEXT_NO_INTERFACES = 703;
constexpr int TEXT_WRONG_PASSWORD = 701;
constexpr int TEXT_HOST_TOO_LONG = 887;
constexpr int TEXT_BAD_DEVICE = 888;
constexpr int BROWSE_WATCH_MS = 100;
// Used twice: as the edit's limit in characters and as the cut in bytes after conversion to UTF-8.
constexpr std::size_t PASSWORD_LIMIT = 127;
// The two texts adjoin in the record: 1076 + 32 = 1108, so a longer version text would run into
// the system text.
constexpr std::size_t VERSION_TEXT_AT = 1076;
constexpr std::size_t VERSION_TEXT_SIZE = 32;
constexpr std::size_t OS_TEXT_AT = 1108;
constexpr std::size_t OS_TEXT_SIZE = 123;

// The poll thread reads the target under the record's lock.
void SetRemoteTarget(std::string_view host, WORD device) {
    CurrentDevice.Update([&](SM_DEV&) {
        // Dropping the selection first keeps StoreIdentif from copying an answer of the former
        // device into the record's main fields while the target changes.
        SelectedDevice = SELECT_NONE;
        std::memset(RemoteHost, 0, sizeof RemoteHost);
        // At most size - 1 bytes are copied over the zeroed buffer, so the host stays
        // zero-terminated.
        std::memcpy(RemoteHost, host.data(), std::min(host.size(), sizeof RemoteHost - 1));
        RemoteDeviceNumber = device;
    });
}

// Gives the record a name, type and serial before the first poll answer. The nonzero device type
// also matters to DirectPollStep, which repeats GET_IDENTIF as long as the type is 0. Address and
// device number come from the target, not from the entry. The caller holds the record's lock.
void FillFromEntry(const BROWSE_ENTRY& e, SM_DEV& dev) {
    const UDP_BROWSEDATA& d = e.Data;
    UDP_SetText(dev.IPAddress, RemoteHost);
    dev.Device = RemoteDeviceNumber;
    PutRecordText(dev, VERSION_TEXT_AT, VERSION_TEXT_SIZE, UDP_GetText(d.ProgramText));
    PutRecordText(dev, OS_TEXT_AT, OS_TEXT_SIZE, UDP_GetText(d.OSText));
    UDP_SetText(dev.Name, UDP_GetText(d.Name));
    dev.DeviceType = d.DeviceType;
    dev.Connection = d.Connection;
    UDP_SetText(dev.Serial, UDP_GetText(d.Serial));
    UDP_SetText(dev.PRTK, UDP_GetText(d.PRTK));
}

// Wipes a typed secret before its buffer goes back to the heap.
void Wipe(QByteArray& bytes) {
    // Writes through a volatile pointer may not be optimised away, though the buffer is about to
    // be freed. data() detaches a shared array, so only an unshared one is wiped in place.
    volatile char* p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) p[i] = 0;
}

} // namespace

// Call once, after the controls exist: a further call would connect the handlers again and each
// click would run them twice.
void TMainVantor::ConnectRemoteHandlers() {
    auto click = [this](const char* name, auto handler) {
        connect(Control<PictureButton>(name), &PictureButton::clicked, this, handler);
    };
    connect(ListView(false), &QListView::clicked, this, &TMainVantor::ListViewRemoteItemClick);
    for (const char* name : {"ImageBrowse", "ImageBrowseNoSelect"})
        click(name, &TMainVantor::ImageBrowseClick);
    for (const char* name : {"ImageDirectIP", "ImageDirectIpNoSelect"})
        click(name, &TMainVantor::ImageDirectIPClick);
    click("ImageReturnIPAddress", [this] { Control("PanelInsertIpAddress")->hide(); });
    click("ImageIpAddress", &TMainVantor::ImageIpAddressClick);
    click("ImageSelectNetwork", &TMainVantor::ImageSelectNetworkClick);
    click("ImageReturnSelectNetworkInterface",
          &TMainVantor::ImageReturnSelectNetworkInterfaceClick);
    click("ImagePasswordProtection", &TMainVantor::ImagePasswordProtectionClick);
    click("ImageReturnPasswordProtection", [this] {
        // Aborting also empties the edit, so the typed password does not linger in a hidden panel.
        Control<QLineEdit>("EditInsertUDPPassword")->clear();
        Control("PanelInsertUDPPassword")->hide();
    });
    // The dialogs' buttons are worded; the label is also the button's accessible name.
    const struct {
        const char* Button;
        const char* Label;
        int Text;
    } words[] = {
        {"ImageIpAddress", "LabelIpAddress", TEXT_CONFIRM},
        {"ImagePasswordProtection", "LabelPasswordProtection", TEXT_CONFIRM},
        {"ImageReturnSelectNetworkInterface", "LabelReturnSelectNetworkInterface", TEXT_CONFIRM},
        {"ImageReturnIPAddress", "LabelReturnIPAddress", TEXT_ABORT},
        {"ImageReturnPasswordProtection", "LabelReturnPasswordProtection", TEXT_ABORT},
    };
    for (const auto& word : words) {
        Control<QLabel>(word.Label)->setText(UiText(word.Text));
        Control<QLabel>(word.Label)->setAlignment(Qt::AlignCenter);
        Control(word.Button)->setAccessibleName(UiText(word.Text));
    }
    auto* password = Control<QLineEdit>("EditInsertUDPPassword");
    password->setEchoMode(QLineEdit::Password);
    password->setMaxLength(static_cast<int>(PASSWORD_LIMIT));
    // The browse runs on its own thread, and widgets may be touched only from the window's. The
    // timer therefore looks for the finished flag every 100 ms and CollectBrowse does the rest
    // here.
    BrowseWatch.setObjectName("BrowseWatch");
    BrowseWatch.setInterval(BROWSE_WATCH_MS);
    connect(&BrowseWatch, &QTimer::timeout, this, &TMainVantor::CollectBrowse);
}

// Needed after each change of DeviceList, to bring the count and the model in step with it.
// Callers set the current row afterwards, as the row they want exists in the view only then.
void TMainVantor::RefreshList() {
    ItemCount = static_cast<int>(DeviceList.size());
    Model->Reset();
}

void TMainVantor::OpenRemoteList() {
    if (!Control<TListExpander>("ExpanderRemote")->IsExpanded()) ExpanderRemoteClick();
}

void TMainVantor::ClearRemoteItems() {
    RemoveRemoteItems(DeviceList);
    // The remembered id belongs to an item just removed; -1 matches no remote item, as their ids
    // start at 32.
    RemoteItemId = -1;
    RefreshList();
    ListView(false)->setCurrentIndex({});
}

// A direct address from the command line or RemoteAutoStart: selected without a probe.
void TMainVantor::StartDirectItem() {
    // Direct mode makes SelectRemoteDevice ignore the browse table, whose entry 0 would otherwise
    // share this item's index.
    DirectMode = true;
    // The device number is padded to two digits: 1 is shown as "01".
    DeviceList.push_back(DirectItem(QString::fromLatin1(RemoteHost),
                                    QString("%1").arg(RemoteDeviceNumber, 2, 10, QChar('0'))));
    RefreshList();
    OpenRemoteList();
    // The new item was appended to the list, so it is looked for in the last row of the filtered
    // view.
    ListView(false)->setCurrentIndex(FilterRemote->index(FilterRemote->rowCount() - 1, 0));
    Control("PanelIndicator")->show();
    Control("PanelIndicator")->raise();
    SelectRemoteDevice(0);
}

// Makes the host and device number set before by SetRemoteTarget, or at start-up, the current
// device, with checksum as its password. The record is rebuilt from nothing, so no value of the
// former device remains. An empty host means no selection.
void TMainVantor::SelectRemoteDevice(WORD checksum) {
    RemoteSelectTime = std::time(nullptr);
    if (!RemoteHost[0]) {
        SelectedDevice = SELECT_NONE;
        SelectedCbx = SelectedGroup = NO_INDEX;
        return;
    }
    // Copied before the record's lock is taken, so that TableLock is not requested inside it. In
    // direct mode the copy is empty and a RemoteIndex left from an earlier browse matches nothing.
    std::vector<BROWSE_ENTRY> entries = DirectMode ? std::vector<BROWSE_ENTRY>{} : BrowseEntries();
    CurrentDevice.Update([&](SM_DEV& dev) {
        SelectedDevice = SELECT_DIRECT;
        SelectedCbx = SelectedGroup = NO_INDEX;
        dev = SM_DEV{};
        if (RemoteIndex >= 0 && static_cast<std::size_t>(RemoteIndex) < entries.size())
            FillFromEntry(entries[static_cast<std::size_t>(RemoteIndex)], dev);
        // Set after the record was emptied, which clears the password too; DirectPollStep reads it
        // from here for each request.
        dev.Password = checksum;
        dev.DataValid = 0;
    });
    // Closes the requests still open to the former device. It stays outside the update above:
    // DirectPollStep takes ClientLock first and the record's lock second, and the reverse order
    // here could deadlock.
    ResetDirectPoll();
    for (const char* name : {"ImageEventLog", "ImageDataLog", "ImageSetup", "ImageEventlogNoSelect",
                             "ImageDatalogNoSelect"})
        Control(name)->setEnabled(false);
    LayoutPending = true;
    if (!MainTimer.isActive()) MainTimer.start();
}

// Probes the target with no password: a refusal asks the user for one.
void TMainVantor::ProbeThenSelect() {
    // The call blocks until an answer or the probe's limit. Only a refusal stops the selection: a
    // target that gives no answer is selected as well, and the direct poll then shows the loss of
    // the link.
    if (ProbePassword(RemoteHost, RemoteDeviceNumber, 0) == PROBE_REFUSED) {
        Control("PanelInsertUDPPassword")->show();
        Control("PanelInsertUDPPassword")->raise();
        Control<QLineEdit>("EditInsertUDPPassword")->setFocus();
        Control("PanelIndicator")->hide();
        return;
    }
    SelectRemoteDevice(0);
}

void TMainVantor::ListViewRemoteItemClick(const QModelIndex& index) {
    // During a browse the table is still filling and not yet grouped, so an item's index could
    // point to another entry.
    if (BrowseRunning()) return;
    const TUPSData& item = DeviceList[static_cast<std::size_t>(index.data(ROLE_INDEX).toInt())];
    if (item.UPSDetail.isEmpty()) return;
    // Undoes the numbering of AddBrowseItems: id 35 is entry 3. The direct item has id 32, hence
    // index 0, which direct mode does not look up.
    RemoteIndex = item.UPSId - REMOTE_FIRST_ID;
    RemoteItemId = item.UPSId;
    RemotePending = true;
    ShowNoSelectPage();
    // In direct mode RemoteHost and the device number already hold the target; otherwise they are
    // taken from the browse entry, and an index outside the table ends the click here.
    if (!DirectMode && !TargetBrowseEntry()) return;
    ProbeThenSelect();
}

bool TMainVantor::TargetBrowseEntry() {
    std::vector<BROWSE_ENTRY> entries = BrowseEntries();
    if (RemoteIndex < 0 || static_cast<std::size_t>(RemoteIndex) >= entries.size()) return false;
    const BROWSE_ENTRY& e = entries[static_cast<std::size_t>(RemoteIndex)];
    SetRemoteTarget(e.Sender, e.Data.Device);
    return true;
}

void TMainVantor::ImageBrowseClick() {
    if (BrowseRunning()) return;
    SelectedDevice = SELECT_NONE;
    QWidget* bars[] = {Control("PanelCommand"), Control("PanelCommandNoSelect")};
    for (QWidget* bar : bars) bar->move(BAR_CLOSED_X, bar->y());
    CommandBarOpen = NoSelectBarOpen = false;
    // Back to the plain broadcast, because an earlier choice of a network interface leaves its own
    // type and target behind.
    BrowseType = GET_BROWSEDATA;
    BrowseTarget.clear();
    BuildRemoteList();
}

// Starts a browse on its own thread with the BrowseType and BrowseTarget set by the caller. Both
// are read there without a lock, so they must be final before this call. CollectBrowse finishes
// the work on the window's thread.
void TMainVantor::BuildRemoteList() {
    if (BrowseRunning()) return;
    RemotePending = true;
    ShowNoSelectPage();
    // The old items must go before the table is cleared, since their ids are indexes into it.
    ClearRemoteItems();
    DirectMode = false;
    // Cleared before the thread starts; a flag left true from the last browse would make
    // CollectBrowse take the new one for finished.
    BrowseFinished = false;
    // Assigning to a std::thread that is still joinable terminates the program, so the former
    // browse must have been joined in CollectBrowse first.
    BrowseThread = std::thread([this] {
        RunBrowse();
        BrowseFinished = true;
    });
    BrowseWatch.start();
}

// The browse thread has ended: its entries become the remote items.
void TMainVantor::CollectBrowse() {
    if (!BrowseFinished) return;
    BrowseWatch.stop();
    // The flag is the thread's last act, so the join returns almost at once, and the table read
    // below is already grouped.
    BrowseThread.join();
    std::vector<BROWSE_ENTRY> entries = BrowseEntries();
    RemotePending = false;
    // With no answer at all the user is offered the interfaces, to browse one subnet by its
    // directed broadcast.
    if (entries.empty()) return ShowInterfaceList();
    AddBrowseItems(entries, DeviceList);
    RefreshList();
    Control("PanelIndicator")->hide();
    OpenRemoteList();
}

void TMainVantor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && BrowseRunning()) {
        QApplication::beep();
        // Only wakes the browse thread. The answers received so far are kept and become items
        // through CollectBrowse as after a full browse.
        CancelBrowse();
        QApplication::beep();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainVantor::ImageDirectIPClick() {
    if (BrowseRunning()) return;
    SelectedDevice = SELECT_NONE;
    QWidget* bars[] = {Control("PanelCommand"), Control("PanelCommandNoSelect")};
    for (QWidget* bar : bars) bar->move(BAR_CLOSED_X, bar->y());
    CommandBarOpen = NoSelectBarOpen = false;
    // Nothing is changed in the list yet: the present items and mode stay until
    // ImageIpAddressClick has accepted the input.
    ShowNoSelectPage();
    Control("PanelInsertIpAddress")->show();
    Control("PanelInsertIpAddress")->raise();
    Control("PanelIndicator")->hide();
    Control<QLineEdit>("EditInsertIpAddress")->setFocus();
}

void TMainVantor::ImageIpAddressClick() {
    QByteArray host = Control<QLineEdit>("EditInsertIpAddress")->text().trimmed().toUtf8();
    QString deviceText = Control<QLineEdit>("EditInsertIpDevice")->text().trimmed();
    bool number = false;
    // An empty text or one with other characters leaves number false and is refused below.
    int device = deviceText.toInt(&number);
    // Refused, never cut: a cut address could name another host.
    if (host.isEmpty() || static_cast<std::size_t>(host.size()) >= REMOTE_HOST_SIZE)
        return ShowMessagePanel(UiText(TEXT_HOST_TOO_LONG));
    // The range check comes before the cast to WORD, which would otherwise wrap a large number
    // into a valid one: 65537 would become 1.
    if (!number || device < 1 || device > UDP_MAX_DEVICE)
        return ShowMessagePanel(UiText(TEXT_BAD_DEVICE));
    Control("PanelInsertIpAddress")->hide();
    Control("PanelIndicator")->show();
    Control("PanelIndicator")->raise();
    OpenRemoteList();
    // Browse items must go first, because the direct item reuses id 32 of the first browse entry.
    ClearRemoteItems();
    DirectMode = true;
    // The target has to be set before ProbeThenSelect, which reads it from RemoteHost and
    // RemoteDeviceNumber.
    SetRemoteTarget(host.toStdString(), static_cast<WORD>(device));
    DeviceList.push_back(DirectItem(QString::fromUtf8(host), deviceText));
    RefreshList();
    ListView(false)->setCurrentIndex(FilterRemote->index(FilterRemote->rowCount() - 1, 0));
    ProbeThenSelect();
}

void TMainVantor::ImagePasswordProtectionClick() {
    auto* edit = Control<QLineEdit>("EditInsertUDPPassword");
    // The edit limits characters, not bytes: 127 letters of two bytes each make 254 bytes, of
    // which 127 are used.
    QByteArray typed = edit->text().toUtf8().left(static_cast<qsizetype>(PASSWORD_LIMIT));
    edit->clear();
    WORD checksum = PasswordChecksum(typed.constData());
    // From here on only the checksum is needed, for the probe and for the record.
    Wipe(typed);
    Control("PanelInsertUDPPassword")->hide();
    PROBE_RESULT result = ProbePassword(RemoteHost, RemoteDeviceNumber, checksum);
    // Unlike the first probe, no answer also ends the attempt here, with a message of its own.
    if (result != PROBE_ACCEPTED) {
        RemotePending = false;
        Control("PanelIndicator")->hide();
        return ShowMessagePanel(
            UiText(result == PROBE_NO_ANSWER ? TEXT_NO_ANSWER : TEXT_WRONG_PASSWORD));
    }
    Control("PanelIndicator")->show();
    Control("PanelIndicator")->raise();
    SelectRemoteDevice(checksum);
}

void TMainVantor::ImageSelectNetworkClick() {
    if (BrowseRunning()) return;
    QWidget* bar = Control("PanelCommandNoSelect");
    bar->move(BAR_CLOSED_X, bar->y());
    NoSelectBarOpen = false;
    ShowInterfaceList();
}

// One row per interface: its index, its first IPv4 address and its name.
void TMainVantor::ShowInterfaceList() {
    auto* list = Control<QListWidget>("ListBoxDevices");
    list->clear();
    for (const char* name : {"PanelNoSelect", "PanelUps", "PanelIndicator"}) Control(name)->hide();
    std::optional<std::vector<NETWORK_INTERFACE>> nics = ListNetworkInterfaces();
    // No value means that the interfaces could not be read; the hidden start page is brought back
    // for the message. An empty vector just gives an empty list.
    if (!nics) {
        Control("PanelNoSelect")->show();
        return ShowMessagePanel(UiText(TEXT_NO_INTERFACES));
    }
    Control("PanelSelectNetworkInterface")->show();
    Control("PanelSelectNetworkInterface")->raise();
    for (const NETWORK_INTERFACE& nic : *nics) {
        QString address = nic.Address ? QString(UDP_AddrToText(*nic.Address)) : "Unable to read";
        // An item constructed with the list widget as parent is appended to it and owned by it, so
        // clear() above deletes the former rows.
        auto* row = new QListWidgetItem(
            QString("%1 - %2 - %3").arg(nic.Index).arg(address, QString::fromStdString(nic.Name)),
            list);
        row->setData(Qt::UserRole, nic.Index);
    }
}

// Browses the chosen interface's subnet by its directed broadcast; one without an IPv4
// address by the plain broadcast.
void TMainVantor::ImageReturnSelectNetworkInterfaceClick() {
    if (BrowseRunning()) return;
    auto* list = Control<QListWidget>("ListBoxDevices");
    // Without a chosen row the first one counts; with an empty list the index is 0.
    QListWidgetItem* row = list->currentItem() ? list->currentItem() : list->item(0);
    unsigned index = row ? row->data(Qt::UserRole).toUInt() : 0;
    BrowseType = GET_BROWSEDATA;
    BrowseTarget.clear();
    // The interfaces are read anew instead of being kept from the listing. One that has gone
    // since, or has no directed broadcast, leaves the plain broadcast set above.
    if (auto nics = ListNetworkInterfaces())
        for (const NETWORK_INTERFACE& nic : *nics)
            if (nic.Index == index)
                if (auto broadcast = DirectedBroadcast(nic)) {
                    BrowseType = GET_BROWSEDATA_TO;
                    BrowseTarget = UDP_AddrToText(*broadcast);
                }
    Control("PanelSelectNetworkInterface")->hide();
    Control("PanelNoSelect")->show();
    BuildRemoteList();
}
