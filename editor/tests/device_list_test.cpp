/*
 * Drives the device list of the configuration window with clicks and checks the rows shown, the
 * working copy INICopy and the saved files. A test describes a site by editing INI inside
 * PrepareSite, which saves it; Start then opens the editor on those files, and from there the
 * clicks change INICopy. Results are read back through the row helpers, by comparing INICopy byte
 * for byte with a snapshot, or after SaveAsTheMainPageDoes by comparing files with golden ones.
 * The site must be saved before Start, or the editor would not see it.
 */
#include "editor_rig.h"

#include "common/ini_reader.h"
#include "common/ini_writer.h"
#include "common/language_texts.h"
#include "editor/device_list_page.h"
#include "editor/device_records.h"
#include "gui/picture_button.h"
#include "gui/window_grab.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <cstring>
#include <fstream>

using namespace editor_test;

namespace {

QString T(int slot) {
    return QString::fromUtf8(Text(slot));
}

// A device entry like the fixture's first, under another name, model and connection.
void PutDevice(int d, const char* name, const char* model, WORD connection = 0,
               const char* port = "", const char* ip = "") {
    INI_UPS& u = INI.UPS[d];
    // Copies device 0 as it stands now, so a field changed there earlier carries over to later
    // devices; only the five fields below are set anew. For d = 0 this is a self-assignment and
    // the fixture's other fields stay.
    u = INI.UPS[0];
    std::strcpy(u.Name, name);
    std::strcpy(u.Type, model);
    u.Connection = connection;
    std::strcpy(u.Port, port);
    std::strcpy(u.IPAddress, ip);
}

// IndexUPS counts devices from 0 while IndexSensor counts from 1, so sensor entry 0 gets
// IndexSensor 1.
void PutSensor(int s, const char* name, BYTE device) {
    std::strcpy(INI.Sensor[s].Name, name);
    INI.Sensor[s].SensorType = 0;
    INI.Sensor[s].IndexUPS = device;
    INI.Sensor[s].IndexSensor = static_cast<BYTE>(s + 1);
    INI.Sensor[s].TempThrUp = 350;
    INI.Sensor[s].TempThrDown = 50;
}

void PutSchedule(int s, WORD device) {
    INI_SCHEDULE& e = INI.Schedule[s];
    e.UPS_index = device;
    e.Action_type = 1;
    e.Repeat = SCHED_DAILY;
    e.Time = 3600u * static_cast<DWORD>(s + 1);
}

// Devices 0-2 of the UPS family and cabinet 3; a group of devices 0 and 2, a CBX system of
// the cabinet, sensors on devices 2 and 3, scheduler entries of devices 1, 2, 1 and 0.
void WriteSite() {
    PutDevice(1, "UPS B", "MORVA2000LCD", 3, "", "10.0.0.2");
    PutDevice(2, "UPS C", "KELTA3000RTX", 0, "/dev/ttyS2");
    PutDevice(3, "Cabinet", "KAVOR5000CBX");
    std::strcpy(INI.Group[0].Name, "Pair");
    // Group members are stored as the device number plus one: 1 and 3 mean devices 0 and 2.
    // BPUIndex works the same way, so 4 is the cabinet at 3.
    INI.Group[0].UPS[0] = 1;
    INI.Group[0].UPS[1] = 3;
    INI.Group[0].Event[0].Type[0] = 1;
    std::strcpy(INI.Modular[0].Name, "CBX System 01");
    INI.Modular[0].BPUIndex[0] = 4;
    PutSensor(0, "Room", 2);
    PutSensor(1, "Rack", 3);
    PutSchedule(0, 1);
    PutSchedule(1, 2);
    PutSchedule(2, 1);
    PutSchedule(3, 0);
}

// The data folder holds the fixture changed by edit, as a saved configuration.
void PrepareSite(const std::function<void()>& edit) {
    SetIniProgram(IniProgram::Confex);
    ASSERT_EQ(LoadINI(), 0);
    edit();
    ASSERT_EQ(SaveINI(), 0);
}

QListWidget* List(TFormSetup* f) {
    return Find<QListWidget>(f, "ListBoxDevices");
}

// The pointers belong to the list's widgets, so tests call this again after a click that changes
// the list. An absent list gives an empty vector.
std::vector<TListBoxItem*> Rows(TFormSetup* f) {
    std::vector<TListBoxItem*> rows;
    QListWidget* list = List(f);
    for (int i = 0; list && i < list->count(); ++i)
        rows.push_back(qobject_cast<TListBoxItem*>(list->itemWidget(list->item(i))));
    return rows;
}

QString Line(TListBoxItem* row, const char* part) {
    auto* label = row->findChild<QLabel*>(QString::fromLatin1(part));
    return label ? label->text() : QStringLiteral("<none>");
}

std::vector<QString> Names(TFormSetup* f) {
    std::vector<QString> names;
    for (TListBoxItem* row : Rows(f)) names.push_back(Line(row, "name_device"));
    return names;
}

void ClickRowImage(TFormSetup* f, int row, const char* image) {
    // The list places its rows on its next layout pass, as a user would see them.
    QCoreApplication::processEvents();
    // The row counts within the tab now shown, not in the device array: on the UPS tab a cabinet
    // takes no row.
    std::vector<TListBoxItem*> rows = Rows(f);
    ASSERT_LT(row, static_cast<int>(rows.size()));
    auto* button = rows[row]->findChild<PictureButton*>(QString::fromLatin1(image));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// A click on a tab lands on what lies on top there: its picture or its disabled look.
void ClickTab(TFormSetup* f, const char* panel) {
    QWidget* tab = Control(f, panel);
    ASSERT_TRUE(tab);
    QWidget* top = tab->childAt(tab->rect().center());
    ASSERT_TRUE(top);
    QTest::mouseClick(top, Qt::LeftButton, {}, top->rect().center());
}

} // namespace

class DeviceListTest : public FormTest {
  protected:
    // The order matters: Start loads what PrepareSite saved, so the edit has to be in the files by
    // then. The page opens on the UPS tab, which some tests use without clicking it.
    TFormSetup* Open(const std::function<void()>& edit) {
        PrepareSite(edit);
        TFormSetup* f = Start();
        Click(f, "ImageConfig");
        EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
        return f;
    }
    void Shot(TFormSetup* f, const std::string& name) {
        EXPECT_TRUE(
            SaveGrab(f, QString::fromStdString((OutFolder("shots") / (name + ".png")).string())));
    }
};

TEST_F(DeviceListTest, DevicesLandOnTheirTabsWithTheirLines) {
    TFormSetup* f = Open([] {
        PutDevice(0, "Kavor", "KAVOR1000RTX", 0, "COM3");
        PutDevice(1, "Cabinet", "KAVOR5000CBX", 1);
        PutDevice(2, "Dbx", "KAVOR4000DBX", 2, "", "10.0.0.9");
        PutDevice(3, "Short", "KAVOR100RTX");
        PutDevice(4, "Tcp", "MORVA1000LCD", 3, "", "10.0.0.4");
        PutDevice(5, "Snmp", "KELTA1000RTX", 5, "", "127.0.0.1");
        PutDevice(6, "Other", "MORVA1000LCDX", 4);
    });
    struct Expected {
        const char* Tab;
        std::vector<QString> Names;
        std::vector<QString> Models;
        std::vector<QString> Connections;
    };
    // Connection decides the line: 0 shows the port, 2, 3 and 5 show the network prefix with the
    // address, and 1 and 4 show text 242 alone.
    const QString network = T(134) + " - ";
    const Expected tabs[] = {
        {"ImageTabUps",
         {"Kavor", "Tcp", "Snmp", "Other"},
         {"KAVOR1000RTX", "MORVA1000LCD", "KELTA1000RTX", "MORVA1000LCDX"},
         {T(191) + " - COM3", network + T(192) + " - 10.0.0.4", network + T(422) + " - 127.0.0.1",
          T(242)}},
        {"ImageTabCBX", {"Cabinet"}, {"KAVOR5000CBX"}, {T(242)}},
        // A DBX unit's '4' reads as '3'.
        {"ImageTabSts", {"Dbx"}, {"KAVOR3000DBX"}, {network + T(422) + " - 10.0.0.9"}},
    };
    for (const Expected& tab : tabs) {
        SCOPED_TRACE(tab.Tab);
        Click(f, tab.Tab);
        std::vector<QString> models, connections;
        for (TListBoxItem* row : Rows(f)) {
            // Built while the page faces the user: every part shows.
            EXPECT_TRUE(row->findChild<QLabel*>("connect_device")->isVisible());
            models.push_back(Line(row, "info_device"));
            connections.push_back(Line(row, "connect_device"));
        }
        EXPECT_EQ(Names(f), tab.Names);
        EXPECT_EQ(models, tab.Models);
        EXPECT_EQ(connections, tab.Connections);
    }
    Click(f, "ImageTabUps");
    Shot(f, "device_list");
}

TEST_F(DeviceListTest, TabsFollowTheDevicesThereAre) {
    struct Case {
        const char* Name;
        std::function<void()> Edit;
        bool GroupTabWorks;
        bool CBXSystemLooksDisabled;
    };
    const Case cases[] = {
        {"one UPS", [] {}, false, true},
        {"two UPS and a cabinet",
         [] {
             PutDevice(1, "UPS B", "KELTA1000RTX");
             PutDevice(2, "Cabinet", "KAVOR5000CBX");
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the plain fixture again; without this the second would open on the
        // site the first one saved.
        ResetDataFolder();
        TFormSetup* f = Open(c.Edit);
        EXPECT_EQ(Shown(f, "ImageTabParallelGroupDisabled"), !c.GroupTabWorks);
        EXPECT_EQ(Shown(f, "ImageTabCBXSystemDisabled"), c.CBXSystemLooksDisabled);
        ClickTab(f, "PanelTabParallelGroup");
        EXPECT_EQ(Shown(f, "GroupBoxParallelFunctionality"), c.GroupTabWorks);
        // The CBX system tab works even while it looks disabled.
        ClickTab(f, "PanelTabCBXSystem");
        EXPECT_EQ(LabelText(f, "LabelDevicesList"), T(271));
        EXPECT_FALSE(Shown(f, "GroupBoxUpdateFrequency"));
        form.reset();
        ConfexEnd();
    }
}

TEST_F(DeviceListTest, DeletingADeviceRenumbersEveryReference) {
    TFormSetup* f = Open(WriteSite);
    EXPECT_EQ(Names(f), (std::vector<QString>{"Editor UPS", "UPS B", "UPS C"}));
    // Row 1 is UPS B, device 1, which neither the group, the system nor a sensor refers to. Two
    // scheduler entries name it, and they do not stop the deletion.
    ClickRowImage(f, 1, "image_cancel");
    EXPECT_EQ(LabelText(f, "LabelErrorConfig"), T(247));
    Shot(f, "device_list_delete");
    Click(f, "ImageConfirmConfig");
    EXPECT_FALSE(Shown(f, "LabelErrorConfig"));
    EXPECT_EQ(Names(f), (std::vector<QString>{"Editor UPS", "UPS C"}));
    Click(f, "ImageTabSensor");
    ASSERT_EQ(Rows(f).size(), 2u);
    // The sensor "Room" was stored with IndexUPS 2. UPS C has moved down to entry 1, so its name
    // appears here only if the index moved along; by the same shift the group's member 3 becomes 2
    // and the system's 4 becomes 3.
    EXPECT_EQ(Line(Rows(f)[0], "connect_device"), "UPS C - 1");
    SaveAsTheMainPageDoes();
    ExpectGolden("kestrel.ini", "delete_device_kestrel.ini");
    ExpectGolden("group_00.ini", "delete_device_group_00.ini");
    ExpectGolden("modular.ini", "delete_device_modular.ini");
    ExpectGolden("sensor.ini", "delete_device_sensor.ini");
}

TEST_F(DeviceListTest, DevicesOthersHangOnAreNotDeleted) {
    struct Case {
        const char* Tab;
        int Row;
        int Text;
    };
    // Device 0 is a group member, the cabinet a CBX system's, UPS B carries a sensor.
    const Case cases[] = {
        {"ImageTabUps", 0, 246}, {"ImageTabCBX", 0, 514}, {"ImageTabUps", 1, 555}};
    TFormSetup* f = Open([] {
        WriteSite();
        // WriteSite leaves UPS B free to delete, so the sensor "Room" is moved from device 2 to
        // device 1 to block it.
        INI.Sensor[0].IndexUPS = 1;
    });
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Click(f, c.Tab);
        ClickRowImage(f, c.Row, "image_cancel");
        EXPECT_EQ(LabelText(f, "LabelErrorConfig"), T(c.Text));
        EXPECT_FALSE(Shown(f, "ImageConfirmConfig"));
        Click(f, "ImageCloseConfig");
        EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
    }
}

TEST_F(DeviceListTest, AbortDeletesNothingAndTheOtherKindsGo) {
    TFormSetup* f = Open(WriteSite);
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    Click(f, "ImageTabCBXSystem");
    ClickRowImage(f, 0, "image_cancel");
    Click(f, "ImageAbortConfig");
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);

    // The system goes and its cabinet's rules are reset; then the cabinet may go.
    INICopy.UPS[3].SystemShutdown = 1;
    ClickRowImage(f, 0, "image_cancel");
    Click(f, "ImageConfirmConfig");
    EXPECT_TRUE(Rows(f).empty());
    EXPECT_EQ(INICopy.UPS[3].SystemShutdown, 0);
    EXPECT_EQ(INICopy.UPS[3].UPSReboot, 1);

    Click(f, "ImageTabSensor");
    ClickRowImage(f, 0, "image_cancel");
    Click(f, "ImageConfirmConfig");
    EXPECT_EQ(Names(f), std::vector<QString>{"Rack"});

    Click(f, "ImageTabParallelGroup");
    ClickRowImage(f, 0, "image_cancel");
    Click(f, "ImageConfirmConfig");
    EXPECT_TRUE(Rows(f).empty());
    EXPECT_EQ(INICopy.Group[0].Event[0].Type[0], 0) << "the freed group is cleared whole";
}

TEST_F(DeviceListTest, ReturnChecksAndStoresTheUpdateFrequencyAndSwitches) {
    TFormSetup* f = Open([] {
        INI.Network.CheckRate = 10;
        INI.System.DeviceActions = 0;
    });
    auto* edit = Find<QLineEdit>(f, "EditUpdateFrequency");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "10");
    // 0 and 256 lie just outside 1 to 255. An empty field and a negative number get the same
    // message, and closing it keeps the user on the page for the next try.
    for (const char* refused : {"", "0", "256", "-3"}) {
        SCOPED_TRACE(refused);
        edit->setText(QString::fromLatin1(refused));
        Click(f, "ImageReturnConfig");
        EXPECT_EQ(LabelText(f, "LabelErrorConfig"), T(288));
        Click(f, "ImageCloseConfig");
    }
    // Digits followed by a letter are refused as a whole, not read as 1, and after all five
    // refusals the stored rate is still 10.
    edit->setText("1x");
    Click(f, "ImageReturnConfig");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_TRUE(Shown(f, "LabelErrorConfig"));
    Click(f, "ImageCloseConfig");
    EXPECT_EQ(INICopy.Network.CheckRate, 10);

