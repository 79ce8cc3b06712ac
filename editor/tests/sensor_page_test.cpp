/*
 * Drives the editor's sensor page through its widgets and checks what it shows, which input it
 * refuses with which text, and what ends up in INICopy. WriteSensors saves a configuration, Start
 * opens the form on it, and the tests then click and type by control name. A refused save, an
 * unedited save and a confirmed return are checked by comparing the bytes of INICopy with a
 * snapshot. Temperatures are stored as tenths plus 200, so 0 stands for -20 degrees.
 */
#include "editor_rig.h"

#include "common/config/ini_reader.h"
#include "common/config/ini_writer.h"
#include "common/language_texts.h"
#include "editor/device_list_page.h"
#include "gui/text_rule.h"
#include "gui/window_grab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QSpinBox>
#include <cstring>

using namespace editor_test;

namespace {

// Devices 0-2, of which 0 and 2 take sensors and share a name; sensor 0 on device 2 index 1.
void WriteSensors() {
    SetIniProgram(IniProgram::Confex);
    ASSERT_EQ(LoadINI(), 0);
    // The copies come before the names and HaveSensor are set, so device 1 does not inherit the
    // sensor flag from device 0.
    for (int d = 1; d < 3; ++d) INI.UPS[d] = INI.UPS[0];
    std::strcpy(INI.UPS[0].Name, "Twin");
    std::strcpy(INI.UPS[1].Name, "No probe");
    std::strcpy(INI.UPS[2].Name, "Twin");
    INI.UPS[0].HaveSensor = 1;
    INI.UPS[2].HaveSensor = 1;
    std::strcpy(INI.Sensor[0].Name, "Room");
    INI.Sensor[0].IndexUPS = 2;
    INI.Sensor[0].IndexSensor = 1;
    // 203 reads as (203 - 200) / 10 = 0.3 degrees, and the 1 below as -19.9.
    INI.Sensor[0].TempThrUp = 203;
    INI.Sensor[0].TempThrDown = 1;
    INI.Sensor[0].HumThrUp = 100;
    ASSERT_EQ(SaveINI(), 0);
}

void Set(TFormSetup* f, const char* edit, const QString& text) {
    if (auto* e = Find<QLineEdit>(f, edit)) e->setText(text);
}
QString Get(TFormSetup* f, const char* edit) {
    auto* e = Find<QLineEdit>(f, edit);
    return e ? e->text() : QString();
}

} // namespace

class SensorPageTest : public FormTest {
  protected:
    // The device list's sensor tab, then add.
    TFormSetup* OpenNew() {
        WriteSensors();
        TFormSetup* f = Start();
        Click(f, "ImageConfig");
        Click(f, "ImageTabSensor");
        Click(f, "ImageAddListItemConfig");
        EXPECT_EQ(f->FacingPage(), PAGE_SENSOR);
        return f;
    }
};

TEST_F(SensorPageTest, ANewSensorIsProposedWithDefaults) {
    TFormSetup* f = OpenNew();
    // Sensor 0 is taken, so the page proposes the next one, and the number in the name counts from
    // one.
    EXPECT_EQ(Get(f, "EditSensorName"), "Sensor 02");
    auto* devices = Find<QComboBox>(f, "ComboBoxSensorDeviceName");
    EXPECT_EQ(devices->count(), 2) << "only the devices that take a sensor";
    EXPECT_EQ(devices->currentIndex(), -1);
    EXPECT_EQ(Find<QSpinBox>(f, "SpinBoxSensorIndex")->value(), 1);
    EXPECT_EQ(Get(f, "EditTempUpThreshold"), "100");
    EXPECT_EQ(Get(f, "EditTempDownThreshold"), "-20");
    EXPECT_FALSE(Find<QGroupBox>(f, "GroupBoxSensorHumidityThresholds")->isEnabled());
    EXPECT_EQ(Get(f, "EditHumUpThresold"), "");
    // Type 1 fills the humidity limits with 100 and 0; going back to type 0 empties them again.
    Find<QComboBox>(f, "ComboBoxSensorType")->setCurrentIndex(1);
    EXPECT_EQ(Get(f, "EditHumUpThresold"), "100");
    EXPECT_EQ(Get(f, "EditHumDownThreshold"), "0");
    Find<QComboBox>(f, "ComboBoxSensorType")->setCurrentIndex(0);
    EXPECT_EQ(Get(f, "EditHumUpThresold"), "");
    EXPECT_TRUE(SaveGrab(f, QString::fromStdString((OutFolder("shots") / "sensor.png").string())));
}

