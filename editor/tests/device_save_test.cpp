/*
 * Drives the device page through its named controls and checks what its save puts into INICopy or,
 * after the main page's save, into kestrel.ini. The two table tests rebuild the data folder and
 * the form for each row, so a row never sees the edits of the one before. A refused save must show
 * its message, stay on the page and leave INICopy byte for byte as it was. An accepted one returns
 * to the configuration page. The remaining tests cover single rules such as cutting long texts and
 * keeping a stored password.
 */
#include "editor_rig.h"

#include "common/config/device_type.h"
#include "common/protocol/password_checksum.h"
#include "gui/number_reader.h"
#include "gui/text_rule.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

using namespace editor_test;

namespace {

// A control that is not found is skipped here without a failure of its own, and the same holds for
// Choose and SetOn.
void Set(TFormSetup* f, const char* edit, const QString& text) {
    if (auto* e = Find<QLineEdit>(f, edit)) e->setText(text);
}
void Choose(TFormSetup* f, const char* combo, int item) {
    if (auto* c = Find<QComboBox>(f, combo)) c->setCurrentIndex(item);
}
// A switch or radio button brought to a state as the user clicks it.
void SetOn(TFormSetup* f, const char* box, bool on) {
    // A click toggles, so it is sent just when the state differs. Clicking instead of setting the
    // state also runs the handlers tied to a click.
    auto* b = Find<QAbstractButton>(f, box);
    if (b && b->isChecked() != on) b->click();
}

// Device 0 local on COM1, device 1 remote, device 2 an STS on the network; then edit.
void WriteDevices(const std::function<void()>& edit = [] {}) {
    PrepareSite([&] {
        // PutDevice copies entry 0 before it sets its own fields, so the later devices inherit
        // whatever device 0 holds at that moment. That is why edit runs last: a change it makes to
        // device 0 does not spread to devices 1 and 2.
        PutDevice(0, "Local", "KAVOR11201XX", 0, "COM1");
        PutDevice(1, "Far", "KELTA12401XX", 3, "", "10.0.0.2");
        INI.UPS[1].Password = 777;
        INI.UPS[1].HaveSensor = 1;
        PutDevice(2, "Switch", "KAVOR31201XX", 3, "", "10.0.0.3");
        edit();
    });
}

} // namespace

// Adds the way to the device page. Start, the form and the cleanup come from FormTest.
class DeviceSaveTest : public FormTest {
  protected:
    // Opens the page from the configuration page: row counts the entries listed on the given tab,
    // and a negative row adds a new device instead.
    TFormSetup* Open(const char* tab, int row) {
        TFormSetup* f = Start();
        Click(f, "ImageConfig");
        Click(f, tab);
        if (row < 0)
            Click(f, "ImageAddListItemConfig");
        else
            ClickRowImage(f, row, "image_modify");
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in
        // a function that returns the form.
        EXPECT_EQ(f->FacingPage(), PAGE_DEVICE);
        return f;
    }
};

