// TMainVantor's info screen (identity and nominal data of the device) and the system screen's
// ways in and on.
#include "common/config/device_type.h"
#include "gui/animations.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "viewer/devices/record_text.h"
#include "viewer/main_window.h"
#include "viewer/viewer_state.h"

#include <QLabel>
#include <cstring>

namespace {

constexpr int FADE_MS = 100;
constexpr int TAB_PROPERTY = 4;
constexpr int TAB_NOMINAL = 5;
constexpr int TAB_SYSTEM_FIRST = 10; // the Sensor tab's flag

// A decimal number without trailing zeros: 2.7, 1500, 0.015.
QString Plain(double value) {
    // Three fixed decimals guarantee a point in the text, so stripping zeros stops there and
    // cannot eat the zeros of a whole number: 1500 becomes "1500.000", then "1500." and, with the
    // point cut below, "1500".
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text;
}

// NominalPower and RefreshInfo both ask this, so a type added here loses its power captions as
// well as its battery rows.
bool WithoutBattery(BYTE type) {
    return type == 8 || type == DEVTYPE_STS || type == DEVTYPE_DBX;
}
// For these types NominalPower scales by IOConf, and RefreshInfo fills the battery voltage and
// battery count.
bool AsciiOrCbx(BYTE type) {
    return type == DEVTYPE_KELTA || type == DEVTYPE_KAVOR || type == DEVTYPE_CBX;
}

struct NOMINAL_POWER {
    int CaptionVA, CaptionW; // language texts; 0 the captions are hidden
    QString VA, W;
};

// Both rows take their unit from the apparent power, so they always agree.
std::optional<NOMINAL_POWER> NominalPower(const SM_DEV& d) {
    BYTE type = d.DeviceType;
    // Caption 0 with empty strings makes RefreshInfo hide the captions and blank the values. That
    // differs from nullopt, which leaves the rows untouched.
    if (WithoutBattery(type)) return NOMINAL_POWER{0, 0, "", ""};
    if (type == DEVTYPE_MORVA || type == DEVTYPE_MORVA_LONG) {
        // Codes from 3000 up carry an extra 3000 that is taken off first. The rest is in tenths
        // and the division drops the fraction: 3205 gives 205, shown as 20.
        int code = d.NominalCode >= 3000 ? d.NominalCode - 3000 : d.NominalCode;
        return NOMINAL_POWER{116, 114, QString::number(code / 10), QString::number(d.NompowerKW)};
    }
    // With no result, RefreshInfo skips the power rows altogether.
    if (!AsciiOrCbx(type)) return std::nullopt;
    WORD va = d.NompowerKVA, w = d.NompowerKW;
    // Here both figures are in the small unit. The apparent power alone picks the scale: 3000 and
    // 2700 become "3" and "2.7" in the large unit, while 2000 and 1800 stay as they are.
    if (d.IOConf == '1') {
        if (va >= 3000) return NOMINAL_POWER{116, 114, Plain(va * 0.001), Plain(w * 0.001)};
        return NOMINAL_POWER{115, 113, QString::number(va), QString::number(w)};
    }
    // In the remaining configurations the figures are tenths of the large unit. Below 30 they are
    // shown in the small one, so 25 becomes 2500, while 30 becomes "3" under the other captions.
    if (va < 30)
        return NOMINAL_POWER{115, 113, QString::number(va * 100), QString::number(w * 100)};
    return NOMINAL_POWER{116, 114, Plain(va * 0.1), Plain(w * 0.1)};
}

// The text before the slashes is for the input and the one after for the output, so '2' reads one
// phase in and three out. An unknown code gives an empty string, which blanks the label.
QString PhasesText(char ioConf) {
    const int one = 195, three = 196;
    auto pair = [](int in, int out) { return UiText(in) + "//" + UiText(out); };
    switch (ioConf) {
    case '1':
        return pair(one, one);
    case '2':
        return pair(one, three);
    case '3':
        return pair(three, one);
    case '4':
        return pair(three, three);
    default:
        return "";
    }
}

QString UpsTypeText(char type) {
    // The first four types have consecutive language texts: '1' is 303 and '3' is 305.
    if (type >= '1' && type <= '4') return UiText(303 + (type - '1'));
    switch (type) {
    case '5':
        return "ATS";
    case '6':
        return "STS";
    case '7':
        return "DBX";
    case 'A':
    case 'C':
    case 'D':
        return "Combo Cabinet";
    case 'B':
    case 'E':
    case 'P':
    case 'V':
        return "Power Cabinet";
    default:
        return "";
    }
}

// The value labels that ClearInfoValues empties. A value label added to RefreshInfo belongs here
// too, or it can keep the previous device's text when its row is not filled.
const char* const INFO_VALUES[] = {
    "LabelNameValue",        "LabelPRTKCodeValue",        "LabelSerialNumberValue",
    "LabelConnTypeValue",    "LabelUpsIPAddressValue",    "LabelUpsDeviceNumberValue",
    "LabelOSVersionValue",   "LabelFirmVersionValue",     "LabelModelValue",
    "LabelIdCodeValue",      "LabelSoftwareVersionValue", "LabelNomPowerKVAValue",
    "LabelNomPowerKWValue",  "LabelNomVBattValue",        "LabelNumBattValue",
    "LabelNomAhBattValue",   "LabelIOConfValue",          "LabelUpsTypeValue",
    "LabelBattBenchesValue",
};

} // namespace

