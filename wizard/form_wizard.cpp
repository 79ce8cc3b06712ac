/*
 * Runs a four-page setup window filled from the first UPS and the language in INICopy. The
 * constructor builds the pages and the message panel, then either shows a start error and stops
 * there, or applies the texts and fills the pages. Each page is a layer in Viewport3D1; Turn flips
 * from one to another after the page's check, with Busy blocking a second turn meanwhile.
 * MessageState tells ShowWizardMessage which buttons a question needs, so it has to be set before
 * the call. LanguageInForce remembers the last language whose texts loaded.
 */
#include "wizard/form_wizard.h"

#include "common/admin_check.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/ini_structure.h"
#include "common/language_texts.h"
#include "configui/combo_texts.h"
#include "configui/guarded_handler.h"
#include "configui/save_road.h"
#include "gui/animations.h"
#include "gui/branding.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/tooltip.h"
#include "gui/widget_hint.h"
#include "platform/detached_process.h"
#include "wizard/ups_entry.h"
#include "wizard/wizard_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <cstring>

namespace {

// The parts have to add up: 288 + 512 fills the width of 800, and 42 + 558 the height of 600.
constexpr int FORM_WIDTH = 800;
constexpr int FORM_HEIGHT = 600;
constexpr int BAR_HEIGHT = 42;
constexpr int PICTURE_WIDTH = 288;
constexpr int PAGE_WIDTH = 512;
constexpr int PAGE_HEIGHT = 558;
// Counted from the page's left edge, not the form's. The navigation column takes the 64 pixels
// from 448 to 512; the page's own controls end at 440.
constexpr int NAVIGATION_X = 448;
constexpr const char* VERSION_TEXT = "Version 6.3.0";
constexpr const char* RIGHTS_NOTICE = "All rights reserved";

// The model codes offered, before the branding's suffix.
constexpr const char* ModelCodes[] = {"KAVOR11201", "KAVOR19601", "MORVA19601",
                                      "KAVOR31201", "KAVOR51201", "KELTA12401"};
// Positions in ComboBoxSerialPort. They hold only while ApplyWizardTexts adds COM1 to COM8 first
// (items 0 to 7), then USB and OTHER...
constexpr int PORT_USB = 8;
constexpr int PORT_OTHER = 9;

// The flags in the page's grid, row by row.
constexpr int FlagGrid[LANGUAGES] = {1, 0, 3, 2, 10, 4, 7, 6, 5, 9, 8, 11};

// The parent owns the control, so nothing here deletes it. The place is relative to that parent.
template <typename T> T* Make(QWidget* parent, const QString& name, QRect place) {
    auto* control = new T(parent);
    control->setObjectName(name);
    control->setGeometry(place);
    return control;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, QRect place, int pixels = 14,
                  bool bold = false) {
    auto* label = Make<QLabel>(parent, name, place);
    label->setFont(PixelFont(QStringLiteral("Tahoma"), pixels, bold));
    label->setWordWrap(true);
    return label;
}

PictureButton* MakeRoundImage(QWidget* parent, const QString& name, const QString& picture,
                              QPoint at) {
    auto* image = Make<PictureButton>(parent, name, {at, QSize(48, 48)});
    image->SetPicture(RenderPicture(picture, {48, 48}));
    image->SetHoverPicture(RenderPicture(picture, {48, 48}, QColor(0x0b, 0x3d, 0x5c)));
    return image;
}

// Pages count from 0 in the code and from 1 in object names: page 2 with prefix "PanelPage" and
// suffix "Layer" gives "PanelPage3Layer".
QString PageName(const char* prefix, int page, const char* suffix = "") {
    return QStringLiteral("%1%2%3")
        .arg(QString::fromLatin1(prefix))
        .arg(page + 1)
        .arg(QString::fromLatin1(suffix));
}

// The UPS models: sixth character '1' (the others are transfer switches and CBX cabinets).
bool IsUpsModel(const QString& model) {
    // KAVOR11201 has '1' at index 5 and passes; KAVOR31201 has '3' and does not. Text shorter than
    // six characters gives false, and so does the empty text of a combo with nothing selected.
    const QByteArray code = model.toUtf8();
    return code.size() > 5 && code[5] == '1';
}

// The raised 3 follows the title format, so the product is written the same way in the page texts
// as in the title.
QString Product() {
    return Branding().TitleFormat.contains(u'³') ? Branding().ProductWord + QStringLiteral("³")
                                                 : Branding().ProductWord;
}

} // namespace

