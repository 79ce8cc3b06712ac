/*
 * Edits one sensor record of INICopy, the one whose slot OpenSensor puts into Form->EditSlot.
 * OpenSensor has to run first, since the type fields and the save both work on that slot.
 * SaveClick has CheckAndStore test all fields before it writes the record, then refills the sensor
 * list and leaves the page. The return button only asks; ConfirmClick then puts the whole of
 * INICopy back from the form's PageSnapshot.
 */
#include "editor/sensor_page.h"

#include "common/config/ini_structure.h"
#include "configui/combo_texts.h"
#include "editor/device_list_page.h"
#include "editor/device_records.h"
#include "editor/form_setup.h"
#include "editor/page_controls.h"
#include "editor/temperature_text.h"
#include "gui/gui_texts.h"
#include "gui/number_reader.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cstring>

namespace {

// Stored temperatures are tenths of a degree above -20.0.
constexpr int TEMPERATURE_BASE = 200;
// The limits are in tenths on the typed scale, before the base is added: -20.0 to 100.0 degrees,
// stored as 0 to 1200.
constexpr int TEMPERATURE_MIN = -200;
constexpr int TEMPERATURE_MAX = 1000;

// The thresholds are shown with the decimal sign of the current locale; only its first character
// is used, and a dot when it is empty.
QChar Separator() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point[0];
}

} // namespace

SensorPage::SensorPage(TFormSetup* form) : QObject(form), Form(form) {
    Build(form->Pages[PAGE_SENSOR].Layer);
    const PageControls& c = form->Pages[PAGE_SENSOR];
    // Return leaves nothing by itself: it asks, and the page is left from ConfirmClick.
    form->OnClick(c.Return, [this] { Form->ShowPageMessage(PAGE_SENSOR, UiText(517), false); });
    form->OnClick(c.Confirm, [this] { ConfirmClick(); });
}