// Run this once per window: each further call would connect the same clicks again, and one click
// would then run its handler several times.
void TMainVantor::SetupInfoScreen() {
    auto picture = [this](const char* name, const char* file) {
        auto* image = Control<PictureButton>(name);
        // The picture is rendered for the size the control has at this moment, so the controls
        // must have their sizes before the setup runs.
        image->SetPicture(RenderPicture(file, image->size()));
        return image;
    };
    connect(picture("ImageInfoProperty", "tab_info_property"), &PictureButton::clicked, this,
            [this] { SelectTab(TAB_PROPERTY); });
    connect(picture("ImageInfoNominal", "tab_info_nominal"), &PictureButton::clicked, this,
            [this] { SelectTab(TAB_NOMINAL); });
    connect(picture("ImageInfoHome", "cmd_return"), &PictureButton::clicked, this,
            &TMainVantor::ImageInfoHomeClick);
    // The system screen's info and home images darken while the mouse is over them.
    auto hovered = [](PictureButton* image, const char* file) {
        image->SetHoverPicture(RenderPicture(file, image->size(), ArgbColor(COLOR_BYPASS)));
        return image;
    };
    connect(hovered(picture("ImageSystemInfo", "cmd_info"), "cmd_info"), &PictureButton::clicked,
            this, &TMainVantor::ImageSystemInfoClick);
    connect(hovered(picture("ImageSystemHome", "cmd_home"), "cmd_home"), &PictureButton::clicked,
            this, &TMainVantor::ImageSystemHomeClick);
    // The system tabs' captions lie on their pictures: a click goes through to the picture.
    for (const char* name : {"LabelSystemSensor", "LabelSystemSensorPlus", "LabelSystemParallel"})
        Control(name)->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The sensors' switches only show their input and output.
    for (int k = 1; k <= SENSOR_COUNT; ++k)
        for (const char* which : {"Input", "Output"})
            Control(qPrintable(QString("SwitchSensor%1%2").arg(k).arg(which)))->setEnabled(false);
    // Only the click is connected here; PrepareStandardScreen chooses the pictures of
    // ImageStandardSystem for each device.
    for (const char* name : {"ImageStandardSystem", "ImageStandardSystemOffLine"})
        connect(Control<PictureButton>(name), &PictureButton::clicked, this,
                &TMainVantor::ImageStandardSystemClick);
}