TFormWizard::TFormWizard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormWizard"));
    setWindowTitle(QStringLiteral("Guidra"));
    setFixedSize(FORM_WIDTH, FORM_HEIGHT);
    // No close button is requested for the title bar; the Cancel image on each page asks before
    // leaving.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint);
    setFont(PixelFont(QStringLiteral("Tahoma"), 13));
    Logo = ::BuildLogoPanel(this);
    BuildPages();
    BuildMessagePanel();
    // Centres within the available area, which leaves out task bars. Without a primary screen the
    // position is left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // After a failed start the texts and settings cannot be relied on, so the pages stay unfilled
    // and the message offers nothing but Close.
    if (StartState != guidra::START_OK) {
        // No language texts to go by: the button speaks English like the message.
        Panel.LabelClose->setText(QStringLiteral("Close"));
        ShowWizardMessage(guidra::StartMessage(StartState), true);
        return;
    }
    ShowBrandedLogo(Logo);
    // FlagClick falls back to this language, so it has to be set before a flag can be clicked.
    LanguageInForce = INICopy.System.Language;
    // Has to run before FillWizardPages: it adds the serial ports from which that method then
    // selects one.
    ApplyWizardTexts();
    FillWizardPages();
    if (CheckAdministrator() == 5) {
        MessageState = 1;
        ShowWizardMessage(UiText(34), true);
    }
}

TFormWizard::~TFormWizard() = default;

void TFormWizard::BuildPages() {
    auto* side = Make<QFrame>(this, QStringLiteral("PanelImageWizard"),
                              {0, BAR_HEIGHT, PICTURE_WIDTH, PAGE_HEIGHT});
    ImageWizard = Make<QLabel>(side, QStringLiteral("ImageWizard"), side->rect());
    ImageWizard->setPixmap(
        RenderPicture(QStringLiteral("wizard_side"), {PICTURE_WIDTH, PAGE_HEIGHT}));
    auto* area = Make<QFrame>(this, QStringLiteral("PanelWizard"),
                              {PICTURE_WIDTH, BAR_HEIGHT, PAGE_WIDTH, PAGE_HEIGHT});
    Viewport3D1 = Make<QWidget>(area, QStringLiteral("Viewport3D1"), area->rect());
    // A plain child widget does not paint its palette's window colour unless this is on.
    Viewport3D1->setAutoFillBackground(true);
    QPalette smoke = Viewport3D1->palette();
    smoke.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    Viewport3D1->setPalette(smoke);
    // The layers and their panels come first, because the page builders below put their controls
    // into Panels.
    for (int page = 0; page < WIZARD_PAGES; ++page) {
        BuildPageLayer(page);
        BuildNavigation(page);
    }
    BuildWelcomePage();
    BuildDevicePage();
    BuildShutdownPage();
    BuildFinishPage();
    // BuildPageLayer leaves each layer hidden. One has to be visible, since FacingPage tells the
    // current page by that.
    Layers[0]->show();
}

void TFormWizard::BuildPageLayer(int page) {
    // The layers lie on top of one another with the same rectangle, so showing one and hiding the
    // rest selects the page.
    QWidget* layer = Make<QWidget>(Viewport3D1, PageName("LayerPage", page), Viewport3D1->rect());
    layer->setAutoFillBackground(true);
    layer->hide();
    Layers[page] = layer;
    Panels[page] = Make<QWidget>(layer, PageName("PanelPage", page, "Layer"), layer->rect());
    Footers[page] =
        MakeLabel(Panels[page], PageName("LabelFooterPage", page), {20, 528, 420, 20}, 11);
}

