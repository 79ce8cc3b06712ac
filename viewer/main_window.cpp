/*
 * Builds the viewer's window from layout tables, fills it with texts, pictures and the device
 * list, and moves it between its pages. BuildWindow fills the Controls map, so it runs before
 * anything that looks a control up by name. A failed start ends there with the message panel
 * alone; a good one goes on to the models, the click handlers, the poll thread and the timers. A
 * click on a local device writes the shared selection and goes back to the no-selection page.
 * CurrentPage holds the page shown, and the page changes here hand it to LeavePage, which restores
 * the panels a sub-page had swapped.
 */
#include "viewer/main_window.h"

#include "common/config/ini_structure.h"
#include "common/system_info.h"
#include "gui/animations.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/spinner.h"
#include "gui/state_colors.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"
#include "viewer/control_builder.h"
#include "viewer/device_screen_layouts.h"
#include "viewer/devices/list_expander.h"
#include "viewer/editor_launch.h"
#include "viewer/network/browse_table.h"
#include "viewer/network/udp_client.h"
#include "viewer/page_layouts.h"
#include "viewer/viewer_block.h"
#include "viewer/viewer_state.h"
#include "viewer/window_pictures.h"
#include "viewer/window_texts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListView>
#include <QThread>

namespace {

constexpr int MAIN_TIMER_MS = 1000;
constexpr int UPDATE_LIST_MS = 10000;
constexpr int SLIDE_MS = 400;
constexpr int TEXT_AGENT_NOT_RUNNING = 119;
constexpr int TEXT_NO_UDP_PORT = 7;
constexpr BYTE OEM_COMMANDS = 0x01;      // command and setup buttons
constexpr BYTE OEM_WIDE_NOSELECT = 0x02; // the no-selection bar shows the interface button

// What the message panel says when the start failed.
QString StartFailureText() {
    // The first three messages are literals because the language texts are not loaded when these
    // starts fail. A failure of another kind, such as START_NO_DEVICE_RECORD, takes its wording
    // from the loaded texts.
    switch (StartState) {
    case START_NO_INI:
        return "Cannot load initialization file !";
    case START_NO_TEXT_MEMORY:
        return "Low memory for strings !";
    case START_NO_TEXTS:
        return "Cannot load language strings file !";
    default:
        return UiText(5);
    }
}

// Hidden when the local list is empty at start; enabled by a click on a local device while the
// agent runs.
const char* const LOG_IMAGES[] = {"ImageEventLog", "ImageDataLog", "ImageEventlogNoSelect",
                                  "ImageDatalogNoSelect"};

} // namespace

TMainVantor::TMainVantor(QWidget* owner) : QWidget(owner) {
    // The name has to be set before BuildWindow: PaintPanels compares it with its table to tell
    // the window itself from a control in the map.
    setObjectName("MainVantor");
    setFixedSize(CLIENT_WIDTH, CLIENT_HEIGHT);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    BuildWindow();
    MainTimer.setObjectName("MainTimer");
    TimerUpdateList.setObjectName("TimerUpdateList");
    MainTimer.setInterval(MAIN_TIMER_MS);
    TimerUpdateList.setInterval(UPDATE_LIST_MS);
    connect(&MainTimer, &QTimer::timeout, this, &TMainVantor::MainTimerTick);
    connect(&TimerUpdateList, &QTimer::timeout, this, &TMainVantor::TimerUpdateListTick);
    // After a failure the timers are connected but not started, the model and filters stay null
    // and the ordinary click handlers are not attached. ShowStartFailure connects the close button
    // itself.
    if (StartState != START_OK) {
        ShowStartFailure();
        return;
    }

    SetPictures();
    PrintSystemInfo(true);
    // The start goes on without the port. MessageContext still has its initial value here, so
    // Close takes the default branch of ImageCloseMainClick and returns to the no-selection page.
    if (ViewerOpenUdpPort() != 0) ShowMessagePanel(UiText(TEXT_NO_UDP_PORT));
    ApplyTexts();
    DeviceList = BuildLocalList();
    ItemCount = static_cast<int>(DeviceList.size());
    // One model serves both lists, with a filter for the local items and one for the remote items.
    // A row number in a view is therefore not an index into DeviceList; ROLE_INDEX gives that.
    Model = new TDeviceListModel(DeviceList, this);
    FilterLocal = new TDeviceFilter(Model, true, this);
    FilterRemote = new TDeviceFilter(Model, false, this);
    ListView(true)->setModel(FilterLocal);
    ListView(false)->setModel(FilterRemote);
    if (ItemCount == 0)
        for (const char* name : LOG_IMAGES) Control(name)->hide();
    SetupStartPage();
    ConnectHandlers();
    SetupDetailScreen();
    SetupInfoScreen();
    SetupCbxScreen();
    ConnectSwitchScreens();
    ConnectRemoteHandlers();
    // Polling starts after the pages and handlers are set up. TimerUpdateList then runs whatever
    // is selected, while MainTimer is also started by a click on a local device.
    PollThread.Start();
    TimerUpdateList.start();
    if (SelectedDevice == SELECT_NONE) MainTimer.stop();
    if (SelectedDevice == SELECT_DIRECT) StartDirectItem();
}