// A CBX system's picture leads to its cabinets.
void TMainVantor::ImageStandardSystemClick() {
    // One copy of the record serves both the type test and the cabinet view, so the two cannot
    // disagree if the device changes in between.
    SM_DEV dev = CurrentDevice.Snapshot();
    if (dev.DeviceType != DEVTYPE_CBX) return ShowSystemScreen(SYSTEM_TAB_SENSOR);
    // The cabinet way needs its own test for lost communication, as ShowSystemScreen makes that
    // test itself.
    if (!CommLost) ShowCbxCabinets(dev);
}

// The device's main screen: where the system screen is entered from and goes back to.
QWidget* TMainVantor::HomePanel() const {
    // ScreenLayout counts only for types other than STS and DBX, and PrepareStandardScreen must
    // have set it for the current device by then.
    switch (CurrentDevice.Snapshot().DeviceType) {
    case DEVTYPE_STS:
        return Control("PanelSTS");
    case DEVTYPE_DBX:
        return Control("PanelDBX");
    default:
        return Control(ScreenLayout != LAYOUT_OFFLINE ? "PanelStandardOnLine"
                                                      : "PanelStandardOffLine");
    }
}

void TMainVantor::ShowSystemScreen(int tab) {
    // Without communication the click has no effect: panel, tab and CurrentPage all stay as they
    // were.
    if (CommLost) return;
    QWidget* system = Control("PanelSystem");
    system->raise();
    // The tab argument counts from the Sensor tab, so it is shifted past the flags of the info
    // tabs.
    SelectTab(TAB_SYSTEM_FIRST + tab);
    FadeBetween(HomePanel(), system, FADE_MS);
    CurrentPage = PAGE_SYSTEM;
}

// The page is the standard one for every kind of device.
void TMainVantor::ImageSystemHomeClick() {
    // Unlike the ways in, the way back does not test CommLost, so the user can leave the screen
    // after communication is lost.
    FadeBetween(Control("PanelSystem"), HomePanel(), FADE_MS);
    ResetTabs();
    CurrentPage = PAGE_STANDARD;
}

void TMainVantor::ImageSystemInfoClick() {
    if (CommLost) return;
    QWidget* info = Control("PanelInfo");
    info->raise();
    SelectTab(TAB_PROPERTY);
    FadeBetween(Control("PanelSystem"), info, FADE_MS);
    // ImageInfoHomeClick reads this page to find its way back, so it must be set whenever the info
    // panel is entered.
    CurrentPage = PAGE_INFO;
}

void TMainVantor::ImageInfoHomeClick() {
    // The info panel is shared by the system and the cabinet screens. The page must be read before
    // the last line overwrites it, since it alone tells where the user came from.
    bool cbx = CurrentPage == PAGE_CBX_INFO;
    QWidget* back = Control(cbx ? "PanelCBX" : "PanelSystem");
    back->raise();
    FadeBetween(Control("PanelInfo"), back, FADE_MS);
    CurrentPage = cbx ? PAGE_CBX : PAGE_SYSTEM;
}

// A new device never shows the values of the one before in rows it does not fill.
void TMainVantor::ClearInfoValues() {
    for (const char* name : INFO_VALUES) Control<QLabel>(name)->clear();
}