void TFormWizard::BuildNavigation(int page) {
    QWidget* panel = Panels[page];
    auto* column = Make<QLabel>(panel, PageName("ImageNavigationMainPage", page),
                                {NAVIGATION_X, 0, PAGE_WIDTH - NAVIGATION_X, PAGE_HEIGHT});
    column->setStyleSheet(QStringLiteral("background: #e4eef3;"));
    Navigation& n = Nav[page];
    const int x = NAVIGATION_X + 8;
    n.Cancel = MakeRoundImage(panel, PageName("ImageCancelPage", page),
                              QStringLiteral("nav_cancel"), {x, 110});
    n.Confex = MakeRoundImage(panel, PageName("ImageConfexPage", page),
                              QStringLiteral("nav_confex"), {x, 190});
    n.Next = MakeRoundImage(panel, PageName("ImageNextPage", page),
                            page == 3 ? QStringLiteral("nav_finish") : QStringLiteral("nav_next"),
                            {x, 270});
    n.Back = MakeRoundImage(panel, PageName("ImageBackPage", page), QStringLiteral("nav_back"),
                            {x, 350});
    // State 4 gives this question Confirm and Abort but not the third button, Cancel. It has to be
    // set before the call, which reads it.
    OnClick(n.Cancel, [this] {
        MessageState = 4;
        ShowWizardMessage(UiText(60), false);
    });
    // The editor can be opened from the first and the last page only; on the pages between, the
    // image stays visible but disabled.
    if (page == 0 || page == 3)
        OnClick(n.Confex, [this] { ImageConfexClick(); });
    else
        n.Confex->setEnabled(false);
    // The two middle pages are checked in both directions, so Back also stays put while an entry
    // is refused. An empty function means that there is nothing to check. Next on the last page
    // does not turn but goes to ImageNextPage4Click.
    switch (page) {
    case 0:
        OnClick(n.Next, [this] { Turn(0, 1, {}); });
        n.Back->setEnabled(false);
        break;
    case 1:
        OnClick(n.Next, [this] { Turn(1, 2, [this] { return CheckUpsPage(); }); });
        OnClick(n.Back, [this] { Turn(1, 0, [this] { return CheckUpsPage(); }); });
        break;
    case 2:
        OnClick(n.Next, [this] { Turn(2, 3, [this] { return CheckShutdownPage(); }); });
        OnClick(n.Back, [this] { Turn(2, 1, [this] { return CheckShutdownPage(); }); });
        break;
    default:
        OnClick(n.Next, [this] { ImageNextPage4Click(); });
        OnClick(n.Back, [this] { Turn(3, 2, {}); });
        break;
    }
}

void TFormWizard::BuildWelcomePage() {
    QWidget* panel = Panels[0];
    WelcomeLabels[0] = MakeLabel(panel, QStringLiteral("Label1Page1"), {20, 14, 420, 32}, 24, true);
    // Rows are 38 pixels apart: the last label, n = 6, starts at 52 + 5 * 38 = 242 and ends at
    // 278, just above the language group at 290.
    for (int n = 1; n < 7; ++n)
        WelcomeLabels[n] = MakeLabel(panel, QStringLiteral("Label%1Page1").arg(n + 1),
                                     {20, 52 + (n - 1) * 38, 420, 36});
    GroupBoxLanguage =
        Make<QGroupBox>(panel, QStringLiteral("GroupBoxLanguage"), {20, 290, 420, 224});
    for (int cell = 0; cell < LANGUAGES; ++cell) {
        // A cell is a place on the screen, a language an index into the texts. Cell 4 is the first
        // of the second row, at x 22 and y 96, and shows language 10. Flags and Glows are indexed
        // by language, so LightFlag needs no grid.
        const int language = FlagGrid[cell];
        const LanguageFlag made =
            MakeLanguageFlag(GroupBoxLanguage, language,
                             {{22 + (cell % 4) * 100, 34 + (cell / 4) * 62}, QSize(72, 48)});
        Flags[language] = made.Flag;
        Glows[language] = made.Glow;
        OnClick(made.Flag, [this, language] { FlagClick(language); });
    }
}