TMainVantor::~TMainVantor() {
    // Destroying a std::thread that is still joinable terminates the program. The cancel goes
    // first because join blocks the window's thread until the browse returns.
    if (BrowseThread.joinable()) {
        CancelBrowse();
        BrowseThread.join();
    }
    // This can be the second Stop, after the one in closeEvent, or a Stop without a Start when the
    // start failed.
    PollThread.Stop();
    // A command half sent would leave the slot to the agent's forced release.
    if (CommandThread) {
        // The wait must end before the delete: destroying a QThread that is still running aborts
        // the program.
        CommandThread->wait();
        delete CommandThread;
    }
    // The port is closed last, after the browse, poll and command threads have been dealt with.
    ViewerCloseUdpPort();
}

void TMainVantor::BuildWindow() {
    for (auto table :
         {BannerLayout(), ListsLayout(), StartPageLayout(), DevicePageLayout(),
          StandardOnLineLayout(), StandardOffLineLayout(), DetailLayout(), SystemAndInfoLayout(),
          SystemScreenLayout(), OtherPagesLayout(), CommandPageLayout(), LogPagesLayout(),
          RemoteDialogsLayout(), CbxLayout(), StsLayout(), DbxLayout()})
        BuildControls(this, table, Controls);
    // raise puts a widget on top of its siblings, so the order counts: PanelIndicator ends up
    // above PanelError until ShowMessagePanel raises PanelError again.
    Control("PanelError")->raise();
    Control("PanelIndicator")->raise();
    PaintPanels();
}

// Backgrounds of the strips, bars and panels that lie over the pages.
void TMainVantor::PaintPanels() {
    // Colours are alpha, red, green, blue from the high byte down: 0xFFE3EEF6 is opaque with red
    // E3, green EE and blue F6.
    const struct {
        const char* Name;
        QRgb Color;
    } panels[] = {
        {"MainVantor", 0xFFF4F6F8},
        {"PanelState", 0xFFFFFFFF},
        {"PanelStandardState", 0xFFFFFFFF},
        {"PanelCBXState", 0xFFFFFFFF},
        {"PanelAlarm", 0xFFFFFFFF},
        {"PanelStandardAlarm", 0xFFFFFFFF},
        {"PanelCBXAlarm", 0xFFFFFFFF},
        {"PanelCommand", 0xFFE3EEF6},
        {"PanelCommandNoSelect", 0xFFE3EEF6},
        {"Rectangle2", 0xFFE3EEF6},
        {"PanelError", 0xFFFFFFFF},
        {"PanelInsertUDPPassword", 0xFFFFFFFF},
        {"PanelInsertIpAddress", 0xFFFFFFFF},
        {"PanelIndicator", 0xFFF4F6F8},
        {"Layer3DInputDetail", 0xFFFFFFFF},
        {"Layer3DInputGraph", 0xFFFFFFFF},
        {"Layer3DInputDetailOffLine", 0xFFFFFFFF},
        {"Layer3DInputGraphOffLine", 0xFFFFFFFF},
        {"PanelCountdown", 0xFFFFFFFF},
        {"PanelCountdownOffline", 0xFFFFFFFF},
    };
    for (const auto& panel : panels) {
        QWidget* w = panel.Name == objectName() ? this : Control(panel.Name);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(panel.Color));
        w->setPalette(palette);
        // A child widget does not paint its palette's window colour by default; without this flag
        // the page below would show through.
        w->setAutoFillBackground(true);
    }
    for (const char* name : {"PanelMainScreen", "PanelNoSelect", "PanelUps", "PanelCommLost"}) {
        QWidget* w = Control(name);
        // palette() is the window's own, which got its colour in the loop above, so this loop has
        // to come second.
        w->setPalette(palette());
    }
    // A styled panel paints only what its style sheet says: the white goes there too.
    Control<QWidget>("PanelError")->setAttribute(Qt::WA_StyledBackground);
    Control<QWidget>("PanelError")
        ->setStyleSheet("#PanelError { border: 2px solid #00aef0; background: white; }");
    Control<QLabel>("LabelErrorMain")->setAlignment(Qt::AlignCenter);
    Control<FlowBlock>("RectangleCommLost")->SetColor(ArgbColor(COLOR_NO_DATA));
    for (const char* name : {"LabelCountdown", "LabelCountdownOffline"})
        Control<QLabel>(name)->setAlignment(Qt::AlignCenter);
    for (const char* name : {"LabelCloseMain", "LabelConfirmMain", "LabelAbortMain"}) {
        auto* label = Control<QLabel>(name);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(
            "border: 2px solid #00aef0; border-radius: 6px; color: #00aef0; background: white;");
    }
}