void TMainVantor::RefreshInfo(SM_DEV& dev) {
    auto set = [this](const char* name, const QString& text) {
        Control<QLabel>(name)->setText(text);
    };
    auto show = [this](std::initializer_list<const char*> names, bool shown) {
        for (const char* name : names) Control(name)->setVisible(shown);
    };
    set("LabelNameValue", RecordText(dev, offsetof(SM_DEV, Name), sizeof dev.Name));
    // The sixth character is changed in the caller's record, not in a copy, so the change outlasts
    // this call. It comes before the label is set, which therefore shows '3'.
    if (dev.PRTK[5] == '4') dev.PRTK[5] = '3';
    set("LabelPRTKCodeValue", RecordText(dev, offsetof(SM_DEV, PRTK), sizeof dev.PRTK));
    set("LabelSerialNumberValue", RecordText(dev, offsetof(SM_DEV, Serial), sizeof dev.Serial));
    QString address;
    // Text 201 stands for the connection kinds without a case below, such as 1; their address
    // stays empty.
    int connection = 201;
    switch (dev.Connection) {
    case 0:
    case 3:
        connection = dev.Connection == 0 ? 199 : 202;
        address = RecordText(dev, offsetof(SM_DEV, IPAddress), sizeof dev.IPAddress);
        break;
    case 2:
        connection = 376;
        break;
    case 5:
        connection = 377;
        // This kind has no IP address, so the address row shows its port index instead.
        address = QString::number(dev.ComIndex);
        break;
    }
    set("LabelConnTypeValue", UiText(connection));
    // These must be the kinds that fill the address in the switch above, or a filled row would be
    // hidden or an empty one shown.
    bool hasAddress = dev.Connection == 0 || dev.Connection == 3 || dev.Connection == 5;
    set("LabelUpsIPAddressValue", address);
    show({"LabelUpsIPAddressValue", "LabelUpsIPAddress", "Line50"}, hasAddress);
    set("LabelUpsDeviceNumberValue", QString::number(dev.Device));
    set("LabelOSVersionValue", RecordText(dev, 1108, 124));
    set("LabelFirmVersionValue", RecordText(dev, 1076, 32));
    // Without a result the captions and values keep what they had.
    if (std::optional<NOMINAL_POWER> p = NominalPower(dev)) {
        show({"LabelNomPowerKVA", "LabelNomPowerKW"}, p->CaptionVA != 0);
        if (p->CaptionVA) {
            set("LabelNomPowerKVA", UiText(p->CaptionVA));
            set("LabelNomPowerKW", UiText(p->CaptionW));
        }
        set("LabelNomPowerKVAValue", p->VA);
        set("LabelNomPowerKWValue", p->W);
    }
    set("LabelSoftwareVersionValue", RecordText(dev, 524, 24));
    BYTE type = dev.DeviceType;
    bool battery = !WithoutBattery(type);
    show({"LabelNomAhBatt", "LabelBattBenches"}, battery);
    set("LabelNomAhBattValue", battery ? QString::number(DevWord(dev, 336)) : "");
    set("LabelIOConfValue", PhasesText(dev.IOConf));
    set("LabelUpsTypeValue", UpsTypeText(dev.UPSType));
    // The bench count is a digit character at a fixed byte of the record: '2' shows 2. A zero byte
    // leaves the label as it is.
    const char benches = reinterpret_cast<const char*>(&dev)[664];
    if (!battery)
        set("LabelBattBenchesValue", "");
    else if (benches)
        set("LabelBattBenchesValue", QString::number(benches - '0'));
    bool binary = type == DEVTYPE_MORVA || type == DEVTYPE_MORVA_LONG;
    bool ascii = AsciiOrCbx(type);
    // The rows below are written just for the types tested here; for others they keep their
    // contents.
    if (!binary && !ascii && type != DEVTYPE_STS && type != DEVTYPE_DBX) return;
    set("LabelModelValue", RecordText(dev, offsetof(SM_DEV, ModelText), sizeof dev.ModelText));
    show({"LabelIdCode"}, !binary);
    set("LabelIdCodeValue", binary ? "" : RecordText(dev, 488, 18));
    // The number of batteries is not stored but derived from the nominal voltage at 12 V each: 240
    // V gives 20.
    show({"LabelNomVBatt", "LabelNumBatt"}, ascii);
    set("LabelNomVBattValue", ascii ? QString::number(dev.NomVbat) : "");
    set("LabelNumBattValue", ascii ? QString::number(dev.NomVbat / 12) : "");
}