void TFormWizard::BuildDevicePage() {
    QWidget* panel = Panels[1];
    Label1Page2 = MakeLabel(panel, QStringLiteral("Label1Page2"), {20, 14, 420, 32}, 24, true);
    GroupBoxUPSData = Make<QGroupBox>(panel, QStringLiteral("GroupBoxUPSData"), {20, 60, 420, 124});
    LabelUPSName = MakeLabel(GroupBoxUPSData, QStringLiteral("LabelUPSName"), {16, 32, 150, 26});
    EditUPSName =
        Make<QLineEdit>(GroupBoxUPSData, QStringLiteral("EditUPSName"), {170, 32, 230, 26});
    LabelPRTKCode = MakeLabel(GroupBoxUPSData, QStringLiteral("LabelPRTKCode"), {16, 76, 150, 26});
    ComboBoxPRTKCode =
        Make<QComboBox>(GroupBoxUPSData, QStringLiteral("ComboBoxPRTKCode"), {170, 76, 230, 26});
    GroupBoxUPSConnection =
        Make<QGroupBox>(panel, QStringLiteral("GroupBoxUPSConnection"), {20, 200, 420, 230});
    RadioButtonLocal = Make<QRadioButton>(GroupBoxUPSConnection, QStringLiteral("RadioButtonLocal"),
                                          {16, 30, 390, 24});
    ComboBoxSerialPort = Make<QComboBox>(GroupBoxUPSConnection,
                                         QStringLiteral("ComboBoxSerialPort"), {40, 60, 200, 26});
    ComboBoxSerialPort->setMaxVisibleItems(10);
    EditSerialPort =
        Make<QLineEdit>(GroupBoxUPSConnection, QStringLiteral("EditSerialPort"), {40, 94, 200, 26});
    EditSerialPort->hide();
    RadioButtonRemote = Make<QRadioButton>(GroupBoxUPSConnection,
                                           QStringLiteral("RadioButtonRemote"), {16, 140, 390, 24});
    EditIPAddress =
        Make<QLineEdit>(GroupBoxUPSConnection, QStringLiteral("EditIPAddress"), {40, 170, 240, 26});
    // Choosing a model also changes the switches of the shutdown page, which do not exist yet at
    // this point. Nothing may change this combo's selection until BuildShutdownPage has run.
    connect(ComboBoxPRTKCode, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded(this, [this] { ComboBoxPRTKCodeChange(); }); });
    connect(ComboBoxSerialPort, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded(this, [this] { ComboBoxSerialPortChange(); }); });
    // Choosing one radio button also toggles the other one off. Testing checked lets only the
    // chosen button's handler run.
    connect(RadioButtonLocal, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) RunGuarded(this, [this] { RadioButtonLocalChange(); });
    });
    connect(RadioButtonRemote, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) RunGuarded(this, [this] { UpdateWizardConnection(); });
    });
}

void TFormWizard::BuildShutdownPage() {
    QWidget* panel = Panels[2];
    Label1Page3 = MakeLabel(panel, QStringLiteral("Label1Page3"), {20, 14, 420, 32}, 24, true);
    GroupBoxSystemShutdown =
        Make<QGroupBox>(panel, QStringLiteral("GroupBoxSystemShutdown"), {20, 60, 420, 130});
    GroupBoxUPSShutdown =
        Make<QGroupBox>(panel, QStringLiteral("GroupBoxUPSShutdown"), {20, 210, 420, 130});
    struct Row {
        QGroupBox* Group;
        const char* Switch;
        const char* Label;
        const char* Edit;
        int Y;
    };
    // The order of the rows is the meaning of "which" throughout the class: 0 and 1 are the two
    // system shutdown rules, 2 is the UPS shutdown. The arrays of stored flags and delays follow
    // the same order.
    const Row rows[3] = {
        {GroupBoxSystemShutdown, "SwitchShutdownAfterAcFail", "LabelShutdownAfterAcFail",
         "EditShutdownAfterAcFail", 34},
        {GroupBoxSystemShutdown, "SwitchShutdownAutonomy", "LabelShutdownAutonomy",
         "EditShutdownAutonomy", 80},
        {GroupBoxUPSShutdown, "SwitchUPSShutdown", "LabelUPSShutdownDelay", "EditUPSShutdownDelay",
         80},
    };
    for (int which = 0; which < 3; ++which) {
        const Row& r = rows[which];
        // The third row is split: its switch stands at 34 beside LabelUPSShutdown, while its delay
        // label and edit stand lower, at 80.
        const int switchY = which == 2 ? 34 : r.Y;
        Switches[which] =
            Make<QCheckBox>(r.Group, QString::fromLatin1(r.Switch), {16, switchY, 24, 24});
        DelayLabels[which] = MakeLabel(r.Group, QString::fromLatin1(r.Label), {48, r.Y, 260, 26});
        DelayEdits[which] =
            Make<QLineEdit>(r.Group, QString::fromLatin1(r.Edit), {320, r.Y, 80, 26});
        connect(Switches[which], &QCheckBox::toggled, this, [this, which] {
            RunGuarded(this, [this, which] { UpdateWizardShutdownEdit(which); });
        });
    }
    LabelUPSShutdown =
        MakeLabel(GroupBoxUPSShutdown, QStringLiteral("LabelUPSShutdown"), {48, 34, 350, 26});
}

