/*
 * Drives the page on which one device is added or changed and checks its controls, its messages
 * and the entry it stores. A test saves a site if it needs one, opens the page through OpenNew or
 * OpenRow, then works the controls and reads them back with small helpers. What the page stores
 * goes to INICopy on save; a confirmed return puts the copy back as it was. The connection choice,
 * the model and the shutdown rules enable, clear or hide one another's controls, and much of the
 * testing is about these links.
 */
#include "editor_rig.h"

#include "common/protocol/password_checksum.h"
#include "gui/branding.h"
#include "gui/window_grab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace editor_test;

namespace {

QString Code(const char* model) {
    return QString::fromLatin1(model) + Branding().ModelSuffix;
}

QString Get(TFormSetup* f, const char* edit) {
    auto* e = Find<QLineEdit>(f, edit);
    return e ? e->text() : QString("<none>");
}
bool On(TFormSetup* f, const char* box) {
    auto* b = Find<QAbstractButton>(f, box);
    return b && b->isChecked();
}
bool Enabled(TFormSetup* f, const char* name) {
    QWidget* w = Control(f, name);
    return w && w->isEnabled();
}
// A switch or radio button as the user clicks it.
void Toggle(TFormSetup* f, const char* box) {
    // click() acts as a user's click would and does nothing on a disabled button; setChecked would
    // change the state without a clicked signal.
    if (auto* b = Find<QAbstractButton>(f, box)) b->click();
}
// -1 means that the box has nothing selected, so a missing box is told apart with -2.
int Item(TFormSetup* f, const char* combo) {
    auto* c = Find<QComboBox>(f, combo);
    return c ? c->currentIndex() : -2;
}

void Grab(TFormSetup* f, const char* name) {
    const fs::path file = OutFolder("shots") / name;
    EXPECT_TRUE(SaveGrab(f, QString::fromStdString(file.string())));
}

} // namespace

// OpenNew and OpenRow both call Start, so PrepareSite has to come before them, and both expect to
// end on PAGE_DEVICE. The tab decides what kind of device Add creates and which rows can be
// modified.
class DevicePageTest : public FormTest {
  protected:
    // The device list on a tab, then add.
    TFormSetup* OpenNew(const char* tab = "ImageTabUps") {
        TFormSetup* f = Start();
        Click(f, "ImageConfig");
        Click(f, tab);
        Click(f, "ImageAddListItemConfig");
        EXPECT_EQ(f->FacingPage(), PAGE_DEVICE);
        return f;
    }
    // The device list on a tab, then a row's modify picture.
    TFormSetup* OpenRow(int row, const char* tab = "ImageTabUps") {
        TFormSetup* f = Start();
        Click(f, "ImageConfig");
        Click(f, tab);
        ClickRowImage(f, row, "image_modify");
        EXPECT_EQ(f->FacingPage(), PAGE_DEVICE);
        return f;
    }
};

TEST_F(DevicePageTest, TheFirstNewUpsIsLocalOnUsbWithTheMainsRuleOn) {
    // Zeroing the fixture's one device leaves no entry in use, which makes the new one the first
    // and gives it the number 01.
    PrepareSite([] { std::memset(&INI.UPS[0], 0, sizeof INI.UPS[0]); });
    TFormSetup* f = OpenNew();
    EXPECT_TRUE(Shown(f, "PanelTabUpsDeviceLayer"));
    EXPECT_FALSE(Shown(f, "PanelTabCBXDeviceLayer"));
    EXPECT_EQ(Get(f, "EditDeviceName"), "UPS 01");
    EXPECT_EQ(Item(f, "ComboBoxPRTKCode"), -1);
    EXPECT_EQ(Find<QComboBox>(f, "ComboBoxPRTKCode")->count(), 5);
    EXPECT_FALSE(Shown(f, "ComboBoxTypeSTS"));
    EXPECT_TRUE(On(f, "RadioButtonLocal"));
    EXPECT_EQ(Find<QComboBox>(f, "ComboBoxSerialPort")->currentText(), "USB");
    EXPECT_FALSE(Shown(f, "EditSerialPort"));
    EXPECT_FALSE(Enabled(f, "EditIPAddress"));
    EXPECT_TRUE(On(f, "SwitchAcFail"));
    EXPECT_EQ(Get(f, "EditAcFail"), "5");
    EXPECT_FALSE(On(f, "SwitchAutonomy"));
    EXPECT_EQ(Get(f, "EditAutonomy"), "");
    EXPECT_FALSE(On(f, "SwitchEnableDeviceShutdown"));
    // Off but available, since the mains rule is on; with both system rules off this switch would
    // be disabled.
    EXPECT_TRUE(Enabled(f, "SwitchEnableDeviceShutdown"));
    Grab(f, "device_new_ups.png");
}

