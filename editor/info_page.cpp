// The information page: logging settings, the local message window, the editor's hints, the
// versions and the licence.
#include "common/config/ini_structure.h"
#include "common/language_texts.h"
#include "editor/form_setup.h"
#include "gui/callout_box.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/number_reader.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <optional>

namespace {

// The text passes through fromLatin1 on its way into MemoLicence, so it has to stay within
// Latin-1: a character saved as UTF-8 would show as two or more wrong ones. It has no text slot,
// so a change of language does not touch it.
constexpr const char* LICENCE_TEXT =
    "Kestrel software licence agreement\n\n"
    "The software is licensed, not sold. You may install and use it on the computers that the "
    "UPS devices it monitors protect, and make copies for backup.\n\n"
    "The software is provided as it is, without warranty of any kind. In no event shall its "
    "makers be liable for any damage arising from its use, including lost data or the "
    "interruption of service.\n\n"
    "You may not sell, rent or lend the software, nor remove its notices.";

// The position counts from the parent's corner. The parent deletes the label along with itself, so
// a caller keeps the pointer just where it needs the label again.
QLabel* AddLabel(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, h);
    return label;
}

QCheckBox* AddSwitch(QWidget* parent, const char* name, int x, int y) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(x, y, 24, 24);
    return box;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, int x, int y, int w) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(x, y, w, 26);
    return edit;
}

QGroupBox* AddGroup(QWidget* parent, const char* name, QRect place) {
    auto* group = new QGroupBox(parent);
    group->setObjectName(QString::fromLatin1(name));
    group->setGeometry(place);
    return group;
}

// A data-log number: empty reads as fallback; what is no whole number is refused with the
// conversion message; outside from-65535 with the edit's own text.
struct NumberCheck {
    QLineEdit* Edit;
    int Slot;
};

} // namespace