void SensorPage::Build(QWidget* layer) {
    TextTable& texts = Form->Texts;
    auto* identity =
        MakeControl<QGroupBox>(layer, "GroupBoxSensorIdentification", {20, 16, 370, 130});
    texts.AddText(identity, 360);
    texts.AddText(MakeControl<QLabel>(identity, "LabelSensorName", {14, 32, 150, 26}), 49);
    EditSensorName = MakeControl<QLineEdit>(identity, "EditSensorName", {170, 32, 186, 26});
    texts.AddText(MakeControl<QLabel>(identity, "LabelSensorType", {14, 80, 150, 26}), 354);
    ComboBoxSensorType = MakeControl<QComboBox>(identity, "ComboBoxSensorType", {170, 80, 186, 26});
    // The row number is the stored SensorType. Row 1 switches on the humidity fields and row 2 the
    // digital ones, so the order cannot change freely.
    texts.AddCombo(ComboBoxSensorType, [](QComboBox* box) {
        const int items[] = {357, 358, 359};
        FillTextCombo(box, items, 3);
    });
    // A change of type refills the fields from the record, so thresholds typed before it are lost.
    connect(ComboBoxSensorType, &QComboBox::currentIndexChanged, this,
            [this] { Form->Guarded([this] { ShowSensorTypeFields(); }); });

    auto* device =
        MakeControl<QGroupBox>(layer, "GroupBoxSensorDeviceConnection", {410, 16, 370, 130});
    texts.AddText(device, 355);
    MakeControl<QLabel>(device, "LabelSensorDeviceName", {14, 32, 150, 26})
        ->setText(QStringLiteral("Device name"));
    ComboBoxSensorDeviceName =
        MakeControl<QComboBox>(device, "ComboBoxSensorDeviceName", {170, 32, 186, 26});
    texts.AddText(MakeControl<QLabel>(device, "LabelSensorIndex", {14, 80, 150, 26}), 356);
    SpinBoxSensorIndex = MakeControl<QSpinBox>(device, "SpinBoxSensorIndex", {170, 80, 80, 26});
    // The spin box clamps, so a stored index of 0 opens as 1.
    SpinBoxSensorIndex->setRange(1, 6);

    auto* temperature =
        MakeControl<QGroupBox>(layer, "GroupBoxSensorTemperatureThresholds", {20, 160, 370, 120});
    texts.AddText(temperature, 362);
    texts.AddText(MakeControl<QLabel>(temperature, "LabelTempUpThreshold", {14, 32, 200, 26}), 364);
    EditTempUpThreshold =
        MakeControl<QLineEdit>(temperature, "EditTempUpThreshold", {250, 32, 106, 26});
    texts.AddText(MakeControl<QLabel>(temperature, "LabelTempDownThreshold", {14, 76, 200, 26}),
                  365);
    EditTempDownThreshold =
        MakeControl<QLineEdit>(temperature, "EditTempDownThreshold", {250, 76, 106, 26});

    GroupBoxSensorHumidityThresholds =
        MakeControl<QGroupBox>(layer, "GroupBoxSensorHumidityThresholds", {410, 160, 370, 120});
    texts.AddText(GroupBoxSensorHumidityThresholds, 363);
    texts.AddText(MakeControl<QLabel>(GroupBoxSensorHumidityThresholds, "LabelHumUpThreshold",
                                      {14, 32, 200, 26}),
                  364);
    EditHumUpThresold = MakeControl<QLineEdit>(GroupBoxSensorHumidityThresholds,
                                               "EditHumUpThresold", {250, 32, 106, 26});
    texts.AddText(MakeControl<QLabel>(GroupBoxSensorHumidityThresholds, "LabelHumDownThreshold",
                                      {14, 76, 200, 26}),
                  365);
    EditHumDownThreshold = MakeControl<QLineEdit>(GroupBoxSensorHumidityThresholds,
                                                  "EditHumDownThreshold", {250, 76, 106, 26});

    GroupBoxDigitalInputLogic =
        MakeControl<QGroupBox>(layer, "GroupBoxDigitalInputLogic", {20, 294, 370, 110});
    texts.AddText(GroupBoxDigitalInputLogic, 366);
    RadioButtonNormallyOpen = MakeControl<QRadioButton>(
        GroupBoxDigitalInputLogic, "RadioButtonNormallyOpen", {14, 32, 340, 26});
    texts.AddText(RadioButtonNormallyOpen, 367);
    RadioButtonNormallyClose = MakeControl<QRadioButton>(
        GroupBoxDigitalInputLogic, "RadioButtonNormallyClose", {14, 68, 340, 26});
    texts.AddText(RadioButtonNormallyClose, 368);

    GroupBoxDigitalOutputLogic =
        MakeControl<QGroupBox>(layer, "GroupBoxDigitalOutputLogic", {410, 294, 370, 110});
    texts.AddText(GroupBoxDigitalOutputLogic, 369);
    SwitchOutputOnSensorAlarm = MakeControl<QCheckBox>(
        GroupBoxDigitalOutputLogic, "SwitchOutputOnSensorAlarm", {14, 32, 24, 24});
    texts.AddText(MakeControl<QLabel>(GroupBoxDigitalOutputLogic, "LabelOutputOnSensorAlarm",
                                      {46, 32, 310, 24}),
                  370);
    SwitchOutputOnDeviceAlarm = MakeControl<QCheckBox>(
        GroupBoxDigitalOutputLogic, "SwitchOutputOnDeviceAlarm", {14, 68, 24, 24});
    texts.AddText(MakeControl<QLabel>(GroupBoxDigitalOutputLogic, "LabelOutputOnDeviceAlarm",
                                      {46, 68, 310, 24}),
                  371);

    ImageSaveSensor = MakeCommandImage(layer, "ImageSaveSensor", "cmd_save", {736, 434});
    texts.AddHint(ImageSaveSensor, 520);
    Form->OnClick(ImageSaveSensor, [this] { SaveClick(); });
}