TEST_F(DevicePageTest, ALaterNewUpsIsRemoteToTheLoopbackAgent) {
    PrepareSite([] {
        // With the fixture's device 0 these fill entries 0 to 3. The new one takes entry 4 and is
        // named by that number plus one, "UPS 05".
        for (int d = 1; d < 4; ++d) PutDevice(d, "More", "KAVOR11201XX", 3, "", "10.0.0.9");
    });
    TFormSetup* f = OpenNew();
    EXPECT_EQ(Get(f, "EditDeviceName"), "UPS 05");
    EXPECT_EQ(f->EditSlot, 4);
    EXPECT_TRUE(On(f, "RadioButtonRemote"));
    EXPECT_EQ(Get(f, "EditIPAddress"), "127.0.0.1");
    EXPECT_EQ(Get(f, "EditRemoteDevice"), "1");
    EXPECT_FALSE(On(f, "SwitchRemotePassword"));
    EXPECT_FALSE(Enabled(f, "ComboBoxSerialPort"));
    EXPECT_EQ(Item(f, "ComboBoxSerialPort"), -1);
    EXPECT_FALSE(Enabled(f, "EditSNMPIPAddress"));
}

TEST_F(DevicePageTest, ANewCabinetIsRemoteWithoutSerialSnmpOrShutdownGroups) {
    PrepareSite([] {});
    TFormSetup* f = OpenNew("ImageTabCBX");
    EXPECT_TRUE(Shown(f, "PanelTabCBXDeviceLayer"));
    // The number comes from the device entry, not from a count of cabinets: the fixture fills
    // entry 0, so the first cabinet is 02.
    EXPECT_EQ(Get(f, "EditDeviceName"), "CBX 02");
    EXPECT_EQ(Find<QComboBox>(f, "ComboBoxPRTKCode")->currentText(), Code("KAVOR51201"));
    EXPECT_TRUE(On(f, "RadioButtonRemote"));
    for (const char* hidden : {"PanelSerialConnection", "PanelSNMPConnection",
                               "GroupBoxSystemShutdown", "GroupBoxDeviceShutdown"})
        EXPECT_FALSE(Shown(f, hidden)) << hidden;
    EXPECT_TRUE(Shown(f, "PanelRemoteConnection"));
    Grab(f, "device_new_cabinet.png");
}