// Pages[PAGE_INFO] must already have its Layer and Return, since the controls hang on the first
// and the last connection on the second. Controls needed after building go into members; the
// others live on through their Qt parent.
void TFormSetup::BuildInfoPage() {
    QWidget* layer = Pages[PAGE_INFO].Layer;
    auto* navigation = new QLabel(layer);
    navigation->setObjectName(QStringLiteral("ImageNavigationInfo"));
    navigation->setGeometry(736, 12, 48, 48);
    navigation->setPixmap(RenderPicture(QStringLiteral("cmd_info"), {48, 48}));

    QGroupBox* log = AddGroup(layer, "GroupBoxLogFile", {20, 16, 370, 270});
    Texts.AddText(log, 22);
    SwitchEventlog = AddSwitch(log, "SwitchEventlog", 16, 32);
    Texts.AddText(AddLabel(log, "LabelEventlog", 50, 32, 300, 24), 23);
    SwitchDatalog = AddSwitch(log, "SwitchDatalog", 16, 66);
    Texts.AddText(AddLabel(log, "LabelDatalog", 50, 66, 300, 24), 24);
    CalloutDataLog = new CalloutBox(log);
    CalloutDataLog->setObjectName(QStringLiteral("CalloutDataLog"));
    CalloutDataLog->setGeometry(12, 96, 346, 160);
    CalloutDataLog->SetCalloutPosition(CalloutBox::Side::Top);
    CalloutDataLog->SetColor(ArgbColor(COLOR_TOOLTIP));
    // This matches SwitchDatalog, which starts unchecked: toggled fires on a change, so without
    // this line the box would stand open beside a switch that is off.
    CalloutDataLog->hide();
    const char* labels[] = {"LabelLograte", "LabelMinimumSize", "LabelMaximumSize"};
    const char* edits[] = {"EditLograte", "EditMinimumSize", "EditMaximumSize"};
    // These are the addresses of the members, so that the loop can fill them; the three arrays run
    // in step. Row i stands at 28 + i * 42, thus 28, 70 and 112, and takes text slot 25 + i, thus
    // 25 to 27.
    QLineEdit** fields[] = {&EditLograte, &EditMinimumSize, &EditMaximumSize};
    for (int i = 0; i < 3; ++i) {
        Texts.AddText(AddLabel(CalloutDataLog, labels[i], 14, 28 + i * 42, 200, 26), 25 + i);
        *fields[i] = AddEdit(CalloutDataLog, edits[i], 230, 28 + i * 42, 100);
    }
    connect(SwitchDatalog, &QCheckBox::toggled, this,
            [this] { Guarded([this] { SwitchDatalogSwitch(); }); });

    QGroupBox* local = AddGroup(layer, "GroupBoxLocalMessage", {20, 300, 370, 76});
    Texts.AddText(local, 28);
    SwitchAutoclose = AddSwitch(local, "SwitchAutoclose", 16, 34);
    Texts.AddText(AddLabel(local, "LabelAutoclose", 50, 34, 310, 24), 29);

    QGroupBox* hints = AddGroup(layer, "GroupBoxTooltip", {20, 390, 370, 76});
    Texts.AddText(hints, 511);
    SwitchTooltip = AddSwitch(hints, "SwitchTooltip", 16, 34);
    Texts.AddText(AddLabel(hints, "LabelTooltip", 50, 34, 310, 24), 324);

    GroupBoxAbout = AddGroup(layer, "GroupBoxAbout", {410, 70, 310, 140});
    Texts.AddText(GroupBoxAbout, 118);
    Texts.AddText(AddLabel(GroupBoxAbout, "LabelSoftwareVersion", 14, 34, 120, 26), 119);
    EditSoftwareVersion = AddEdit(GroupBoxAbout, "EditSoftwareVersion", 140, 34, 156);
    Texts.AddText(AddLabel(GroupBoxAbout, "LabelLanguageVersion", 14, 80, 120, 26), 115);
    EditLanguageVersion = AddEdit(GroupBoxAbout, "EditLanguageVersion", 140, 80, 156);
    EditSoftwareVersion->setReadOnly(true);
    EditLanguageVersion->setReadOnly(true);

    ExpanderLicence = new QToolButton(layer);
    ExpanderLicence->setObjectName(QStringLiteral("ExpanderLicence"));
    ExpanderLicence->setGeometry(410, 226, 310, 28);
    ExpanderLicence->setCheckable(true);
    ExpanderLicence->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ExpanderLicence->setArrowType(Qt::RightArrow);
    ExpanderLicence->setText(QStringLiteral("Licence agreement"));
    MemoLicence = new QPlainTextEdit(layer);
    MemoLicence->setObjectName(QStringLiteral("MemoLicence"));
    MemoLicence->setReadOnly(true);
    MemoLicence->setPlainText(QString::fromLatin1(LICENCE_TEXT));
    MemoLicence->hide();
    connect(ExpanderLicence, &QToolButton::toggled, this,
            [this] { Guarded([this] { ExpanderLicenceResize(); }); });
    OnClick(Pages[PAGE_INFO].Return, &TFormSetup::ImageReturnInfoClick);
}

// Runs on each change of the switch. Switching on fills the three edits from INICopy afresh, over
// anything typed before; switching off just hides them, and StoreInfoPage still reads their text.
void TFormSetup::SwitchDatalogSwitch() {
    if (!SwitchDatalog->isChecked()) {
        CalloutDataLog->hide();
        return;
    }
    const INI_SYSTEM& system = INICopy.System;
    // A stored 0 shows as a usable start value: 0, 0 and 0 appear as 5, 1 and 5, which pass the
    // checks of StoreInfoPage. INICopy keeps its zeros until that method writes the edits back.
    EditLograte->setText(QString::number(system.DataLogRate ? system.DataLogRate : 5));
    EditMinimumSize->setText(QString::number(system.DataLogMin ? system.DataLogMin : 1));
    EditMaximumSize->setText(QString::number(system.DataLogMax ? system.DataLogMax : 5));
    CalloutDataLog->show();
}

