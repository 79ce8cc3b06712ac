/*
 * Builds the setup window and moves between its pages. Each page is a layer in Viewport3D1: pages
 * reached from the main page turn in and out, the sub-pages of the device list fade. The
 * constructor builds all layers and page objects first, then sets the texts and fills the controls
 * from INICopy, the working copy that closing compares with INI. Busy is set during a move and
 * cleared by the animation's callback, and other moves are dropped meanwhile. Clicks connected
 * through OnClick run inside Guarded.
 */
#include "editor/form_setup.h"

#include "common/config/admin_check.h"
#include "common/config/ini_structure.h"
#include "common/language_texts.h"
#include "configui/guarded_handler.h"
#include "configui/logo_panel.h"
#include "editor/cbx_system_page.h"
#include "editor/device_list_page.h"
#include "editor/device_page.h"
#include "editor/editor_state.h"
#include "editor/group_events_page.h"
#include "editor/jobs_page.h"
#include "editor/network_page.h"
#include "editor/notification_page.h"
#include "editor/parallel_group_page.h"
#include "editor/scheduler_page.h"
#include "editor/sensor_page.h"
#include "gui/animations.h"
#include "gui/branding.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "gui/text_rule.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <cstring>

namespace {

// One row describes one page; BuildPageFrame makes the object names from it and picks the way
// back.
struct PageName {
    const char* Layer;
    const char* Panel; // the part of the message panel's and the Return image's names
    bool Turned;       // turned in from the main page, else faded in from the device list
    bool Questions;    // the panel has Abort and Confirm
};
// Indexed by PAGE, so the rows must stand in the order of that enum. For the second row the Return
// image is named "ImageReturnConfig".
constexpr PageName PageNames[PAGE_COUNT] = {
    {"MainLayer", "Main", false, true},
    {"ConfigLayer", "Config", true, true},
    {"JobsLayer", "Jobs", true, true},
    {"SchedulerLayer", "Scheduler", true, true},
    {"MailLayer", "Email", true, true},
    {"NetworkLayer", "Network", true, false},
    {"InfoLayer", "Info", true, false},
    {"LanguageLayer", "Language", true, false},
    {"DeviceLayer", "Device", false, true},
    {"CBXSystemLayer", "CBXSystem", false, true},
    {"SensorLayer", "Sensor", false, true},
    {"ParallelLayer", "ParallelGroup", false, true},
    {"ParallelJobsLayer", "ParallelJobs", false, true},
};

constexpr int LAYER_WIDTH = 800;
// With the 42 pixels of the logo panel above, this makes the window's height of 600.
constexpr int LAYER_HEIGHT = 558;

QString Name(const char* prefix, const char* page) {
    return QString::fromLatin1(prefix) + QString::fromLatin1(page);
}

} // namespace

TFormSetup::TFormSetup(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("Confex"));
    setFixedSize(LAYER_WIDTH, 600);
    // CustomizeWindowHint drops the default title bar buttons, and only the minimize button is
    // asked for again. A close can still come from the window manager; closeEvent deals with it.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint);
    setFont(PixelFont(QStringLiteral("Tahoma"), 13));
    BuildLogoPanel();
    BuildPages();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // After a failed start the texts and settings may not be there, so the constructor stops
    // before anything that reads them.
    if (StartState != START_OK) {
        // No language texts to go by: the button speaks English like the message.
        Pages[PAGE_MAIN].LabelClose->setText(QStringLiteral("Close"));
        ShowMainMessage(StartMessage(StartState), true);
        return;
    }
    ImageLogo->setPixmap(RenderPicture(Branding().LogoName, {LAYER_WIDTH, 42}));
    LanguageInForce = INI.System.Language;
    // This works on the captions, hints and combos that were registered while the pages were
    // built, so it has to come after BuildPages.
    ApplyTexts();
    FillGeneralSettings();
    if (CheckAdministrator() == 5) {
        // closeEvent takes this state as leave to close without asking about changes.
        MessageState = 15;
        ShowMainMessage(UiText(10), true);
    }
}