void TFormWizard::BuildFinishPage() {
    QWidget* panel = Panels[3];
    FinishLabels[0] = MakeLabel(panel, QStringLiteral("Label1Page4"), {20, 14, 420, 32}, 24, true);
    for (int n = 1; n < 4; ++n)
        FinishLabels[n] = MakeLabel(panel, QStringLiteral("Label%1Page4").arg(n + 1),
                                    {20, 60 + (n - 1) * 60, 420, 56}, 16);
}

void TFormWizard::BuildMessagePanel() {
    // The leading :: is needed, since this method hides the free function of the same name.
    Panel = ::BuildMessagePanel(this, QStringLiteral("Main"), rect(), true);
    // Cancel takes the place of Close. A message with Close alone and a question with Cancel
    // therefore never need both at once.
    ImageCancelMain =
        AddPanelButton(this, QStringLiteral("ImageCancelMain"), {PANEL_CLOSE_X, PANEL_BUTTON_Y},
                       &LabelCancelMain, QStringLiteral("LabelCancelMain"));
    // Lies exactly over Confirm; ShowWizardMessage shows one or the other when it asks in state 2.
    Shield = BuildShieldButton(this, Panel.Confirm->geometry());
    RaiseMessagePanel(Panel);
    // RaiseMessagePanel receives only Panel, and these three are not part of it. Raised earlier,
    // they would end up beneath the panel. The casts give the list one common type.
    for (QWidget* w :
         {static_cast<QWidget*>(ImageCancelMain), static_cast<QWidget*>(LabelCancelMain),
          static_cast<QWidget*>(Shield.Rectangle)})
        w->raise();
    OnClick(Panel.Confirm, [this] { ImageConfirmMainClick(); });
    OnClick(Panel.Abort, [this] { ImageAbortMainClick(); });
    OnClick(Panel.Close, [this] { ImageCloseMainClick(); });
    OnClick(ImageCancelMain, [this] { ImageCancelMainClick(); });
    OnClick(Shield.Button, [this] { RectangleShieldClick(); });
}

// Runs at the start and again after each change of language, so it must leave alone what the user
// has entered or chosen.
void TFormWizard::ApplyWizardTexts() {
    const QString product = Product();
    Logo.Title->setText(BrandedTitle(UiText(0)));
    Logo.Version->setText(QString::fromLatin1(VERSION_TEXT));
    Panel.LabelAbort->setText(UiText(12));
    Panel.LabelConfirm->setText(UiText(11));
    LabelCancelMain->setText(UiText(51));
    Panel.LabelClose->setText(UiText(13));
    Shield.Label->setText(UiText(11));

    WelcomeLabels[0]->setText(UiText(1));
    WelcomeLabels[1]->setText(UiText(2) + u' ' + product + u' ' + UiText(61));
    WelcomeLabels[2]->setText(UiText(3));
    WelcomeLabels[3]->setText(UiText(4) + u' ' + product + u'!');
    // Labels 4 to 6 take texts 5 to 7; text 4 has already gone to label 3 along with the product
    // name.
    for (int n = 4; n < 7; ++n) WelcomeLabels[n]->setText(UiText(n + 1));
    GroupBoxLanguage->setTitle(UiText(9));
    for (QLabel* footer : Footers)
        footer->setText(QString::fromLatin1(VERSION_TEXT) + QStringLiteral(" - ") +
                        QString::fromLatin1(RIGHTS_NOTICE));

    Label1Page2->setText(UiText(14));
    GroupBoxUPSData->setTitle(UiText(15));
    LabelUPSName->setText(UiText(16));
    LabelPRTKCode->setText(UiText(17));
    GroupBoxUPSConnection->setTitle(UiText(18));
    RadioButtonLocal->setText(UiText(19));
    RadioButtonRemote->setText(UiText(20));
    // Filled on the first run only, as filling again would lose the chosen port. Adding an item to
    // an empty combo selects it, so the signals are blocked and the selection is removed at the
    // end.
    if (ComboBoxSerialPort->count() == 0) {
        const QSignalBlocker quiet(ComboBoxSerialPort);
        for (int n = 1; n <= 8; ++n) ComboBoxSerialPort->addItem(QStringLiteral("COM%1").arg(n));
        ComboBoxSerialPort->addItem(QStringLiteral("USB"));
        ComboBoxSerialPort->addItem(QStringLiteral("OTHER..."));
        ComboBoxSerialPort->setCurrentIndex(-1);
    }

    Label1Page3->setText(UiText(21));
    GroupBoxSystemShutdown->setTitle(UiText(22));
    DelayLabels[0]->setText(UiText(23));
    DelayLabels[1]->setText(UiText(24));
    GroupBoxUPSShutdown->setTitle(UiText(25));
    LabelUPSShutdown->setText(UiText(26));
    DelayLabels[2]->setText(UiText(27));

    FinishLabels[0]->setText(UiText(28));
    FinishLabels[1]->setText(UiText(29));
    FinishLabels[2]->setText(UiText(30) + u' ' + product + u' ' + UiText(61));
    FinishLabels[3]->setText(UiText(31));

    // The images' hints; shown on hover only while tooltips are on.
    for (int page = 0; page < WIZARD_PAGES; ++page) {
        const Navigation& n = Nav[page];
        const std::pair<PictureButton*, int> hints[] = {
            {n.Cancel, 63}, {n.Confex, 66}, {n.Back, 64}, {n.Next, page == 3 ? 62 : 65}};
        // The hint is stored with the image even when tooltips are off; the block below reads it
        // back from there.
        for (const auto& [image, slot] : hints) SetWidgetHint(image, UiText(slot));
    }
    if (INICopy.System.Tooltip) {
        // Earlier tooltip objects stay with the form: the images keep their handlers.
        FormTooltip = new TTooltip(this);
        for (const Navigation& n : Nav)
            for (PictureButton* image : {n.Cancel, n.Confex, n.Back, n.Next})
                FormTooltip->SetAHint(image, WidgetHint(image));
    }
}