    edit->setText("30");
    auto* disable = Find<QCheckBox>(f, "SwitchDisableAction");
    auto* single = Find<QCheckBox>(f, "SwitchParallelDisableShutdown");
    // The two switches are tied one way: turning this one on turns the other on too, but turning
    // it off leaves the other as it is. The return then stores 0 and 1 in their two fields.
    disable->setChecked(true);
    EXPECT_TRUE(single->isChecked());
    disable->setChecked(false);
    EXPECT_TRUE(single->isChecked()) << "switching off changes nothing else";
    Click(f, "ImageReturnConfig");
    EXPECT_EQ(f->FacingPage(), PAGE_MAIN);
    EXPECT_EQ(INICopy.Network.CheckRate, 30);
    EXPECT_EQ(INICopy.System.DeviceActions, 0);
    EXPECT_EQ(INICopy.System.DisableShutdownForSingleUPS, 1);
    EXPECT_EQ(INICopy.System.EnabledGroups, 0);
}

TEST_F(DeviceListTest, EnteringAndReturningChangesNothing) {
    TFormSetup* f = Open([] {
        // Switches that are on and filled references make this a real check: a field that the page
        // loads or stores wrongly would differ from INI afterwards.
        WriteSite();
        INI.System.DeviceActions = 1;
        INI.System.LostCommRaiseAlarm = 1;
        INI.System.EnabledGroups = 1;
    });
    Click(f, "ImageReturnConfig");
    EXPECT_EQ(f->FacingPage(), PAGE_MAIN);
    EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0);
}