// Returns 0 when the page is ready, 1 when no device has a sensor and 2 when every slot is taken.
// Slot 255 asks for a new sensor; another value must be a valid index into the sensor table.
int SensorPage::OpenSensor(int slot) {
    // The items carry their device numbers: two devices may share a name.
    ComboBoxSensorDeviceName->clear();
    for (int d = 0; d < MAX_UPS; ++d)
        if (EntryUsed(INICopy.UPS[d].Name) && INICopy.UPS[d].HaveSensor)
            ComboBoxSensorDeviceName->addItem(QString::fromUtf8(INICopy.UPS[d].Name), d);
    if (ComboBoxSensorDeviceName->count() == 0) return 1;
    // Holds back the type box's signal while the fields are half filled. ShowSensorTypeFields is
    // called once at the end instead, which also covers a type that did not change.
    const QSignalBlocker quiet(ComboBoxSensorType);
    if (slot == 255) {
        // A slot is free when its name is unused. Both failures return before EditSlot is changed.
        int free = 0;
        while (free < MAX_SENSOR && EntryUsed(INICopy.Sensor[free].Name)) ++free;
        if (free == MAX_SENSOR) return 2;
        Form->EditSlot = static_cast<WORD>(free);
        // Numbered from one with two digits: slot 0 proposes "Sensor 01".
        EditSensorName->setText(QStringLiteral("Sensor %1").arg(free + 1, 2, 10, QChar(u'0')));
        ComboBoxSensorType->setCurrentIndex(0);
        // No device is preselected, so a new sensor cannot be saved until one is picked.
        ComboBoxSensorDeviceName->setCurrentIndex(-1);
        SpinBoxSensorIndex->setValue(SpinBoxSensorIndex->minimum());
    } else {
        Form->EditSlot = static_cast<WORD>(slot);
        const INI_SENSOR& s = INICopy.Sensor[slot];
        EditSensorName->setText(QString::fromUtf8(s.Name));
        // A stored type above 2 opens with no type chosen.
        ComboBoxSensorType->setCurrentIndex(s.SensorType <= 2 ? s.SensorType : -1);
        // A number naming no device offered opens with none chosen.
        ComboBoxSensorDeviceName->setCurrentIndex(
            ComboBoxSensorDeviceName->findData(static_cast<int>(s.IndexUPS)));
        SpinBoxSensorIndex->setValue(s.IndexSensor);
    }
    ShowSensorTypeFields();
    return 0;
}

void SensorPage::ShowSensorTypeFields() {
    const INI_SENSOR& s = INICopy.Sensor[Form->EditSlot];
    const bool stored = EntryUsed(s.Name);
    const QChar separator = Separator();
    // Stored 455 less 200 is 255 tenths, shown as 25.5 with a dot as separator. A free slot gets
    // the widest limits instead.
    EditTempUpThreshold->setText(stored ? TenthsText(s.TempThrUp - TEMPERATURE_BASE, separator)
                                        : QStringLiteral("100"));
    EditTempDownThreshold->setText(stored ? TenthsText(s.TempThrDown - TEMPERATURE_BASE, separator)
                                          : QStringLiteral("-20"));
    const int type = ComboBoxSensorType->currentIndex();
    if (type < 0) return;
    GroupBoxSensorHumidityThresholds->setEnabled(type == 1);
    if (type == 1) {
        EditHumUpThresold->setText(QString::number(stored ? s.HumThrUp : 100));
        EditHumDownThreshold->setText(QString::number(stored ? s.HumThrDown : 0));
    } else {
        // Humidity fields of other types are left empty; CheckAndStore reads them for type 1
        // alone.
        EditHumUpThresold->clear();
        EditHumDownThreshold->clear();
    }
    GroupBoxDigitalInputLogic->setEnabled(type == 2);
    GroupBoxDigitalOutputLogic->setEnabled(type == 2);
    if (type == 2) {
        (s.DgInputNormalOpen ? RadioButtonNormallyOpen : RadioButtonNormallyClose)
            ->setChecked(true);
        SwitchOutputOnDeviceAlarm->setChecked(s.DgOutputEnableUps != 0);
        SwitchOutputOnSensorAlarm->setChecked(s.DgOutputEnableSensor != 0);
    } else {
        SwitchOutputOnDeviceAlarm->setChecked(false);
        SwitchOutputOnSensorAlarm->setChecked(false);
    }
}

// A positive result is the number of a text to show. With -1 the message is already on the page,
// and only 0 goes on to refill the list and leave.
void SensorPage::SaveClick() {
    const int refusal = CheckAndStore();
    if (refusal > 0) Form->ShowPageMessage(PAGE_SENSOR, UiText(refusal), true);
    if (refusal != 0) return;
    Form->ConfigPage->FillList(TAB_SENSOR);
    Form->FadeBack(PAGE_SENSOR);
}

