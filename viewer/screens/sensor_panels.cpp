// TMainVantor's sensor tabs of the system screen and the gauges they show.
#include "viewer/screens/sensor_panels.h"

#include "gui/arc_gauge.h"
#include "gui/gui_texts.h"
#include "viewer/devices/record_text.h"
#include "viewer/item_bindings.h"
#include "viewer/main_window.h"
#include "viewer/viewer_state.h"

#include <QCheckBox>
#include <QLabel>

namespace {

constexpr int TEXT_NOT_CONNECTED = 547;
constexpr int TEXT_KIND_FIRST = 620; // 620 + kind names the kind
// Threshold offsets of the warning bands: 1.0 degree, 3 percent.
constexpr int TEMPERATURE_BAND = 10;
constexpr int HUMIDITY_BAND = 3;
constexpr int TEMPERATURE_OFFSET = 200; // a stored threshold of 0 is -20.0 degrees
constexpr int TEMPERATURE_FULL = 800;
constexpr int HUMIDITY_FULL = 100;

// The rule both gauges share: alarm outside the thresholds, warning within a band of them.
GAUGE ThresholdGauge(int value, int down, int up, int band, int angle, bool fullAbove) {
    // The tests run upwards, so their order matters. With limits 0 and 100 and a band of 3, values
    // 0 to 3 warn, 4 to 97 are normal, 98 to 100 warn and 101 is an alarm. Where narrow limits
    // make the bands overlap, the lower warning wins.
    angle = BoundedAngle(angle);
    if (value < down) return {angle, COLOR_ALARM};
    if (value <= down + band) return {angle, COLOR_WARNING};
    if (value <= up - band) return {angle, COLOR_NORMAL};
    if (value <= up) return {angle, COLOR_WARNING};
    // Above the upper threshold the gauge is drawn full only if the value has also reached the end
    // of the scale; otherwise it keeps its own angle.
    return {fullAbove ? GAUGE_FULL : angle, COLOR_ALARM};
}

QString SensorControl(const char* pattern, int k) {
    return QString::fromLatin1(pattern).arg(k);
}

} // namespace

SENSOR_MAP BuildSensorMap(const INI_STRUCTURE& ini, WORD selected) {
    SENSOR_MAP map{};
    if (selected == SELECT_DIRECT || selected == SELECT_NONE) return map;
    for (int n = 0; n < MAX_SENSOR; ++n) {
        const INI_SENSOR& s = ini.Sensor[n];
        // An entry with an empty name counts as unused, whatever its other fields hold.
        if (!s.Name[0] || s.IndexUPS != selected) continue;
        // The position comes from the configuration and is used as an index, so anything outside 1
        // to SENSOR_COUNT is dropped.
        if (s.IndexSensor >= 1 && s.IndexSensor <= SENSOR_COUNT)
            map[s.IndexSensor - 1] = static_cast<BYTE>(n + 1);
    }
    return map;
}

// The pointer leads into the given structure and is good only as long as that lives. On null the
// gauge functions fall back to the ends of their scales.
const INI_SENSOR* MappedSensor(const INI_STRUCTURE& ini, BYTE entry) {
    return entry >= 1 && entry <= MAX_SENSOR ? &ini.Sensor[entry - 1] : nullptr;
}

// Thresholds are signed: a stored value below 200 is below zero degrees.
GAUGE SensorTemperatureGauge(const INI_SENSOR* config, int tenths) {
    // Taking off the offset puts the threshold in the same tenths as the reading: a stored 450 is
    // 250, or 25.0 degrees.
    int up = config ? int(config->TempThrUp) - TEMPERATURE_OFFSET : TEMPERATURE_FULL;
    int down = config ? int(config->TempThrDown) - TEMPERATURE_OFFSET : -TEMPERATURE_OFFSET;
    // Each whole degree is two steps of the angle, with 200 at zero. The division comes first and
    // drops the tenths: 235 gives 23 * 2 + 200 = 246, and -200 gives 160.
    int angle = tenths / 10 * 2 + 200;
    return ThresholdGauge(tenths, down, up, TEMPERATURE_BAND, angle, tenths >= TEMPERATURE_FULL);
}

GAUGE SensorHumidityGauge(const INI_SENSOR* config, int percent) {
    int up = config ? config->HumThrUp : HUMIDITY_FULL;
    int down = config ? config->HumThrDown : 0;
    return ThresholdGauge(percent, down, up, HUMIDITY_BAND, percent * 2 + GAUGE_EMPTY,
                          percent >= HUMIDITY_FULL);
}

QString TenthsText(int tenths) {
    // The sign is taken apart from the number because -5 / 10 is 0 and would lose it; this way -5
    // reads "-0.5".
    QString sign = tenths < 0 ? "-" : "";
    int magnitude = std::abs(tenths);
    QString text = sign + QString::number(magnitude / 10);
    return magnitude % 10 ? text + "." + QString::number(magnitude % 10) : text;
}