TEST_F(SensorPageTest, SaveChecksInOrderAndStoresTenths) {
    struct Row {
        const char* Name;
        int Device; // item of the device box, -1 none
        int Index;
        int Type;
        const char* Up;
        const char* Down;
        const char* HumUp;
        const char* HumDown;
        int Text; // 0 stored
        int TempUp;
        int TempDown;
    };
    // Each refused row breaks one rule. Item 1 of the device box is device 2, whose index 1 sensor
    // 0 already holds, hence 377. In the stored rows 35 becomes 350 + 200 = 550, equal limits
    // pass, a comma reads like a point, and digits past the first decimal are cut: 25.55 gives 255
    // + 200 = 455 and -19.99 gives -199 + 200 = 1.
    const Row rows[] = {
        {"", 0, 2, 0, "30", "10", "", "", 376, 0, 0},
        {"Say \"hi\"", 0, 2, 0, "30", "10", "", "", TEXT_RULE_MESSAGE, 0, 0},
        {"Probe", -1, 2, 0, "30", "10", "", "", 248, 0, 0},
        {"Probe", 1, 1, 0, "30", "10", "", "", 377, 0, 0},
        {"Probe", 0, 2, 0, "", "10", "", "", 378, 0, 0},
        {"Probe", 0, 2, 0, "101", "10", "", "", 379, 0, 0},
        {"Probe", 0, 2, 0, "30", "-21", "", "", 379, 0, 0},
        {"Probe", 0, 2, 0, "30", "40", "", "", 381, 0, 0},
        {"Probe", 0, 2, 1, "30", "10", "101", "0", 380, 0, 0},
        {"Probe", 0, 2, 1, "30", "10", "20", "30", 381, 0, 0},
        {"Probe", 0, 2, 1, "30", "10", "", "0", 378, 0, 0},
        {"Probe", 0, 2, 0, "35", "5", "", "", 0, 550, 250},
        {"Probe", 0, 2, 0, "25,5", "25.5", "", "", 0, 455, 455},
        {"Probe", 0, 2, 1, "100", "-20", "100", "0", 0, 1200, 0},
        {"Probe", 0, 2, 0, "25.55", "-19.99", "", "", 0, 455, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Name) + " " + r.Up + " " + r.Down);
        // A fresh folder for each row keeps a sensor stored by one row from taking slot 1 in the
        // next.
        ResetDataFolder();
        TFormSetup* f = OpenNew();
        const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
        Set(f, "EditSensorName", QString::fromUtf8(r.Name));
        Find<QComboBox>(f, "ComboBoxSensorDeviceName")->setCurrentIndex(r.Device);
        Find<QSpinBox>(f, "SpinBoxSensorIndex")->setValue(r.Index);
        // The type comes before the humidity texts because changing it rewrites those two fields.
        Find<QComboBox>(f, "ComboBoxSensorType")->setCurrentIndex(r.Type);
        Set(f, "EditTempUpThreshold", QString::fromLatin1(r.Up));
        Set(f, "EditTempDownThreshold", QString::fromLatin1(r.Down));
        Set(f, "EditHumUpThresold", QString::fromLatin1(r.HumUp));
        Set(f, "EditHumDownThreshold", QString::fromLatin1(r.HumDown));
        Click(f, "ImageSaveSensor");
        if (r.Text) {
            EXPECT_EQ(LabelText(f, "LabelErrorSensor"), T(r.Text));
            EXPECT_EQ(f->FacingPage(), PAGE_SENSOR);
            EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
        } else {
            EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
            // The new sensor lands in slot 1, since WriteSensors filled slot 0. Item 0 of the
            // device box is device 0.
            const INI_SENSOR& s = INICopy.Sensor[1];
            EXPECT_STREQ(s.Name, "Probe");
            EXPECT_EQ(s.IndexUPS, 0);
            EXPECT_EQ(s.IndexSensor, 2);
            EXPECT_EQ(s.TempThrUp, r.TempUp);
            EXPECT_EQ(s.TempThrDown, r.TempDown);
            EXPECT_EQ(s.DgInputNormalOpen, 0);
            EXPECT_EQ(Find<QListWidget>(f, "ListBoxDevices")->count(), 2);
        }
        // The form goes first, then the program state under it, so that the next row can start
        // both anew.
        form.reset();
        ConfexEnd();
    }
}

TEST_F(SensorPageTest, AStoredSensorShowsExactlyAndSavesBackUnchanged) {
    WriteSensors();
    TFormSetup* f = Start();
    Click(f, "ImageConfig");
    Click(f, "ImageTabSensor");
    // Layout requests are posted events, so they run before the click point is taken from the
    // image's size.
    QCoreApplication::processEvents();
    auto* list = Find<QListWidget>(f, "ListBoxDevices");
    auto* modify = list->itemWidget(list->item(0))->findChild<QWidget*>("image_modify");
    QTest::mouseClick(modify, Qt::LeftButton, {}, modify->rect().center());
    ASSERT_EQ(f->FacingPage(), PAGE_SENSOR);
    const QString point = QLocale().decimalPoint();
    EXPECT_EQ(Get(f, "EditTempUpThreshold"), "0" + point + "3");
    EXPECT_EQ(Get(f, "EditTempDownThreshold"), "-19" + point + "9");
    // The second of two devices named alike.
    EXPECT_EQ(Find<QComboBox>(f, "ComboBoxSensorDeviceName")->currentIndex(), 1);
    // Nothing is edited, so 0.3 must turn back into 203 and item 1 into device 2, not into device
    // 0 of the same name.
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    Click(f, "ImageSaveSensor");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
}

TEST_F(SensorPageTest, ReturnWithConfirmRestoresWhatThePageFound) {
    TFormSetup* f = OpenNew();
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    Click(f, "ImageReturnSensor");
    EXPECT_EQ(LabelText(f, "LabelErrorSensor"), T(517));
    Click(f, "ImageAbortSensor");
    EXPECT_EQ(f->FacingPage(), PAGE_SENSOR);
    // Slot 5 is not the one being edited, so restoring the new sensor's slot alone would fail the
    // comparison below.
    INICopy.Sensor[5].IndexUPS = 9; // a change the page did not make is undone all the same
    Click(f, "ImageReturnSensor");
    Click(f, "ImageConfirmSensor");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
}