TFormSetup::~TFormSetup() = default;

void TFormSetup::BuildLogoPanel() {
    // The :: is needed: inside the class the plain name finds this method, which takes no
    // argument.
    const LogoPanel bar = ::BuildLogoPanel(this);
    PanelLogo = bar.Panel;
    ImageLogo = bar.Logo;
    LabelTitle = bar.Title;
    LabelVersion = bar.Version;
}

void TFormSetup::BuildPages() {
    Viewport3D1 = new QWidget(this);
    Viewport3D1->setObjectName(QStringLiteral("Viewport3D1"));
    Viewport3D1->setGeometry(0, 42, LAYER_WIDTH, LAYER_HEIGHT);
    Viewport3D1->setAutoFillBackground(true);
    QPalette smoke = Viewport3D1->palette();
    smoke.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    Viewport3D1->setPalette(smoke);
    // Every layer exists before the first page object is made, because those objects get the form
    // and put their controls on its layers.
    for (int p = 0; p < PAGE_COUNT; ++p) Pages[p] = BuildPageFrame(static_cast<PAGE>(p));
    BuildMainPage();
    BuildLanguagePage();
    BuildInfoPage();
    ConfigPage = new DeviceListPage(this);
    SensorEditor = new SensorPage(this);
    DeviceEditor = new DevicePage(this);
    CBXSystemEditor = new CBXSystemPage(this);
    JobsEditor = new JobsPage(this);
    SchedulerEditor = new SchedulerPage(this);
    GroupEditor = new ParallelGroupPage(this);
    GroupEventsEditor = new GroupEventsPage(this);
    MailPage = new NotificationPage(this);
    NetworkEditor = new NetworkPage(this);
    // The message panels lie above every control a page adds.
    for (const PageControls& c : Pages) RaiseMessagePanel(c);
    ImageCancelMain->raise();
    LabelCancelMain->raise();
    // raise() orders a widget among its siblings only, and the last one raised lies on top.
    RectangleShield->raise();
    // The other layers stay hidden as BuildPageFrame left them; FacingPage relies on just one
    // being visible.
    Pages[PAGE_MAIN].Layer->show();
}

PictureButton* TFormSetup::AddPanelButton(QWidget* layer, const QString& name, int x, int slot,
                                          QLabel** label, const QString& labelName) {
    PictureButton* button = ::AddPanelButton(layer, name, {x, PANEL_BUTTON_Y}, label, labelName);
    // A negative slot registers no text, and the caller has to set the label itself.
    if (slot >= 0) Texts.AddText(*label, slot);
    return button;
}

PageControls TFormSetup::BuildPageFrame(PAGE page) {
    const PageName& n = PageNames[page];
    PageControls c;
    c.Layer = new QWidget(Viewport3D1);
    c.Layer->setObjectName(QString::fromLatin1(n.Layer));
    c.Layer->setGeometry(0, 0, LAYER_WIDTH, LAYER_HEIGHT);
    c.Layer->setAutoFillBackground(true);
    c.Layer->hide();

    if (page != PAGE_MAIN) {
        c.Return = new PictureButton(c.Layer);
        c.Return->setObjectName(Name("ImageReturn", n.Panel));
        c.Return->setGeometry(736, 494, 48, 48);
        c.Return->SetPicture(RenderPicture(QStringLiteral("cmd_return"), {48, 48}));
        c.Return->SetHoverPicture(
            RenderPicture(QStringLiteral("cmd_return"), {48, 48}, ArgbColor(COLOR_BYPASS)));
        Texts.AddHint(c.Return, 518);
        // No handler is connected here for these pages, as it would leave the page without its
        // check. A new page that stores values on Return belongs in this list.
        if (page == PAGE_INFO || page == PAGE_CONFIG || page == PAGE_SENSOR ||
            page == PAGE_DEVICE || page == PAGE_CBXSYSTEM || page == PAGE_JOBS ||
            page == PAGE_PARALLEL || page == PAGE_PARALLELJOBS || page == PAGE_MAIL ||
            page == PAGE_NETWORK)
            ; // checks and stores its values first
        else if (n.Turned)
            OnClick(c.Return, [this, page] { TurnBack(page); });
        else
            OnClick(c.Return, [this, page] { FadeBack(page); });
    }

    // Only the MessagePanel part of c is assigned, so Layer and Return set above are kept.
    static_cast<MessagePanel&>(c) =
        BuildMessagePanel(c.Layer, QString::fromLatin1(n.Panel), c.Layer->rect(), n.Questions);
    // The language page's Close keeps the form's own caption.
    if (page == PAGE_LANGUAGE)
        c.LabelClose->setText(QStringLiteral("Close"));
    else
        Texts.AddText(c.LabelClose, 236);
    if (n.Questions) {
        Texts.AddText(c.LabelAbort, page == PAGE_MAIN ? 317 : 2);
        Texts.AddText(c.LabelConfirm, page == PAGE_MAIN ? 316 : 1);
    }
    // The main and language pages get no handlers here. The handler looks the page up in Pages
    // when clicked, because c is a local that is gone by then.
    if (page != PAGE_MAIN && page != PAGE_LANGUAGE) {
        // Later pages act on their questions; until then a button only ends the panel.
        for (PictureButton* b : {c.Close, c.Abort, c.Confirm})
            if (b) OnClick(b, [this, page] { HidePanel(Pages[page]); });
    }
    return c;
}