// Only the message panel with its close button; closing it ends the program.
void TMainVantor::ShowStartFailure() {
    for (const char* name : {"PanelNoSelect", "PanelMainListView", "Panel1"}) Control(name)->hide();
    // Alone in the window, the panel sits in its middle.
    QWidget* panel = Control("PanelError");
    // The top-left corner that centres the panel, in window coordinates. For a 400x200 window and
    // a 100x50 panel the centres are (199,99) and (49,24), which gives (150,75). move works in the
    // parent's coordinates, hence the mapFrom.
    QPoint middle = rect().center() - panel->rect().center();
    panel->move(panel->parentWidget()->mapFrom(this, middle));
    // Only a failure after the texts were loaded can word the button in the user's language.
    Control<QLabel>("LabelCloseMain")
        ->setText(StartState == START_NO_DEVICE_RECORD ? UiText(711) : QString("Close"));
    ShowMessagePanel(StartFailureText());
    // Connected straight to CloseMessagePanel, which closes the window when the start failed.
    // ConnectHandlers, which attaches the usual close handler, does not run on this path.
    connect(Control<PictureButton>("ImageCloseMain"), &PictureButton::clicked, this,
            &TMainVantor::CloseMessagePanel);
}

void TMainVantor::ApplyTexts() {
    Control<QLabel>("LabelTitle")->setText(QString(PRODUCT_TITLE) + " " + UiText(0));
    Control<QLabel>("LabelVersion")->setText(KESTREL_VERSION_TEXT);
    setWindowTitle(Control<QLabel>("LabelTitle")->text());
    // The control's type decides where the text goes: a label's text or an expander's title. A row
    // whose control is missing or of another type is passed over, since both casts give null.
    for (const TEXT_ROW& row : WindowTexts()) {
        QWidget* w = Control(row.Control);
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(UiText(row.Text));
        else if (auto* expander = qobject_cast<TListExpander*>(w))
            expander->SetTitle(UiText(row.Text));
    }
    for (auto table : {WindowHints(), WindowPictureNames()})
        for (const TEXT_ROW& row : table) SetWidgetHint(Control(row.Control), UiText(row.Text));
    // The widget hints above are set even with tooltips switched off. Hints then stays null, and
    // so does what HintObject returns.
    if (!INI.System.Tooltip) return;
    TooltipPlacement placement;
    placement.Pinned = {UiText(HINT_COMMAND)};
    Hints = new TTooltip(this, placement);
    for (const TEXT_ROW& row : WindowHints())
        Hints->SetAHint(Control(row.Control), UiText(row.Text));
}