void TFormWizard::LightFlag(int language) {
    // Exactly one glow is on for a valid language. A number outside the range turns them all off.
    for (int n = 0; n < LANGUAGES; ++n) Glows[n]->setEnabled(n == language);
}

void TFormWizard::FillWizardPages() {
    const INI_UPS& ups = INICopy.UPS[0];
    // An empty name means that no UPS has been stored yet. The page then gets defaults: the name
    // "UPS 01", a local connection over USB and the first shutdown switch on.
    const bool stored = ups.Name[0] != '\0';
    LightFlag(INICopy.System.Language);
    // Stays in force until the method returns. Otherwise refilling the combo would run
    // ComboBoxPRTKCodeChange, which resets the switches; they are set from the stored flags
    // further down instead.
    const QSignalBlocker quietModel(ComboBoxPRTKCode);
    ComboBoxPRTKCode->clear();
    for (const char* code : ModelCodes)
        ComboBoxPRTKCode->addItem(QString::fromLatin1(code) + Branding().ModelSuffix);
    ComboBoxPRTKCode->setCurrentIndex(-1);
    if (stored) {
        EditUPSName->setText(QString::fromUtf8(ups.Name, strnlen(ups.Name, sizeof ups.Name)));
        // The bounded length also copes with a field filled to its last byte, without a
        // terminating null.
        const std::string type(ups.Type, strnlen(ups.Type, sizeof ups.Type));
        const int item = FindComboItem(type.c_str(), ComboBoxPRTKCode);
        // An index at or past the count stands for no match. The combo then shows no model, which
        // IsUpsModel treats as not a UPS.
        ComboBoxPRTKCode->setCurrentIndex(item < ComboBoxPRTKCode->count() ? item : -1);
        const WizardConnection shown = ShownConnection(ups);
        if (shown.Remote) {
            RadioButtonRemote->setChecked(true);
            // setChecked signals only when the state changes; the direct call sets up the controls
            // in either case.
            UpdateWizardConnection();
            EditIPAddress->setText(shown.IPAddress);
        } else {
            RadioButtonLocal->setChecked(true);
            UpdateWizardConnection();
            // Has to come after the radio button, whose handler RadioButtonLocalChange selects USB
            // and would overwrite a stored COM3.
            SelectPort(shown.Port);
        }
    } else {
        EditUPSName->setText(QStringLiteral("UPS 01"));
        RadioButtonLocal->setChecked(true);
        UpdateWizardConnection();
        SelectPort(QStringLiteral("USB"));
    }
    const bool upsModel = IsUpsModel(ComboBoxPRTKCode->currentText());
    for (int which = 0; which < 3; ++which) {
        const QSignalBlocker quiet(Switches[which]);
        const BYTE flags[3] = {ups.SystemShutDelayAllow, ups.SystemShutLeadAllow, ups.UPSShutdown};
        if (stored) {
            // A stored model that is not a UPS gets its switches off and disabled, whatever its
            // stored flags say.
            Switches[which]->setEnabled(upsModel);
            Switches[which]->setChecked(upsModel && flags[which] != 0);
        } else {
            // No model is selected yet, so the switches are not tied to one here; choosing a model
            // sets them anew.
            Switches[which]->setEnabled(true);
            Switches[which]->setChecked(which == 0);
        }
    }
    // Waits until all three switches are set, because each call looks at the others as well to
    // decide on the UPS group.
    for (int which = 0; which < 3; ++which) UpdateWizardShutdownEdit(which);
}