void TFormSetup::HidePanel(const PageControls& c) {
    HideMessagePanel(c);
}

void TFormSetup::ShowPageMessage(PAGE page, const QString& text, bool closeOnly) {
    const PageControls& c = Pages[page];
    ShowMessageText(c, text);
    // A page without questions has no Abort button, so it gets Close even when closeOnly is false.
    if (closeOnly || !c.Abort) {
        c.Close->show();
        c.LabelClose->show();
        return;
    }
    c.Abort->show();
    c.LabelAbort->show();
    c.Confirm->show();
    c.LabelConfirm->show();
}

// On false the message is already showing and the field is unchanged, so the caller only has to
// stop. size is the size of the whole field.
bool TFormSetup::StoreTextEdit(PAGE page, const QLineEdit* edit, char* field, std::size_t size) {
    if (!StorableText(edit->text())) {
        ShowPageMessage(page, UiText(TEXT_RULE_MESSAGE), true);
        return false;
    }
    StoreTextField(field, size, edit->text());
    return true;
}

void TFormSetup::Guarded(const std::function<void()>& handler) {
    RunGuarded(this, handler);
}

void TFormSetup::OnClick(PictureButton* button, void (TFormSetup::*handler)()) {
    OnClick(button, [this, handler] { (this->*handler)(); });
}

void TFormSetup::OnClick(PictureButton* button, std::function<void()> handler) {
    // The lambda owns the handler, which has to outlive this call. With the form as context, Qt
    // drops the connection when the form is destroyed.
    connect(button, &PictureButton::clicked, this,
            [this, handler = std::move(handler)] { Guarded(handler); });
}

// PAGE_COUNT stands for "no page", which is also the answer while a move is running and two layers
// may be visible.
PAGE TFormSetup::FacingPage() const {
    if (Busy) return PAGE_COUNT;
    for (int p = 0; p < PAGE_COUNT; ++p)
        if (Pages[p].Layer->isVisibleTo(Viewport3D1)) return static_cast<PAGE>(p);
    return PAGE_COUNT;
}

void TFormSetup::TurnIn(PAGE page) {
    if (Busy) return;
    // Set before the animation starts: a second press would otherwise move a layer that is already
    // moving. Such a press is dropped, not kept for later.
    Busy = true;
    Flip(Pages[PAGE_MAIN].Layer, Pages[page].Layer, TURN_MS, [this] { Busy = false; });
}

void TFormSetup::TurnBack(PAGE page) {
    if (Busy) return;
    Busy = true;
    Flip(Pages[page].Layer, Pages[PAGE_MAIN].Layer, TURN_MS, [this] { Busy = false; });
}