void TMainVantor::SetPictures() {
    // Pictures are rendered at the button's size at this moment, so the layout must be built
    // first, and a button resized later keeps its old rendering until this runs again. A row
    // without a hover picture sets just the normal one.
    for (const PICTURE_ROW& row : WindowPictures()) {
        auto* button = Control<PictureButton>(row.Control);
        if (!button) continue;
        button->SetPicture(RenderPicture(row.Picture, button->size()));
        if (row.Hover) button->SetHoverPicture(RenderPicture(row.Hover, button->size()));
    }
}

void TMainVantor::SetupStartPage() {
    for (const char* name : {"PanelCommLost", "PanelIndicator", "PanelUps"}) Control(name)->hide();
    Control("PanelNoSelect")->show();
    Control<Spinner>("AniIndicatorCommLost")->Stop();
    // This spinner is started once and runs on behind the hidden PanelIndicator: ShowNoSelectPage
    // shows the panel without starting it.
    Control<Spinner>("AniIndicator")->Start();
    CurrentPage = PAGE_NONE;
    LayoutPending = true;
    RemotePending = false;
    RemoteSelectTime = 0;
    DirectMode = false;
    // OEMMode is a bit mask. A value of 2 hides the command and setup buttons yet gives the wide
    // no-selection bar; 3 gives both.
    bool commands = INI.System.OEMMode & OEM_COMMANDS;
    Control("ImageCommand")->setVisible(commands);
    Control("ImageSetup")->setVisible(commands);
    Control("PanelStandardAlarm")->show();
    Control<TListExpander>("ExpanderRemote")->SetExpanded(false);
}

void TMainVantor::ConnectHandlers() {
    auto click = [this](const char* name, auto handler) {
        connect(Control<PictureButton>(name), &PictureButton::clicked, this, handler);
    };
    connect(ListView(true), &QListView::clicked, this, &TMainVantor::ListViewLocalItemClick);
    connect(Control<TListExpander>("ExpanderRemote"), &TListExpander::clicked, this,
            &TMainVantor::ExpanderRemoteClick);
    click("ImageNavigationDraw", &TMainVantor::ImageNavigationDrawClick);
    click("ImageNavDrawerNoSelect", &TMainVantor::ImageNavDrawerNoSelectClick);
    click("ImageSetup", &TMainVantor::ImageSetupClick);
    click("ImageCloseMain", &TMainVantor::ImageCloseMainClick);
    // Refresh on the connection-lost page is the plain return to the no-selection page, which
    // drops the selected device when it comes from there.
    click("ImageRefreshCommLost", &TMainVantor::ShowNoSelectPage);
    click("ImageStandardAlarm", &TMainVantor::ImageStandardAlarmClick);
    // The graph and detail pictures are two sides of one card, so both clicks call the same flip.
    for (const char* name : {"ImageStandardGraphOnLine", "ImageStandardDetailOnLine"})
        click(name, [this] { FlipInputCard(true); });
    for (const char* name : {"ImageStandardGraphOffLine", "ImageStandardDetailOffLine"})
        click(name, [this] { FlipInputCard(false); });
    ConnectCommandPage();
    ConnectLogPages();
}

QListView* TMainVantor::ListView(bool local) const {
    return Control<QListView>(local ? "ListViewLocal" : "ListViewRemote");
}

void TMainVantor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    CommandBarOpen = NoSelectBarOpen = false;
    std::fill(std::begin(TabActive), std::end(TabActive), false);
    // INI is not read after a failed start, because the failure may be that the initialization
    // file did not load.
    if (StartState != START_OK) return;
    bool wide = INI.System.OEMMode & OEM_WIDE_NOSELECT;
    QWidget* bar = Control("PanelCommandNoSelect");
    // Either way the inner rectangle stays 25 pixels narrower than the bar: 397 and 372, or 325
    // and 300. ImageNavDrawerNoSelectClick picks the open position by the same bit.
    bar->resize(wide ? 397 : 325, bar->height());
    QWidget* inner = Control("Rectangle2");
    inner->resize(wide ? 372 : 300, inner->height());
}

void TMainVantor::closeEvent(QCloseEvent* event) {
    // The poll thread and both timers stop before the window closes, so no tick works on a window
    // that is going away. The object itself lives on until its destructor.
    PollThread.Stop();
    MainTimer.stop();
    TimerUpdateList.stop();
    QWidget::closeEvent(event);
}