// The first failing test decides the message. Nothing is written before the last test has passed.
int SensorPage::CheckAndStore() {
    if (EditSensorName->text().isEmpty()) return 376;
    if (!StorableText(EditSensorName->text())) return TEXT_RULE_MESSAGE;
    const int device = ComboBoxSensorDeviceName->currentIndex() < 0
                           ? -1
                           : ComboBoxSensorDeviceName->currentData().toInt();
    // With no device chosen MAX_UPS is passed, one past the last device number, so that case gets
    // the same refusal as a number naming no usable device.
    if (SensorDevice(INICopy, device < 0 ? MAX_UPS : device) < 0) return 248;
    const int index = SpinBoxSensorIndex->value();
    // A device and sensor index pair may occur once. The edited slot is skipped, or saving an
    // unchanged sensor would collide with itself.
    for (int i = 0; i < MAX_SENSOR; ++i) {
        const INI_SENSOR& other = INICopy.Sensor[i];
        if (i != Form->EditSlot && EntryUsed(other.Name) && other.IndexUPS == device &&
            other.IndexSensor == index)
            return 377;
    }
    if (EditTempUpThreshold->text().isEmpty() || EditTempDownThreshold->text().isEmpty())
        return 378;
    std::optional<int> upper = ReadTenths(EditTempUpThreshold->text());
    std::optional<int> lower = ReadTenths(EditTempDownThreshold->text());
    // Reads both texts again to name the one that failed, the upper first. Past this loop both
    // values exist, which the dereferences below rely on.
    for (const QLineEdit* edit : {EditTempUpThreshold, EditTempDownThreshold})
        if (!ReadTenths(edit->text())) {
            Form->ShowPageMessage(PAGE_SENSOR, ConversionErrorMessage(edit->text()), true);
            return -1;
        }
    // Two bounds are enough because of the next test: with lower not above upper, both lie within
    // the limits. Upper -30.0 with lower -20.0 passes here and is refused there; equal values are
    // allowed.
    if (*lower < TEMPERATURE_MIN || *upper > TEMPERATURE_MAX) return 379;
    if (*lower > *upper) return 381;
    const int type = ComboBoxSensorType->currentIndex();
    // Types without humidity store the full range, 100 and 0.
    std::optional<qint64> humUp = 100, humDown = 0;
    if (type == 1) {
        if (EditHumUpThresold->text().isEmpty() || EditHumDownThreshold->text().isEmpty())
            return 378;
        humUp = ReadWholeNumber(EditHumUpThresold->text());
        humDown = ReadWholeNumber(EditHumDownThreshold->text());
        for (const QLineEdit* edit : {EditHumUpThresold, EditHumDownThreshold})
            if (!ReadWholeNumber(edit->text())) {
                Form->ShowPageMessage(PAGE_SENSOR, ConversionErrorMessage(edit->text()), true);
                return -1;
            }
        // Tested on the wide type before the cast to BYTE, where 300 would become 44.
        if (*humDown < 0 || *humUp > 100) return 380;
        if (*humUp < *humDown) return 381;
    }
    // The record is changed only from here on, so a refusal leaves it as it was.
    INI_SENSOR& s = INICopy.Sensor[Form->EditSlot];
    StoreTextField(s.Name, sizeof s.Name, EditSensorName->text());
    // No type chosen is stored as type 0.
    s.SensorType = static_cast<BYTE>(type < 0 ? 0 : type);
    s.IndexUPS = static_cast<BYTE>(device);
    s.IndexSensor = static_cast<BYTE>(index);
    // Adding the base makes the lowest allowed value 0, so the unsigned field can hold it: 25.5 is
    // stored as 255 + 200 = 455.
    s.TempThrUp = static_cast<WORD>(*upper + TEMPERATURE_BASE);
    s.TempThrDown = static_cast<WORD>(*lower + TEMPERATURE_BASE);
    s.HumThrUp = static_cast<BYTE>(*humUp);
    s.HumThrDown = static_cast<BYTE>(*humDown);
    // The digital fields are stored as 0 for other types, whatever the disabled buttons still
    // show.
    const bool digital = type == 2;
    s.DgInputNormalOpen = digital && RadioButtonNormallyOpen->isChecked() ? 1 : 0;
    s.DgOutputEnableUps = digital && SwitchOutputOnDeviceAlarm->isChecked() ? 1 : 0;
    s.DgOutputEnableSensor = digital && SwitchOutputOnSensorAlarm->isChecked() ? 1 : 0;
    return 0;
}

// Does nothing unless this page is the one facing the user.
void SensorPage::ConfirmClick() {
    if (Form->FacingPage() != PAGE_SENSOR) return;
    // Copies the whole structure, not just this sensor, so every change to INICopy since the
    // snapshot is undone. The snapshot must be filled by then and have the same layout.
    std::memcpy(&INICopy, &Form->PageSnapshot, sizeof INICopy);
    Form->FadeBack(PAGE_SENSOR);
}