void TFormWizard::SelectPort(const QString& port) {
    // With the signals blocked, ComboBoxSerialPortChange does not run, so the free edit's
    // visibility is set by hand below.
    const QSignalBlocker quiet(ComboBoxSerialPort);
    const int item = FindComboItem(port.toUtf8().constData(), ComboBoxSerialPort);
    // The free edit's item itself names no port.
    const bool listed = item < PORT_OTHER;
    // A port found at item 2 is selected there, and the free edit is emptied and hidden. One that
    // is not in the list selects item 9 and appears in the free edit.
    ComboBoxSerialPort->setCurrentIndex(listed ? item : PORT_OTHER);
    EditSerialPort->setText(listed ? QString() : port);
    EditSerialPort->setVisible(!listed);
}

void TFormWizard::ComboBoxPRTKCodeChange() {
    const bool upsModel = IsUpsModel(ComboBoxPRTKCode->currentText());
    for (int which = 0; which < 3; ++which) {
        const QSignalBlocker quiet(Switches[which]);
        // A newly chosen model starts from fixed values rather than the stored flags: for a UPS
        // the first switch alone is on, for other models none is, and none can be turned on.
        Switches[which]->setChecked(upsModel && which == 0);
        Switches[which]->setEnabled(upsModel);
    }
    for (int which = 0; which < 3; ++which) UpdateWizardShutdownEdit(which);
}

void TFormWizard::ComboBoxSerialPortChange() {
    // Any other choice, or none (-1), hides the edit but keeps its text, which is back when
    // OTHER... is chosen again.
    EditSerialPort->setVisible(ComboBoxSerialPort->currentIndex() == PORT_OTHER);
}

void TFormWizard::RadioButtonLocalChange() {
    UpdateWizardConnection();
    // Switching to remote left the combo without a selection, so coming back to local starts at
    // USB.
    ComboBoxSerialPort->setCurrentIndex(PORT_USB);
}

void TFormWizard::UpdateWizardConnection() {
    // The side not in use is emptied as well as disabled: local clears the address, remote
    // deselects the port. Switching there and back therefore loses a typed address.
    if (RadioButtonLocal->isChecked()) {
        ComboBoxSerialPort->setEnabled(true);
        EditIPAddress->setEnabled(false);
        EditIPAddress->clear();
        return;
    }
    EditSerialPort->hide();
    ComboBoxSerialPort->setEnabled(false);
    ComboBoxSerialPort->setCurrentIndex(-1);
    EditIPAddress->setEnabled(true);
}

void TFormWizard::UpdateWizardShutdownEdit(int which) {
    const INI_UPS& ups = INICopy.UPS[0];
    const WORD storedDelay[3] = {ups.SystemShutdownDelay, ups.SystemShutdownLead,
                                 ups.UPSShutdownDelay};
    QLineEdit* edit = DelayEdits[which];
    if (Switches[which]->isChecked()) {
        edit->setEnabled(true);
        // Turning a switch on always refills its edit, with the stored delay or, when no UPS is
        // stored, with 5. A number typed before the switch was turned off does not come back.
        edit->setText(QString::number(ups.Name[0] != '\0' ? storedDelay[which] : 5));
    } else {
        edit->setEnabled(false);
        edit->clear();
    }
    // The UPS shutdown depends on a system shutdown: its group is usable only while at least one
    // of the first two switches is on.
    const bool systemShutdown = Switches[0]->isChecked() || Switches[1]->isChecked();
    const std::array<QWidget*, 4> upsControls = {Switches[2], LabelUPSShutdown, DelayLabels[2],
                                                 DelayEdits[2]};
    GroupBoxUPSShutdown->setEnabled(systemShutdown);
    if (systemShutdown) {
        // Stops before the fourth control, DelayEdits[2], which must stay disabled while its own
        // switch is off. The call below goes only one level deep, since "which" is then 2.
        for (int n = 0; n < 3; ++n) upsControls[n]->setEnabled(true);
        // Back from both switches off: the delay follows its switch again; a typed one stays.
        if (which != 2 && Switches[2]->isChecked() && !DelayEdits[2]->isEnabled())
            UpdateWizardShutdownEdit(2);
        return;
    }
    // The switch keeps its state; the delay goes.
    for (QWidget* w : upsControls) w->setEnabled(false);
    DelayEdits[2]->clear();
}