void TMainVantor::ListViewLocalItemClick(const QModelIndex& index) {
    // This must come before the new selection is written: leaving the connection-lost page sets
    // SelectedDevice to SELECT_NONE. It also makes CurrentPage PAGE_NONE, so the call at the end
    // keeps the new device and shows the busy indicator.
    if (CurrentPage == PAGE_COMMLOST) ShowNoSelectPage();
    // A viewer that started on its private block takes the agent's block once it is there.
    if (ViewerBlockKind() == BLOCK_KIND::Private) RetryNamedBlock();
    SM_HEADER* header = ViewerHeader();
    bool running = header && ReadFlag(header->Running);
    // No block and a block whose agent is not running are treated alike: the selection is dropped,
    // the refresh stops, a pending remote choice is forgotten and the user is told.
    if (!running) {
        SelectedDevice = SELECT_NONE;
        ListView(true)->clearSelection();
        MainTimer.stop();
        RemotePending = false;
        return ShowMessagePanel(UiText(TEXT_AGENT_NOT_RUNNING));
    }
    const TUPSData& item = DeviceList[static_cast<std::size_t>(index.data(ROLE_INDEX).toInt())];
    // Starting an active QTimer would restart its interval, so quick clicks could keep pushing the
    // next tick back.
    if (!MainTimer.isActive()) MainTimer.start();
    ListView(true)->setCurrentIndex(index);
    for (const char* name : LOG_IMAGES) Control(name)->setEnabled(true);
    Control("ImageSetup")->setEnabled(true);
    LayoutPending = true;
    // One step for the poll thread: it never copies the old device into the cleared record.
    CurrentDevice.Update([&](SM_DEV& dev) {
        SelectedDevice = static_cast<WORD>(item.UPSId);
        SelectedCbx = static_cast<WORD>(item.CBXId);
        SelectedGroup = static_cast<WORD>(item.GroupId);
        dev = SM_DEV{};
    });
    ShowNoSelectPage();
}

void TMainVantor::ImageNavigationDrawClick() {
    QWidget* bar = Control("PanelCommand");
    // The flag holds where the bar is heading, not where it is: it changes before the slide has
    // run, so a click during the slide turns the bar round.
    CommandBarOpen = !CommandBarOpen;
    SlideTo(bar, {CommandBarOpen ? COMMAND_BAR_OPEN_X : BAR_CLOSED_X, bar->y()}, SLIDE_MS);
}

void TMainVantor::ImageNavDrawerNoSelectClick() {
    // The bar stays put while the password or address panel is open. isHidden asks for the panel's
    // own state, so a hidden parent does not count as closed.
    if (!Control("PanelInsertUDPPassword")->isHidden() ||
        !Control("PanelInsertIpAddress")->isHidden())
        return;
    QWidget* bar = Control("PanelCommandNoSelect");
    NoSelectBarOpen = !NoSelectBarOpen;
    int open =
        INI.System.OEMMode & OEM_WIDE_NOSELECT ? NOSELECT_BAR_OPEN_X_WIDE : NOSELECT_BAR_OPEN_X;
    SlideTo(bar, {NoSelectBarOpen ? open : BAR_CLOSED_X, bar->y()}, SLIDE_MS);
}

void TMainVantor::ExpanderRemoteClick() {
    auto* remote = Control<TListExpander>("ExpanderRemote");
    auto* local = Control<TListExpander>("ExpanderLocal");
    bool open = !remote->IsExpanded();
    // The two expanders share one column. Opening the remote one shrinks the local one and puts
    // the remote header right below it; closed, the remote one is just its header. The local list
    // view is shorter than its expander by the header's height.
    int localHeight = open ? LOCAL_LIST_HEIGHT_SHARED : LOCAL_LIST_HEIGHT;
    local->resize(local->width(), localHeight);
    ListView(true)->resize(local->width(), localHeight - EXPANDER_HEADER);
    remote->SetExpanded(open);
    remote->setGeometry(0, localHeight, remote->width(),
                        EXPANDER_HEADER + (open ? REMOTE_LIST_HEIGHT : 0));
}

void TMainVantor::ImageSetupClick() {
    QWidget* bar = Control("PanelCommand");
    SlideTo(bar, {BAR_CLOSED_X, bar->y()}, SLIDE_MS);
    // Cleared along with the slide, so that the next click on the navigation button opens the bar
    // again.
    CommandBarOpen = false;
    StartEditor();
}