namespace {

// Changes the first match only, so the searched text must be specific enough to hit the right
// entry. A text that is not found fails with that text named, instead of leaving the file
// unchanged unnoticed.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadFile(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
}

} // namespace

TEST_F(DeviceListTest, AGapInTheDevicesIsClosedWithItsReferences) {
    PrepareSite(WriteSite);
    const FileSet gapless = ReadDataFolder();
    // By hand: the cabinet moved from UPS_03 to UPS_06, its system and sensor with it.
    Replace(DataDir() / "kestrel.ini", "[UPS_03]", "[UPS_06]");
    // The system stores the device number plus one, so device 6 is 7 here, while the sensor file
    // holds the plain 6.
    Replace(DataDir() / "modular.ini", "BPUIndex1=4", "BPUIndex1=7");
    Replace(DataDir() / "sensor.ini", "IndexUPS=3", "IndexUPS=6");
    Start();
    EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0) << "closing the gap is no change";
    EXPECT_STREQ(INICopy.UPS[3].Name, "Cabinet");
    // One deliberate edit, to the network settings. The group, system and sensor files must still
    // match the gapless ones, which shows that closing the gap restored their references.
    INICopy.Network.CheckRate = 20;
    SaveAsTheMainPageDoes();
    const FileSet saved = ReadDataFolder();
    EXPECT_EQ(saved.at("modular.ini"), gapless.at("modular.ini"));
    EXPECT_EQ(saved.at("sensor.ini"), gapless.at("sensor.ini"));
    EXPECT_EQ(saved.at("group_00.ini"), gapless.at("group_00.ini"));
    ExpectGolden("kestrel.ini", "gap_closed_kestrel.ini");
}