int TFormWizard::FacingPage() const {
    // During a flip there is no settled page, so the answer is -1, the same as when no layer is
    // showing.
    if (Busy) return -1;
    for (int page = 0; page < WIZARD_PAGES; ++page)
        if (Layers[page]->isVisibleTo(Viewport3D1)) return page;
    return -1;
}

void TFormWizard::Turn(int from, int to, const std::function<int()>& check) {
    // Busy is tested first, so a click during a flip does not even run the check. Any result other
    // than 0 keeps the current page.
    if (Busy || (check && check() != 0)) return;
    Busy = true;
    // Busy is cleared only in the callback given to Flip; until that runs, further turns are
    // ignored.
    Flip(Layers[from], Layers[to], WIZARD_TURN_MS, [this] { Busy = false; });
}

void TFormWizard::ImageConfexClick() {
    // The editor outlives the wizard; a failed start is not reported.
    if (int error = StartDetachedProcess({ProgramFolder() + "confex"}))
        DebugPrintf("\nConfex not started: %s", std::strerror(error));
    CloseWizard();
}

void TFormWizard::FlagClick(int language) {
    // Set before the texts are known to load and taken back if they do not: with language 2 in
    // force and a failed change to 7, the number returns to 2.
    INICopy.System.Language = static_cast<BYTE>(language);
    DebugPrint("\nLoad texts ...");
    if (LoadTexts(TEXTS_GUIDRA, language) != 0) {
        // A number without its file would stop the agent and every program at their start.
        INICopy.System.Language = static_cast<BYTE>(LanguageInForce);
        // Has to come before the message, whose own text 59 is read from the texts loaded here.
        LoadTexts(TEXTS_GUIDRA, LanguageInForce);
        ShowWizardMessage(UiText(59), true);
        return;
    }
    LanguageInForce = language;
    LightFlag(language);
    // The controls hold their own copies of the strings, so new texts show only once they are set
    // again. FillWizardPages is not repeated, which keeps the user's entries.
    ApplyWizardTexts();
}

void TFormWizard::ShowWizardMessage(const QString& text, bool closeOnly) {
    ShowMessageText(Panel, text);
    // A message with Close alone ignores MessageState.
    if (closeOnly) {
        ShowPanelButton(Panel.Close, Panel.LabelClose, true);
        return;
    }
    // State 2 offers either the plain Confirm or the shield button in the same place, depending on
    // RestartNeedsShield, and no Cancel. The other states use the plain Confirm, and Cancel is
    // left out only in state 4. Abort comes with every question.
    if (MessageState == 2) {
        const bool shield = RestartNeedsShield();
        ShowPanelButton(Panel.Confirm, Panel.LabelConfirm, !shield);
        Shield.Rectangle->setVisible(shield);
        ShowPanelButton(ImageCancelMain, LabelCancelMain, false);
    } else {
        ShowPanelButton(ImageCancelMain, LabelCancelMain, MessageState != 4);
        ShowPanelButton(Panel.Confirm, Panel.LabelConfirm, true);
    }
    ShowPanelButton(Panel.Abort, Panel.LabelAbort, true);
}

void TFormWizard::OnClick(PictureButton* button, std::function<void()> handler) {
    // The handler is moved into the connection and lives as long as it does. With the form as
    // context, the connection ends when the form is destroyed, so the captured pointer is not used
    // after that.
    connect(button, &PictureButton::clicked, this,
            [this, handler = std::move(handler)] { RunGuarded(this, handler); });
}

void TFormWizard::CloseWizard() {
    close();
}