void TMainVantor::SetupSensorPanels(const SM_DEV& dev) {
    SENSOR_MAP map = BuildSensorMap(INI, SelectedDevice);
    auto present = [&](int k) { return dev.SensorData[k - 1].State != SENSOR_ABSENT; };
    // The first sensor tab is only disabled when positions 1 to 3 are empty, whereas the second
    // disappears without positions 4 to 6.
    Control("PanelSystemTabSensor")->setEnabled(present(1) || present(2) || present(3));
    Control("PanelSystemTabSensorPlus")->setVisible(present(4) || present(5) || present(6));
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        QWidget* panel = Controls.value(SensorControl("PanelSensor%1", k));
        panel->setVisible(present(k));
        if (!present(k)) continue;
        const INI_SENSOR* config = MappedSensor(INI, map[k - 1]);
        QString name =
            config ? FieldString(config->Name, sizeof config->Name) : QString("Sensor %1").arg(k);
        qobject_cast<QLabel*>(Controls.value(SensorControl("LabelSensor%1Name", k)))->setText(name);
        BYTE kind = dev.SensorData[k - 1].State;
        // For an unknown kind the name is already set, but the panels and the type text are left
        // alone, as no language text is known for it.
        if (kind > SENSOR_IN_OUT) continue;
        Controls.value(SensorControl("PanelSensor%1Hum", k))->setVisible(kind == SENSOR_HUMIDITY);
        Controls.value(SensorControl("PanelSensor%1InOut", k))->setVisible(kind == SENSOR_IN_OUT);
        qobject_cast<QLabel*>(Controls.value(SensorControl("LabelSensor%1Type", k)))
            ->setText(UiText(TEXT_KIND_FIRST + kind));
    }
}

void TMainVantor::RefreshSensors(const SM_DEV& dev) {
    // Building the map anew on each refresh lets a changed configuration take effect without
    // another setup.
    SENSOR_MAP map = BuildSensorMap(INI, SelectedDevice);
    for (int k = 1; k <= SENSOR_COUNT; ++k) {
        const SENSOR_DATA& data = dev.SensorData[k - 1];
        if (data.State == SENSOR_ABSENT) continue;
        auto control = [&](const char* pattern) {
            return Controls.value(SensorControl(pattern, k));
        };
        auto* type = qobject_cast<QLabel*>(control("LabelSensor%1Type"));
        // An unplugged sensor hides all its gauges. Once it is back, the code below shows the
        // panels for its kind again and replaces this text.
        if (SensorUnplugged(data)) {
            type->setText(UiText(TEXT_NOT_CONNECTED));
            for (const char* panel :
                 {"PanelSensor%1Temp", "PanelSensor%1Hum", "PanelSensor%1InOut"})
                control(panel)->hide();
            continue;
        }
        const INI_SENSOR* config = MappedSensor(INI, map[k - 1]);
        control("PanelSensor%1Temp")->show();
        // Each kind measures temperature, so this gauge is filled before the kinds part.
        ShowTemperatureGauge(config, SensorTemperature(data),
                             qobject_cast<ArcGauge*>(control("PieSensor%1TempValue")),
                             qobject_cast<QLabel*>(control("LabelSensor%1TempValue")));
        switch (data.State) {
        case SENSOR_TEMPERATURE:
            break;
        case SENSOR_HUMIDITY:
            ShowHumidityGauge(config, data.Value,
                              qobject_cast<ArcGauge*>(control("PieSensor%1HumValue")),
                              qobject_cast<QLabel*>(control("LabelSensor%1HumValue")));
            control("PanelSensor%1Hum")->show();
            break;
        case SENSOR_IN_OUT:
            // Bit 0 is the output and bit 1 the input: a value of 2 checks only the input, 3
            // checks both.
            qobject_cast<QCheckBox*>(control("SwitchSensor%1Output"))
                ->setChecked(data.Value & 0x01);
            qobject_cast<QCheckBox*>(control("SwitchSensor%1Input"))->setChecked(data.Value & 0x02);
            control("PanelSensor%1InOut")->show();
            break;
        default:
            // Continues the outer loop, so an unknown kind shows its temperature but keeps the old
            // type text.
            continue;
        }
        type->setText(UiText(TEXT_KIND_FIRST + data.State));
    }
}

void TMainVantor::ShowTemperatureGauge(const INI_SENSOR* config, int tenths, ArcGauge* pie,
                                       QLabel* label) {
    GAUGE g = SensorTemperatureGauge(config, tenths);
    pie->SetColor(ArgbColor(g.Color));
    pie->SetEndAngle(g.Angle);
    label->setText(TenthsText(tenths));
}

void TMainVantor::ShowHumidityGauge(const INI_SENSOR* config, int percent, ArcGauge* pie,
                                    QLabel* label) {
    GAUGE g = SensorHumidityGauge(config, percent);
    pie->SetColor(ArgbColor(g.Color));
    pie->SetEndAngle(g.Angle);
    label->setText(QString::number(percent));
}