void TFormSetup::ExpanderLicenceResize() {
    const bool expanded = ExpanderLicence->isChecked();
    // The agreement takes the About group's place while it is read.
    ExpanderLicence->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Closed, the button sits at 226, below the About group that ends at 70 + 140 = 210. Open, it
    // moves up to 70 and ends at 98, which leaves the text the space from 100 to 480; the group
    // has to be hidden then, or the two would overlap.
    ExpanderLicence->move(410, expanded ? 70 : 226);
    MemoLicence->setGeometry(410, 100, 310, 380);
    MemoLicence->setVisible(expanded);
    GroupBoxAbout->setVisible(!expanded);
}

namespace {

// The number of a data-log edit: nullopt after a message. Empty is 0 unless checked; checked,
// empty or below minimum fails with slot; above 65535 always does.
std::optional<WORD> ReadDataLogEdit(TFormSetup& form, const QLineEdit* edit, int slot, bool checked,
                                    qint64 minimum) {
    const QString text = edit->text();
    // With logging off, an empty edit is accepted as 0. Text that is present still goes through
    // the checks below, though without the minimum.
    if (text.isEmpty() && !checked) return WORD{0};
    if (text.isEmpty()) {
        form.ShowInfoMessage(UiText(slot));
        return std::nullopt;
    }
    const std::optional<qint64> value = ReadWholeNumber(text);
    if (!value) {
        form.ShowInfoMessage(ConversionErrorMessage(text));
        return std::nullopt;
    }
    // The value is still a qint64 here, so 70000 is refused before the cast to WORD could wrap it
    // to 4464. A negative number is refused with logging off as well.
    if (*value > 0xFFFF || *value < 0 || (checked && *value < minimum)) {
        form.ShowInfoMessage(UiText(slot));
        return std::nullopt;
    }
    return static_cast<WORD>(*value);
}

// A switch keeps a stored non-zero value it still stands for, so a visit changes nothing.
template <typename T> T SwitchValue(const QCheckBox* box, T stored) {
    // A stored 3 stays 3 while the box is checked, a stored 0 becomes 1, and an unchecked box
    // gives 0 whatever was stored.
    if (!box->isChecked()) return 0;
    return stored ? stored : 1;
}

} // namespace

// All three numbers are read before the first write, so a refused one leaves INICopy as it was.
// Reading stops at the first failure, which gives one message at a time, and false tells the
// caller to stay on the page.
bool TFormSetup::StoreInfoPage() {
    const bool checked = SwitchDatalog->isChecked();
    const std::optional<WORD> rate = ReadDataLogEdit(*this, EditLograte, 285, checked, 1);
    if (!rate) return false;
    const std::optional<WORD> minimum = ReadDataLogEdit(*this, EditMinimumSize, 286, checked, 1);
    if (!minimum) return false;
    // The maximum must exceed the minimum just read: with a minimum of 10, 10 is refused and 11
    // accepted. A minimum of 65535 gives a bound of 65536, which no accepted number reaches. With
    // logging off the bound does not apply.
    const std::optional<WORD> maximum =
        ReadDataLogEdit(*this, EditMaximumSize, 287, checked, qint64{*minimum} + 1);
    if (!maximum) return false;
    INI_SYSTEM& system = INICopy.System;
    // The field is both argument and target, because SwitchValue needs the old value to preserve a
    // non-zero one other than 1.
    system.EventLog = SwitchValue(SwitchEventlog, system.EventLog);
    system.DataLog = SwitchValue(SwitchDatalog, system.DataLog);
    system.DataLogRate = *rate;
    system.DataLogMin = *minimum;
    system.DataLogMax = *maximum;
    system.AutoClose = SwitchValue(SwitchAutoclose, system.AutoClose);
    system.Tooltip = SwitchValue(SwitchTooltip, system.Tooltip);
    return true;
}

void TFormSetup::ImageReturnInfoClick() {
    // Storing comes before TurnBack because a refused number must hold the user on the page. While
    // Busy is set the click does nothing, not even the checks.
    if (Busy || !StoreInfoPage()) return;
    TurnBack(PAGE_INFO);
}