TEST_F(DeviceListTest, AddIsRefusedWhenNoEntryIsFree) {
    struct Case {
        const char* Tab;
        int Text;
    };
    // Every array full, and no device that takes a sensor.
    const Case cases[] = {{"ImageTabUps", 244},
                          {"ImageTabSts", 244},
                          {"ImageTabCBXSystem", 440},
                          {"ImageTabParallelGroup", 295},
                          {"ImageTabSensor", 375}};
    TFormSetup* f = Open([] {
        for (int d = 0; d < MAX_UPS; ++d) {
            PutDevice(d, "UPS", "MORVA1000LCD");
            INI.UPS[d].HaveSensor = 0;
        }
        // A name is enough to make a system or group entry count as used.
        for (INI_MODULAR& m : INI.Modular) std::strcpy(m.Name, "System");
        for (INI_GROUP& g : INI.Group) std::strcpy(g.Name, "Group");
    });
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Click(f, c.Tab);
        Click(f, "ImageAddListItemConfig");
        EXPECT_EQ(LabelText(f, "LabelErrorConfig"), T(c.Text));
        Click(f, "ImageCloseConfig");
    }
    // The loop ended on the sensor tab, so this Add is for a sensor again. Now a device takes one
    // but no sensor entry is free, and the message changes from 375 to 481.
    INICopy.UPS[4].HaveSensor = 1;
    for (INI_SENSOR& s : INICopy.Sensor) std::strcpy(s.Name, "Sensor");
    Click(f, "ImageAddListItemConfig");
    EXPECT_EQ(LabelText(f, "LabelErrorConfig"), T(481));
    Click(f, "ImageCloseConfig");
    // The test undoes its own two changes first, so a difference found below would come from the
    // refused clicks.
    std::memcpy(&INICopy.Sensor, &before->Sensor, sizeof INICopy.Sensor);
    INICopy.UPS[4].HaveSensor = 0;
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
}