// Shows either Close alone or Confirm with Abort. MessageContext is not touched here, and the
// buttons act on the value it holds, so a caller that needs a certain reaction has to set it.
void TMainVantor::ShowMessagePanel(const QString& text, bool confirm) {
    Control<QLabel>("LabelErrorMain")->setText(text);
    Control<QLabel>("LabelErrorMain")->setWordWrap(true);
    Control("ImageCloseMain")->setVisible(!confirm);
    Control("ImageConfirmMain")->setVisible(confirm);
    Control("ImageAbortMain")->setVisible(confirm);
    Control("PanelError")->show();
    Control("PanelError")->raise();
}

void TMainVantor::CloseMessagePanel() {
    Control("PanelError")->hide();
    // After a failed start there is nothing to return to, so closing the message closes the
    // window.
    if (StartState != START_OK) close();
}

// Leaves a sub-page the way its own return button does; the pages not built yet have no
// state of their own to undo.
void TMainVantor::LeavePage(int page) {
    // CurrentPage is left alone; the callers set it afterwards. Pages without a case, such as
    // PAGE_NONE and PAGE_STANDARD, need no undoing.
    switch (page) {
    case PAGE_DETAIL:
    case PAGE_INFO:
    case PAGE_SYSTEM:
        for (const char* name : {"PanelDetail", "PanelInfo", "PanelSystem"}) Control(name)->hide();
        // The detail, info and system screens cover the standard screen, so the panel that matches
        // the current layout has to come back.
        Control(ScreenLayout == LAYOUT_OFFLINE ? "PanelStandardOffLine" : "PanelStandardOnLine")
            ->show();
        break;
    case PAGE_EVENTLOG:
    case PAGE_DATALOG:
    case PAGE_COMMAND:
        for (const char* name : {"PanelEventlog", "PanelDatalog", "PanelCommandToDevice"})
            Control(name)->hide();
        break;
    case PAGE_CBX_INFO:
    case PAGE_CBX:
    case PAGE_CBX_CABINET:
        Control<QLabel>("LabelAlarmDesc1")->setText(UiText(383));
        Control("PanelStandardAlarm")->show();
        Control("PanelStandardOnLine")->show();
        Control("PanelCBXAlarm")->hide();
        Control("PanelCBXState")->hide();
        Control("PanelCBX")->hide();
        break;
    default:
        break;
    }
}

void TMainVantor::ShowNoSelectPage() {
    // The old page decides three things below: whether the selection is dropped, whether panels
    // are restored and whether the indicator shows. CurrentPage is therefore overwritten last.
    // PAGE_CBX_CABINET keeps its CBX panels as they are.
    int page = CurrentPage;
    if (page == PAGE_COMMLOST) {
        SelectedDevice = SELECT_NONE;
        Control("PanelIndicator")->hide();
    } else if (page != PAGE_CBX_CABINET) {
        LeavePage(page);
    }
    Control("PanelUps")->hide();
    Control("PanelCommLost")->hide();
    Control("PanelNoSelect")->show();
    Control<Spinner>("AniIndicatorCommLost")->Stop();
    SM_HEADER* header = ViewerHeader();
    bool running = header && ReadFlag(header->Running);
    // The indicator shows while a device's data is awaited. Coming from the standard screen with
    // the agent running, it shows; coming from the connection-lost page, it needs a pending remote
    // choice. Such a choice shows it even without a running agent.
    if ((running && page != PAGE_COMMLOST) || RemotePending) {
        Control("PanelIndicator")->show();
        Control("PanelIndicator")->raise();
    }
    CurrentPage = PAGE_NONE;
}

void TMainVantor::ShowCommLostPage() {
    Control("PanelCommLost")->show();
    Control<Spinner>("AniIndicatorCommLost")->Start();
    for (const char* name : {"PanelIndicator", "PanelNoSelect", "PanelUps"}) Control(name)->hide();
    LayoutPending = true;
    // LeavePage needs the page being left, so CurrentPage changes after it.
    LeavePage(CurrentPage);
    CurrentPage = PAGE_COMMLOST;
}