void TFormSetup::FadeIn(PAGE page) {
    if (Busy) return;
    Busy = true;
    // What the list had: the sub-page's Return with Confirm puts it back.
    std::memcpy(&PageSnapshot, &INICopy, sizeof INICopy);
    Pages[page].Layer->raise();
    FadeBetween(Pages[PAGE_CONFIG].Layer, Pages[page].Layer, FADE_MS, [this] { Busy = false; });
}

void TFormSetup::FadeBack(PAGE page) {
    if (Busy) return;
    Busy = true;
    // The list has to lie above the sub-page to fade in over it. INICopy is not touched here;
    // putting PageSnapshot back is left to the caller.
    Pages[PAGE_CONFIG].Layer->raise();
    FadeBetween(Pages[page].Layer, Pages[PAGE_CONFIG].Layer, FADE_MS, [this] { Busy = false; });
}

void TFormSetup::ApplyTexts() {
    LabelTitle->setText(BrandedTitle(UiText(0)));
    LabelVersion->setText(QStringLiteral("Version 6.3.0"));
    Texts.ApplyCaptions();
    Texts.FillCombos();
    // Hints are attached only when tooltips are switched on in the working copy.
    if (INICopy.System.Tooltip) {
        // Earlier tooltip objects stay with the form: the images keep their handlers.
        FormTooltip = new TTooltip(this);
        Texts.AttachHints(*FormTooltip);
    }
}

void TFormSetup::FillGeneralSettings() {
    const INI_SYSTEM& system = INICopy.System;
    LightFlag(system.Language);
    SwitchEventlog->setChecked(system.EventLog != 0);
    SwitchAutoclose->setChecked(system.AutoClose != 0);
    SwitchTooltip->setChecked(system.Tooltip != 0);
    // The stored numbers, so that a visit with the data log off stores back what was there.
    EditLograte->setText(QString::number(system.DataLogRate));
    EditMinimumSize->setText(QString::number(system.DataLogMin));
    EditMaximumSize->setText(QString::number(system.DataLogMax));
    {
        // setChecked signals only when the state changes, so the handler would run or not
        // depending on the old state. The signal is blocked, and the call after this block runs
        // the handler once in either case.
        const QSignalBlocker quiet(SwitchDatalog);
        SwitchDatalog->setChecked(system.DataLog != 0);
    }
    SwitchDatalogSwitch(); // as a user's switch would
    JobsEditor->FillGeneralSettings();
    EditSoftwareVersion->setText(QStringLiteral("Version 6.3.0"));
    EditLanguageVersion->setText(QString::fromUtf8(LanguageVersion()));
    MailPage->FillSwitches();
    NetworkEditor->Fill();
}

// Each show starts with no tab marked as selected, on the device list as on the mail page.
void TFormSetup::showEvent(QShowEvent* event) {
    std::fill(std::begin(ConfigTabSelected), std::end(ConfigTabSelected), false);
    std::fill(std::begin(MailTabSelected), std::end(MailTabSelected), false);
    QWidget::showEvent(event);
}

void TFormSetup::CloseForm() {
    // Set before close(), which calls closeEvent at once; otherwise changed settings would make
    // that ignore the close.
    Closing = true;
    close();
}

void TFormSetup::closeEvent(QCloseEvent* event) {
    // The whole structures are compared as bytes, so even bytes behind the end of a text count as
    // a change.
    const bool unchanged = std::memcmp(&INI, &INICopy, sizeof INI) == 0;
    if (Closing || StartState != START_OK || MessageState == 15 || unchanged) {
        Closing = true;
        event->accept();
        return;
    }
    // The window manager's close would lose the edits: ask as Not save does.
    event->ignore();
    // The question is asked only when the main page faces the user and shows no message. On
    // another page or during a move FacingPage gives something else, and the close request is
    // simply ignored.
    if (FacingPage() == PAGE_MAIN && !Pages[PAGE_MAIN].BackgroundError->isVisible())
        Guarded([this] { ImageNotSaveClick(); });
}