TEST_F(DevicePageTest, StoredEntriesOpenWithTheirModelTypeAndPort) {
    struct Case {
        const char* Tab;
        const char* Type;
        const char* Port;
        int Model;        // the model item selected, -1 none
        int StsType;      // the type box's item, -1 when it is hidden
        int PortItem;     // the port item
        const char* Free; // the free port edit, nullptr when hidden
    };
    // COM2 is item 1 and USB item 8; COM12 and the tty path are not in the list and open as item
    // 9, with the path in the free edit. The 3 or 4 after KAVOR selects the type box's item, 0 or
    // 1, under the same model item 0.
    const Case cases[] = {
        {"ImageTabSts", "KAVOR31201", "COM2", 0, 0, 1, nullptr},
        {"ImageTabSts", "KAVOR41201", "COM2", 0, 1, 1, nullptr},
        {"ImageTabUps", "KAVOR19601", "COM12", 1, -1, 9, "COM12"},
        {"ImageTabUps", "KELTA12401", "USB", 4, -1, 8, nullptr},
        {"ImageTabUps", "MORVA19601XX (MB)", "/dev/ttyUSB0", 3, -1, 9, "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        ResetDataFolder();
        PrepareSite([&] {
            // A type of 10 characters still lacks the branding suffix and gets it here;
            // "MORVA19601XX (MB)" is longer and already complete.
            const std::string type = std::strlen(c.Type) > 10
                                         ? std::string(c.Type)
                                         : c.Type + Branding().ModelSuffix.toStdString();
            PutDevice(0, "Stored", type.c_str(), 0, c.Port);
        });
        TFormSetup* f = OpenRow(0, c.Tab);
        EXPECT_EQ(Item(f, "ComboBoxPRTKCode"), c.Model);
        EXPECT_EQ(Shown(f, "ComboBoxTypeSTS"), c.StsType >= 0);
        if (c.StsType >= 0) {
            EXPECT_EQ(Item(f, "ComboBoxTypeSTS"), c.StsType);
        }
        EXPECT_TRUE(On(f, "RadioButtonLocal"));
        EXPECT_EQ(Item(f, "ComboBoxSerialPort"), c.PortItem);
        EXPECT_EQ(Shown(f, "EditSerialPort"), c.Free != nullptr);
        if (c.Free) {
            EXPECT_EQ(Get(f, "EditSerialPort"), c.Free);
        }
        if (c.StsType == 1) Grab(f, "device_dbx.png");
        form.reset();
        ConfexEnd();
    }
}

TEST_F(DevicePageTest, AModelCodeNotOfferedShowsNoModel) {
    // The fixture's device carries a code that the page does not offer.
    TFormSetup* f = OpenRow(0);
    // An unknown code leaves just the model box empty; name, rules and delay below still load from
    // the entry.
    EXPECT_EQ(Item(f, "ComboBoxPRTKCode"), -1);
    EXPECT_EQ(Get(f, "EditDeviceName"), "Editor UPS");
    EXPECT_TRUE(On(f, "SwitchAcFail"));
    EXPECT_EQ(Get(f, "EditAcFail"), "5");
    EXPECT_TRUE(On(f, "SwitchEnableDeviceShutdown"));
    EXPECT_EQ(Get(f, "EditDelayDeviceShutdown"), "120");
}

TEST_F(DevicePageTest, TheMbModelHidesTheShutdownGroupsAndTurnsTheRulesOff) {
    TFormSetup* f = OpenRow(0);
    auto* models = Find<QComboBox>(f, "ComboBoxPRTKCode");
    // Item 3 is the "(MB)" model of the table above. Choosing it both hides the two groups and
    // switches their rules off, so rules the user can no longer see do not stay on.
    models->setCurrentIndex(3);
    EXPECT_FALSE(Shown(f, "GroupBoxSystemShutdown"));
    EXPECT_FALSE(Shown(f, "GroupBoxDeviceShutdown"));
    EXPECT_FALSE(On(f, "SwitchAcFail"));
    EXPECT_FALSE(On(f, "SwitchEnableDeviceShutdown"));
    models->setCurrentIndex(0);
    EXPECT_TRUE(Shown(f, "GroupBoxSystemShutdown"));
    EXPECT_TRUE(Shown(f, "GroupBoxDeviceShutdown"));
}

TEST_F(DevicePageTest, AGroupGovernedDeviceIsLockedAndTheNextOneIsNot) {
    PrepareSite([] {
        PutDevice(1, "Member", "KAVOR11201XX", 3, "", "10.0.0.2");
        PutDevice(2, "Alone", "KAVOR11201XX", 3, "", "10.0.0.3");
        std::strcpy(INI.Group[0].Name, "Pair");
        // Members are stored as device number plus one, so 2 is device 1, "Member"; device 2,
        // "Alone", belongs to no group.
        INI.Group[0].UPS[0] = 2;
        INI.System.EnabledGroups = 1;
        INI.System.DisableShutdownForSingleUPS = 1;
    });
    TFormSetup* f = OpenRow(1);
    for (const char* name :
         {"GroupBoxSystemShutdown", "SwitchAcFail", "EditAcFail", "SwitchAutonomy",
          "GroupBoxDeviceShutdown", "SwitchEnableDeviceShutdown", "EditDelayDeviceShutdown"})
        EXPECT_FALSE(Enabled(f, name)) << name;
    // A locked rule also shows as off and empty, though the entry was copied from the fixture,
    // where the mains rule is on with 5.
    EXPECT_FALSE(On(f, "SwitchAcFail"));
    EXPECT_EQ(Get(f, "EditAcFail"), "");
    EXPECT_EQ(Get(f, "EditDelayDeviceShutdown"), "");
    Click(f, "ImageReturnDevice");
    Click(f, "ImageConfirmDevice");
    // The same form opens its page again for the next device, so the locks set for the last one
    // have to be lifted, along with the blanked values.
    ClickRowImage(f, 2, "image_modify");
    ASSERT_EQ(f->FacingPage(), PAGE_DEVICE);
    for (const char* name :
         {"GroupBoxSystemShutdown", "SwitchAcFail", "EditAcFail", "SwitchAutonomy",
          "GroupBoxDeviceShutdown", "SwitchEnableDeviceShutdown", "EditDelayDeviceShutdown"})
        EXPECT_TRUE(Enabled(f, name)) << name;
    EXPECT_EQ(Get(f, "EditAcFail"), "5");
}

TEST_F(DevicePageTest, BothSystemRulesOffClearTheUpsShutdown) {
    TFormSetup* f = OpenRow(0);
    ASSERT_TRUE(On(f, "SwitchEnableDeviceShutdown"));
    // The runtime rule is off in the fixture, so this click leaves both rules off. The UPS
    // shutdown depends on at least one of them: it is switched off, emptied and disabled until the
    // other rule is turned on.
    Toggle(f, "SwitchAcFail");
    EXPECT_EQ(Get(f, "EditAcFail"), "");
    EXPECT_FALSE(Enabled(f, "EditAcFail"));
    EXPECT_FALSE(On(f, "SwitchEnableDeviceShutdown"));
    EXPECT_FALSE(Enabled(f, "GroupBoxDeviceShutdown"));
    EXPECT_FALSE(Enabled(f, "LabelEnableDeviceShutdown"));
    EXPECT_EQ(Get(f, "EditDelayDeviceShutdown"), "");
    Toggle(f, "SwitchAutonomy");
    EXPECT_EQ(Get(f, "EditAutonomy"), "2") << "the stored runtime limit";
    EXPECT_TRUE(Enabled(f, "SwitchEnableDeviceShutdown"));
}

TEST_F(DevicePageTest, ChangingTheConnectionClearsTheOtherControls) {
    PrepareSite([] {
        // For connection 5 the Port field holds the SNMP address that the page shows, separate
        // from IPAddress, which is set below.
        PutDevice(0, "Snmp", "KAVOR11201XX", 5, "192.168.5.5");
        std::strcpy(INI.UPS[0].IPAddress, "127.0.0.1");
        INI.UPS[0].Device = 3;
    });
    TFormSetup* f = OpenRow(0);
    EXPECT_TRUE(On(f, "RadioButtonSNMP"));
    EXPECT_EQ(Get(f, "EditSNMPIPAddress"), "192.168.5.5");
    EXPECT_EQ(Get(f, "EditSNMPDevice"), "3");
    EXPECT_EQ(Get(f, "EditGetCommunity"), "public");
    Toggle(f, "RadioButtonRemote");
    EXPECT_EQ(Get(f, "EditSNMPIPAddress"), "");
    EXPECT_EQ(Get(f, "EditGetCommunity"), "");
    EXPECT_FALSE(Enabled(f, "EditSNMPDevice"));
    EXPECT_TRUE(Enabled(f, "EditIPAddress"));
    // Choosing local gives the port box a selection, USB; choosing SNMP takes it away again and
    // hides the free edit that item 9 had opened.
    Toggle(f, "RadioButtonLocal");
    EXPECT_EQ(Find<QComboBox>(f, "ComboBoxSerialPort")->currentText(), "USB");
    EXPECT_FALSE(Enabled(f, "SwitchRemotePassword"));
    Find<QComboBox>(f, "ComboBoxSerialPort")->setCurrentIndex(9);
    EXPECT_TRUE(Shown(f, "EditSerialPort"));
    Toggle(f, "RadioButtonSNMP");
    EXPECT_FALSE(Shown(f, "EditSerialPort"));
    EXPECT_EQ(Item(f, "ComboBoxSerialPort"), -1);
}

TEST_F(DevicePageTest, AnUnofferedConnectionOpensWithNoneChosen) {
    // Connection 1 matches none of the three radio buttons, so the page has to open with no choice
    // rather than fall back on one.
    PrepareSite([] { PutDevice(0, "Modem", "KAVOR11201XX", 1, "COM3"); });
    TFormSetup* f = OpenRow(0);
    for (const char* radio : {"RadioButtonLocal", "RadioButtonRemote", "RadioButtonSNMP"})
        EXPECT_FALSE(On(f, radio)) << radio;
    EXPECT_EQ(Item(f, "ComboBoxSerialPort"), -1);
    EXPECT_EQ(Get(f, "EditIPAddress"), "");
    // Saved without a choice, the entry keeps its own connection.
    const INI_UPS before = INICopy.UPS[0];
    Find<QLineEdit>(f, "EditDeviceName")->setText("Modem UPS");
    Click(f, "ImageSaveDevice");
    ASSERT_EQ(f->FacingPage(), PAGE_CONFIG) << LabelText(f, "LabelErrorDevice").toStdString();
    const INI_UPS& after = INICopy.UPS[0];
    EXPECT_STREQ(after.Name, "Modem UPS");
    EXPECT_EQ(after.Connection, 1);
    EXPECT_STREQ(after.Port, "COM3");
    EXPECT_STREQ(after.SNMPGetComm, before.SNMPGetComm);
    EXPECT_EQ(after.Device, before.Device);
}

TEST_F(DevicePageTest, ThePasswordCalloutStoresOnlyAChecksum) {
    PrepareSite([] { PutDevice(0, "Far", "KAVOR11201XX", 3, "", "10.0.0.2"); });
    TFormSetup* f = OpenRow(0);
    Toggle(f, "SwitchRemotePassword");
    ASSERT_TRUE(Shown(f, "CalloutRemotePassword"));
    EXPECT_TRUE(Shown(f, "ImageBackgroundDisableDevice"));
    Grab(f, "device_password.png");
    Find<QLineEdit>(f, "EditCalloutRemotePassword")->setText("secret");
    Find<QLineEdit>(f, "EditCalloutRetypePassword")->setText("secreT");
    Click(f, "ImageCalloutRemotePassword");
    EXPECT_EQ(LabelText(f, "LabelErrorDevice"), T(241));
    EXPECT_TRUE(Shown(f, "CalloutRemotePassword")) << "it stays behind the message";
    Click(f, "ImageCloseDevice");
    EXPECT_TRUE(Shown(f, "CalloutRemotePassword"));
    Find<QLineEdit>(f, "EditCalloutRetypePassword")->setText("secret");
    Click(f, "ImageCalloutRemotePassword");
    EXPECT_FALSE(Shown(f, "CalloutRemotePassword"));
    EXPECT_FALSE(Shown(f, "ImageBackgroundDisableDevice"));
    EXPECT_TRUE(On(f, "SwitchRemotePassword"));
    EXPECT_EQ(Get(f, "EditCalloutRemotePassword"), "") << "the typed password goes";
    EXPECT_EQ(Get(f, "EditCalloutRetypePassword"), "");
    // Abort keeps a password set before; Cancel removes it.
    Toggle(f, "SwitchRemotePassword");
    Toggle(f, "SwitchRemotePassword");
    Click(f, "ImageCalloutRemotePasswordAbort");
    EXPECT_FALSE(On(f, "SwitchRemotePassword")) << "turning the switch off dropped it";
    Toggle(f, "SwitchRemotePassword");
    Find<QLineEdit>(f, "EditCalloutRemotePassword")->setText("secret");
    Find<QLineEdit>(f, "EditCalloutRetypePassword")->setText("secret");
    Click(f, "ImageCalloutRemotePassword");
    Click(f, "ImageSaveDevice");
    EXPECT_EQ(INICopy.UPS[0].Password, PasswordChecksum("secret"));
}

TEST_F(DevicePageTest, APasswordWhoseChecksumIsZeroLeavesProtectionOff) {
    PrepareSite([] { PutDevice(0, "Far", "KAVOR11201XX", 3, "", "10.0.0.2"); });
    // "é" is two bytes that count as -61 and -87; two "J" make up the 148.
    const QString zero = QString::fromUtf8("\xc3\xa9JJ");
    // Guards the sample itself: -61 - 87 + 74 + 74 = 0. Were the checksum changed, the test would
    // stop here instead of failing for another reason.
    ASSERT_EQ(PasswordChecksum(zero.toUtf8().constData()), 0);
    TFormSetup* f = OpenRow(0);
    Toggle(f, "SwitchRemotePassword");
    Find<QLineEdit>(f, "EditCalloutRemotePassword")->setText(zero);
    Find<QLineEdit>(f, "EditCalloutRetypePassword")->setText(zero);
    Click(f, "ImageCalloutRemotePassword");
    // A checksum of 0 counts as no password, so the callout accepts the entry and closes, but the
    // switch goes back to off.
    EXPECT_FALSE(On(f, "SwitchRemotePassword"));
    EXPECT_FALSE(Shown(f, "CalloutRemotePassword"));
}

TEST_F(DevicePageTest, TheSensorSwitchTellsItsNoticeOnlyWhenTheUserTurnsItOn) {
    PrepareSite([] {
        PutDevice(0, "Far", "KAVOR11201XX", 3, "", "10.0.0.2");
        INI.UPS[0].HaveSensor = 1;
    });
    TFormSetup* f = OpenRow(0);
    EXPECT_TRUE(On(f, "SwitchRemoteSensor"));
    // Loading the stored switch state must not set off the notice; nor does turning it off. The
    // second click, which turns it on, does.
    EXPECT_FALSE(Shown(f, "LabelErrorDevice"));
    Toggle(f, "SwitchRemoteSensor");
    EXPECT_FALSE(Shown(f, "LabelErrorDevice"));
    Toggle(f, "SwitchRemoteSensor");
    EXPECT_EQ(LabelText(f, "LabelErrorDevice"), T(516));
    EXPECT_TRUE(On(f, "SwitchRemoteSensor"));
}

TEST_F(DevicePageTest, ReturnWithConfirmLeavesTheCopyAsThePageFoundIt) {
    TFormSetup* f = OpenNew();
    // Taken once the page is open and before anything is typed, so it holds what the confirmed
    // return must restore, byte for byte.
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    Find<QLineEdit>(f, "EditDeviceName")->setText("Changed");
    Toggle(f, "SwitchAutonomy");
    Click(f, "ImageReturnDevice");
    EXPECT_EQ(LabelText(f, "LabelErrorDevice"), T(517));
    Click(f, "ImageAbortDevice");
    EXPECT_EQ(f->FacingPage(), PAGE_DEVICE);
    INICopy.UPS[7].Device = 9; // a change the page did not make is undone all the same
    Click(f, "ImageReturnDevice");
    Click(f, "ImageConfirmDevice");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
}

TEST_F(DevicePageTest, AllDevicesUsedRefusesANewOne) {
    PrepareSite([] {
        for (int d = 1; d < MAX_UPS; ++d) PutDevice(d, "More", "KAVOR11201XX", 3, "", "10.0.0.9");
    });
    // OpenNew is not used because it expects to reach PAGE_DEVICE; here Add must stay on the list
    // with text 244.
    TFormSetup* f = Start();
    Click(f, "ImageConfig");
    Click(f, "ImageAddListItemConfig");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_EQ(LabelText(f, "LabelErrorConfig"), T(244));
}