// Each row makes one change to an otherwise acceptable device and names the text expected on the
// page. Values on both sides of a limit are included where a check has one.
TEST_F(DeviceSaveTest, EachCheckRefusesInItsTurnAndStoresNothing) {
    using Setup = std::function<void(TFormSetup*)>;
    struct Row {
        const char* What;
        int Device; // UPS tab row to open
        Setup Change;
        int Text; // 0: the save is taken
    };
    // The helpers return a closure that runs later, so it must capture the arguments by value;
    // references to the parameters would dangle by then. The pointers stay valid because the rows
    // pass string literals.
    const auto remote = [](const char* ip, const char* device) {
        return [=](TFormSetup* f) {
            SetOn(f, "RadioButtonRemote", true);
            Set(f, "EditIPAddress", ip);
            Set(f, "EditRemoteDevice", device);
        };
    };
    const auto snmp = [](const char* ip, const char* device) {
        return [=](TFormSetup* f) {
            SetOn(f, "RadioButtonSNMP", true);
            Set(f, "EditSNMPIPAddress", ip);
            Set(f, "EditSNMPDevice", device);
        };
    };
    // A null argument turns the switch off and leaves its edit alone, while an empty string turns
    // it on with nothing typed. So rules("0", nullptr, "") reaches the check of the UPS delay with
    // a mains delay that passes.
    const auto rules = [](const char* acFail, const char* autonomy, const char* delay) {
        return [=](TFormSetup* f) {
            SetOn(f, "SwitchAcFail", acFail != nullptr);
            SetOn(f, "SwitchAutonomy", autonomy != nullptr);
            if (acFail) Set(f, "EditAcFail", acFail);
            if (autonomy) Set(f, "EditAutonomy", autonomy);
            SetOn(f, "SwitchEnableDeviceShutdown", delay != nullptr);
            if (delay) Set(f, "EditDelayDeviceShutdown", delay);
        };
    };
    // The limits to keep in mind: 65536 is the first value that does not fit in 16 bits, and a
    // mains delay of 0 is taken while a runtime of 0 is not. A runtime of 2 minutes is 120
    // seconds, so a UPS delay of 120 passes and 121 is refused.
    const Row rows[] = {
        {"no name", 0, [](TFormSetup* f) { Set(f, "EditDeviceName", ""); }, 248},
        {"no model", 0, [](TFormSetup* f) { Choose(f, "ComboBoxPRTKCode", -1); }, 249},
        {"a second local device", 1, [](TFormSetup* f) { SetOn(f, "RadioButtonLocal", true); },
         250},
        {"no port", 0, [](TFormSetup* f) { Choose(f, "ComboBoxSerialPort", -1); }, 267},
        {"OTHER without a name", 0, [](TFormSetup* f) { Choose(f, "ComboBoxSerialPort", 9); }, 267},
        {"no address", 0, remote("", "1"), 251},
        {"a part past 255", 0, remote("300.1.1.1", "1"), 251},
        {"a space in the name", 0, remote("ups host", "1"), 251},
        {"a name of 40 characters", 0, remote("host-name-of-forty-characters.example.o", "1"), 251},
        {"no remote device", 0, remote("10.0.0.9", ""), 252},
        {"remote device 0", 0, remote("10.0.0.9", "0"), 252},
        {"remote device past 16 bits", 0, remote("10.0.0.9", "65536"), 252},
        {"no SNMP address", 0, snmp("", "1"), 251},
        {"SNMP device 0", 0, snmp("192.168.1.50", "0"), 252},
        {"no mains delay", 0, rules("", nullptr, nullptr), 253},
        {"a negative mains delay", 0, rules("-1", nullptr, nullptr), 253},
        {"a mains delay past 16 bits", 0, rules("70000", nullptr, nullptr), 253},
        {"runtime 0", 0, rules(nullptr, "0", nullptr), 254},
        {"no UPS delay", 0, rules("0", nullptr, ""), 255},
        {"MORVA on USB", 0,
         [](TFormSetup* f) {
             // The same model on COM1 is accepted further down, so it is the combination with this
             // port that is refused, not the model.
             Choose(f, "ComboBoxPRTKCode", 2);
             Choose(f, "ComboBoxSerialPort", 8);
         },
         257},
        {"runtime 2 min, UPS delay 121 s", 0, rules(nullptr, "2", "121"), 258},
        {"a quote in the name", 0,
         [](TFormSetup* f) { Set(f, "EditDeviceName", "The \"big\" one"); }, TEXT_RULE_MESSAGE},
        {"a line break in the serial", 0,
         [](TFormSetup* f) { Set(f, "EditDeviceSerialNumber", "A\nB"); }, TEXT_RULE_MESSAGE},
        {"a quote in a community", 0,
         [](TFormSetup* f) {
             // The address and device have to be valid here, or their own checks would answer
             // first and the community would not be reached.
             SetOn(f, "RadioButtonSNMP", true);
             Set(f, "EditSNMPIPAddress", "192.168.1.50");
             Set(f, "EditSNMPDevice", "1");
             Set(f, "EditGetCommunity", "pub\"lic");
         },
         TEXT_RULE_MESSAGE},
        {"runtime 2 min, UPS delay 120 s", 0, rules(nullptr, "2", "120"), 0},
        {"a mains delay of 0", 0, rules("0", nullptr, nullptr), 0},
        {"MORVA on COM1", 0, [](TFormSetup* f) { Choose(f, "ComboBoxPRTKCode", 2); }, 0},
        {"a host name as the address", 0, remote("ups-2.example", "2"), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        ResetDataFolder();
        WriteDevices();
        TFormSetup* f = Open("ImageTabUps", row.Device);
        // Taken after the page has opened and before the change, so the comparison covers the
        // edits and the save alone.
        const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
        row.Change(f);
        Click(f, "ImageSaveDevice");
        if (row.Text == 0) {
            EXPECT_EQ(f->FacingPage(), PAGE_CONFIG)
                << LabelText(f, "LabelErrorDevice").toStdString();
        } else {
            EXPECT_EQ(LabelText(f, "LabelErrorDevice"), T(row.Text));
            EXPECT_EQ(f->FacingPage(), PAGE_DEVICE);
            EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
        }
        // The form goes before ConfexEnd, in the same order as TearDown, and both must be done
        // before the next row starts the editor again. The pointer f is dead from here on.
        form.reset();
        ConfexEnd();
    }
}

// Text that is no number gets a message quoting it, unlike a number out of range such as -1 or
// 70000, which gets the text of its field.
TEST_F(DeviceSaveTest, AnEditThatHoldsNoNumberShowsTheConversionMessage) {
    WriteDevices();
    TFormSetup* f = Open("ImageTabUps", 0);
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    Set(f, "EditAcFail", "five");
    Click(f, "ImageSaveDevice");
    EXPECT_EQ(LabelText(f, "LabelErrorDevice"), ConversionErrorMessage("five"));
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
}

// Compares the whole written file, so a value left over from the device's former connection shows
// up as a difference as well.
TEST_F(DeviceSaveTest, EachKindOfDeviceIsWrittenAsGolden) {
    using Setup = std::function<void(TFormSetup*)>;
    struct Row {
        const char* Golden;
        const char* Tab;
        int Device; // the row opened, -1 a new device
        Setup Change;
        std::function<void()> Site = [] {};
    };
    const Row rows[] = {
        {"device_local_serial.ini", "ImageTabUps", 0,
         [](TFormSetup* f) {
             Set(f, "EditDeviceName", "Server room UPS");
             Set(f, "EditDeviceSerialNumber", "SN-1234");
             Choose(f, "ComboBoxSerialPort", 2);
             SetOn(f, "SwitchAutonomy", true);
             Set(f, "EditAutonomy", "10");
             SetOn(f, "SwitchEnableDeviceShutdown", true);
             Set(f, "EditDelayDeviceShutdown", "180");
         }},
        {"device_local_usb.ini", "ImageTabUps", 0,
         [](TFormSetup* f) {
             Choose(f, "ComboBoxPRTKCode", 4);
             Choose(f, "ComboBoxSerialPort", 8);
         }},
        {"device_local_other.ini", "ImageTabUps", 0,
         [](TFormSetup* f) {
             // Item 9 takes the port name from the edit beside it; without a name the save is
             // refused, as the table above checks.
             Choose(f, "ComboBoxSerialPort", 9);
             Set(f, "EditSerialPort", "COM12");
         }},
        {"device_remote.ini", "ImageTabUps", 0,
         [](TFormSetup* f) {
             SetOn(f, "RadioButtonRemote", true);
             Set(f, "EditIPAddress", "192.168.1.10");
             Set(f, "EditRemoteDevice", "2");
             SetOn(f, "SwitchRemotePassword", true);
             // Both edits get the same password, which is then confirmed with its own button
             // before the device is saved.
             Set(f, "EditCalloutRemotePassword", "secret");
             Set(f, "EditCalloutRetypePassword", "secret");
             Click(f, "ImageCalloutRemotePassword");
             SetOn(f, "SwitchRemoteSensor", true);
             Click(f, "ImageCloseDevice");
         }},
        {"device_snmp.ini", "ImageTabUps", 0,
         [](TFormSetup* f) {
             SetOn(f, "RadioButtonSNMP", true);
             Set(f, "EditSNMPIPAddress", "192.168.1.50");
             Set(f, "EditSNMPDevice", "1");
             Set(f, "EditGetCommunity", "public");
             Set(f, "EditSetCommunity", "private");
         }},
        // Remote to local: the address, device, sensor and communities go, the password stays.
        {"device_remote_to_local.ini", "ImageTabUps", 0,
         [](TFormSetup* f) {
             SetOn(f, "RadioButtonLocal", true);
             Choose(f, "ComboBoxSerialPort", 0);
         },
         [] {
             // Changes the device before the site is saved, so the editor loads it as remote and
             // the switch to local has real values to clear. Port is zeroed over its full length
             // to leave nothing of COM1 behind.
             INI_UPS& u = INI.UPS[0];
             u.Connection = 3;
             std::memset(u.Port, 0, sizeof u.Port);
             std::strcpy(u.IPAddress, "10.0.0.5");
             u.Device = 3;
             u.Password = 555;
             u.HaveSensor = 1;
         }},
        {"device_sts_dbx.ini", "ImageTabSts", -1,
         [](TFormSetup* f) {
             // Starts from a new entry, so what the row does not set comes from the page's
             // defaults.
             Choose(f, "ComboBoxTypeSTS", 1);
             Set(f, "EditRemoteDevice", "4");
         }},
        {"device_mb_model.ini", "ImageTabUps", 0,
         [](TFormSetup* f) { Choose(f, "ComboBoxPRTKCode", 3); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Golden);
        ResetDataFolder();
        WriteDevices(row.Site);
        TFormSetup* f = Open(row.Tab, row.Device);
        row.Change(f);
        Click(f, "ImageSaveDevice");
        EXPECT_EQ(f->FacingPage(), PAGE_CONFIG) << LabelText(f, "LabelErrorDevice").toStdString();
        // The page's save reaches INICopy only. This step copies it to INI and writes the files,
        // without which the golden comparison would read the old configuration.
        SaveAsTheMainPageDoes();
        ExpectGolden("kestrel.ini", row.Golden);
        form.reset();
        ConfexEnd();
    }
}

// The autonomy edit is left empty on a UPS page that is then abandoned. That leftover must neither
// block the save of an STS nor end up in its entry.
TEST_F(DeviceSaveTest, AnStsSavesAfterAUpsPageLeftWithAnEmptyRule) {
    WriteDevices();
    TFormSetup* f = Open("ImageTabUps", 0);
    SetOn(f, "SwitchAutonomy", true);
    Set(f, "EditAutonomy", "");
    // Leaving with edits asks first, and the confirm click drops them.
    Click(f, "ImageReturnDevice");
    Click(f, "ImageConfirmDevice");
    Click(f, "ImageTabSts");
    Click(f, "ImageAddListItemConfig");
    ASSERT_EQ(f->FacingPage(), PAGE_DEVICE);
    Click(f, "ImageSaveDevice");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG) << LabelText(f, "LabelErrorDevice").toStdString();
    // Devices 0 to 2 exist, so the new one takes entry 3, and its default name counts from one.
    const INI_UPS& sts = INICopy.UPS[3];
    EXPECT_STREQ(sts.Name, "STS 04");
    EXPECT_EQ(GetDeviceType(sts.Type), DEVTYPE_STS);
    EXPECT_EQ(sts.SystemShutdown, 0);
    EXPECT_EQ(sts.SystemShutdownLead, 5);
    EXPECT_EQ(sts.UPSShutdown, 0);
}

TEST_F(DeviceSaveTest, ALongNameIsCutToItsField) {
    WriteDevices();
    TFormSetup* f = Open("ImageTabUps", 0);
    Set(f, "EditDeviceName", QString(40, u'N'));
    // Twenty characters make 40 bytes in UTF-8. The 30 bytes kept are 15 whole characters; a 31st
    // byte would be the first half of the sixteenth.
    Set(f, "EditDeviceSerialNumber", QString(20, QChar(0x00e9))); // two bytes each
    Click(f, "ImageSaveDevice");
    EXPECT_EQ(std::string(INICopy.UPS[0].Name), std::string(31, 'N'));
    EXPECT_EQ(std::strlen(INICopy.UPS[0].Serial), 30u) << "no character is cut in half";
}

// Nothing is edited between opening and saving, so the password 777 and the sensor flag set in
// WriteDevices must come back unchanged.
TEST_F(DeviceSaveTest, TheRemoteDeviceKeepsItsPasswordWhenOpenedAndSaved) {
    WriteDevices();
    TFormSetup* f = Open("ImageTabUps", 1);
    Click(f, "ImageSaveDevice");
    EXPECT_EQ(INICopy.UPS[1].Password, 777);
    EXPECT_EQ(INICopy.UPS[1].HaveSensor, 1);
    EXPECT_EQ(INICopy.UPS[1].UPSReboot, 1);
}
