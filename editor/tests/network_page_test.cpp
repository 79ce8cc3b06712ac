/*
 * Drives the setup form's network page through its named controls and checks what reaches INICopy,
 * the record the pages edit, against INI, the record as loaded. A test writes a configuration,
 * starts the form and opens the page. Ordinary edits are stored when the return picture is
 * clicked, while the password callout stores its checksum at once. A refusal keeps the page open
 * and shows a message in its panel. Table tests restart the form for each row, so no row sees what
 * an earlier one stored. The last test saves from the main page and compares the file with a
 * golden one.
 */
#include "notification_rig.h"

#include "common/config/connection_kinds.h"
#include "common/protocol/password_checksum.h"

#include <QFileDialog>
#include <cstring>

using namespace notification_test;

namespace {

// An empty result means the panel is hidden, which is how the tests assert that nothing was
// refused.
QString NetworkMessage(QWidget* f) {
    return PanelText(f, "LabelErrorNetwork");
}

} // namespace

class NetworkPageTest : public FormTest {
  protected:
    // The configuration has to be on disk before Start, because the form shows what it loads from
    // there. The page check is an EXPECT, since a googletest ASSERT returns without a value and
    // does not compile in a function that returns a pointer.
    TFormSetup* Open(const std::function<void(INI_STRUCTURE&)>& edit = [](INI_STRUCTURE&) {}) {
        WriteConfiguration(edit);
        TFormSetup* f = Start();
        Click(f, "ImageNetwork");
        EXPECT_EQ(f->FacingPage(), PAGE_NETWORK);
        return f;
    }
    void Return(TFormSetup* f) { Click(f, "ImageReturnNetwork"); }
    // Closes the page between the rows of a table.
    TFormSetup* Reopen(const std::function<void(INI_STRUCTURE&)>& edit = [](INI_STRUCTURE&) {}) {
        // The old form goes first, then the program state, then the files, so that Open starts
        // again from the fixture's own configuration.
        form.reset();
        ConfexEnd();
        ResetDataFolder();
        return Open(edit);
    }
};

TEST_F(NetworkPageTest, PortsAreCheckedBeforeAnythingIsStored) {
    // The accepted ports run from 1000 to 65533, tested at both ends with the neighbours 999 and
    // 65534. An empty port is refused while the server is on and becomes 33000 while it is off. A
    // typed port is checked even with the server off, so 999 and 0 are refused there too.
    const struct {
        const char* Port;
        bool Server;
        int Refusal; // 0: stored; -1: the conversion message
        WORD Stored;
    } cases[] = {
        {"999", true, 290, 0},   {"1000", true, 0, 1000}, {"65533", true, 0, 65533},
        {"65534", true, 290, 0}, {"", true, 290, 0},      {"999", false, 290, 0},
        {"", false, 0, 33000},   {"4x", true, -1, 0},     {"0", false, 290, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Port) + (c.Server ? " on" : " off"));
        // 34000 is none of the expected results, so a port left over from loading cannot pass for
        // a stored one.
        TFormSetup* f = Reopen([](INI_STRUCTURE& ini) { ini.Network.Port = 34000; });
        SetSwitch(f, "SwitchTCPEnabled", c.Server);
        SetText(f, "EditUdpPort", c.Port);
        // A second, valid change: if the page stored field by field, a refused port would still
        // leave this name in INICopy.
        SetText(f, "EditSystemName", "Changed");
        Return(f);
        if (c.Refusal != 0) {
            EXPECT_EQ(f->FacingPage(), PAGE_NETWORK);
            EXPECT_EQ(NetworkMessage(f),
                      c.Refusal > 0 ? T(c.Refusal) : ConversionErrorMessage(c.Port));
            EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0) << "nothing stored";
            continue;
        }
        EXPECT_EQ(f->FacingPage(), PAGE_MAIN);
        EXPECT_EQ(INICopy.Network.Port, c.Stored);
        EXPECT_EQ(INICopy.Network.Server, c.Server ? 1 : 0);
        EXPECT_STREQ(INICopy.System.Name, "Changed");
    }
}

TEST_F(NetworkPageTest, ALoadedPortAndFolderSurviveTheirSwitchesOff) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) {
        ini.Network.Server = 0;
        ini.Network.Port = 34000;
        ini.Network.HTTP = 0;
        Set(ini.Network.HTTPPath, "/srv/ups-pages");
    });
    EXPECT_FALSE(Shown(f, "CalloutUdpPort"));
    EXPECT_FALSE(Shown(f, "CalloutHTTPPath"));
    // The edit still holds the loaded port although its callout is hidden, so 34000 is stored and
    // not the 33000 that an empty edit would give.
    Return(f);
    EXPECT_EQ(INICopy.Network.Port, 34000);
    EXPECT_STREQ(INICopy.Network.HTTPPath, "/srv/ups-pages");

    Click(f, "ImageNetwork");
    SetSwitch(f, "SwitchHTTPEnabled", true);
    EXPECT_TRUE(Shown(f, "CalloutHTTPPath"));
    EXPECT_EQ(EditText(f, "EditHTTPPath"), "/srv/ups-pages");
    SetText(f, "EditHTTPPath", QString(256, u'p'));
    Return(f);
    EXPECT_EQ(NetworkMessage(f), T(559)) << "a folder too long is refused, not cut";
}

TEST_F(NetworkPageTest, SnmpStaysOnWhileANamedDeviceUsesIt) {
    const struct {
        const char* Name;
        WORD Connection;
        bool Refused;
    } cases[] = {
        {"SNMP device", CONN_TCPIP4, true}, // the device page's SNMP choice
        {"SNMP device", CONN_SNMP, true},
        {"", CONN_TCPIP4, false},
        {"Agent", CONN_TCPIP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Connection) + " " + c.Name);
        TFormSetup* f = Reopen([](INI_STRUCTURE& ini) { ini.Network.SNMP = 1; });
        // The device goes straight into INICopy after the start, because the page looks for SNMP
        // devices there when it returns. A slot counts only if it has a name, so the third row
        // lets SNMP go off despite its connection kind.
        Set(INICopy.UPS[1].Name, c.Name);
        INICopy.UPS[1].Connection = c.Connection;
        SetSwitch(f, "SwitchSNMPEnabled", false);
        Return(f);
        EXPECT_EQ(NetworkMessage(f), c.Refused ? T(291) : QString());
        EXPECT_EQ(INICopy.Network.SNMP, c.Refused ? 1 : 0);
    }
}

TEST_F(NetworkPageTest, ThePasswordCalloutStoresOnlyTheChecksum) {
    // Signed byte values: "~" counts 126 and the UTF-8 bytes of "\u00FF" (C3 BF) -126.
    const struct {
        const char* Name;
        QString New;
        QString Retype;
        const char* Image;
        int Message;
        WORD Stored;
        bool SwitchOn;
    } cases[] = {
        {"equal", "secret", "secret", "ImagePasswordProtection", 0, PasswordChecksum("secret"),
         true},
        {"different", "secret", "secreT", "ImagePasswordProtection", 241, 0, true},
        {"both empty", "", "", "ImagePasswordProtection", 0, 0, false},
        {"checksum 0", QStringLiteral("~\u00FF"), QStringLiteral("~\u00FF"),
         "ImagePasswordProtection", 0, 0, false},
        {"abort", "secret", "", "ImagePasswordProtectionAbort", 0, 0, false},
        {"remove", "secret", "secret", "ImagePasswordProtectionCancel", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormSetup* f = Reopen();
        SetSwitch(f, "SwitchPasswordProtection", true);
        EXPECT_TRUE(Shown(f, "CalloutPasswordProtection"));
        EXPECT_TRUE(Shown(f, "ImageBackgroundDisableNetwork"));
        EXPECT_EQ(Find<QLineEdit>(f, "EditNewPasswordProtection")->echoMode(), QLineEdit::Password);
        SetText(f, "EditNewPasswordProtection", c.New);
        SetText(f, "EditRetypePasswordProtection", c.Retype);
        Click(f, c.Image);
        EXPECT_EQ(NetworkMessage(f), c.Message ? T(c.Message) : QString());
        // Checked without leaving the page, since the callout's own pictures write the checksum.
        EXPECT_EQ(INICopy.System.PasswordProtection, c.Stored);
        EXPECT_EQ(SwitchOn(f, "SwitchPasswordProtection"), c.SwitchOn);
        if (c.Message) {
            Click(f, "ImageCloseNetwork");
            EXPECT_TRUE(Shown(f, "CalloutPasswordProtection")) << "the callout stays open";
            // Qt keeps a parent's children in stacking order and raise() moves a widget to the
            // end, so the last child is the one on top. The callout has to come back above its
            // siblings once the message is closed.
            const QObjectList& siblings = f->Page(PAGE_NETWORK).Layer->children();
            EXPECT_EQ(siblings.last(), f->findChild<QWidget*>("CalloutPasswordProtection"));
        } else {
            EXPECT_FALSE(Shown(f, "CalloutPasswordProtection"));
        }
    }
}

TEST_F(NetworkPageTest, ALoadedPasswordShowsTheSwitchWithoutTheCallout) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) { ini.System.PasswordProtection = 1234; });
    EXPECT_TRUE(SwitchOn(f, "SwitchPasswordProtection"));
    EXPECT_FALSE(Shown(f, "CalloutPasswordProtection"));
    // Switching off clears the checksum at once, with neither the callout nor the return picture
    // involved.
    SetSwitch(f, "SwitchPasswordProtection", false);
    EXPECT_EQ(INICopy.System.PasswordProtection, 0);
}

TEST_F(NetworkPageTest, TheFolderDialogPutsTheChosenFolderIntoTheEdit) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) { ini.Network.HTTP = 1; });
    const fs::path folder = DataDir() / "pages";
    // Created beforehand so that the dialog has an existing folder to select.
    fs::create_directories(folder);
    Click(f, "ImageHTTPFolder");
    auto* dialog = f->findChild<QFileDialog*>("FileDialogHTTPPath");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), T(42));
    dialog->selectFile(QString::fromStdString(folder.string()));
    // QFileDialog declares accept() protected while QDialog has it public. The call through the
    // base is virtual and still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept(); // as its Choose button
    EXPECT_EQ(EditText(f, "EditHTTPPath"), QString::fromStdString(folder.string()));
}

TEST_F(NetworkPageTest, SavedNetworkSettingsAreWhatTheAgentReads) {
    TFormSetup* f = Open();
    SetSwitch(f, "SwitchTCPEnabled", true);
    SetText(f, "EditUdpPort", "34010");
    SetSwitch(f, "SwitchHTTPEnabled", true);
    SetText(f, "EditHTTPPath", "/srv/ups-pages");
    SetSwitch(f, "SwitchIgnoreCommands", true);
    // The two escapes are the UTF-8 bytes of one accented letter. A hex escape takes in every hex
    // digit that follows it, so the next character must not be one; "t" ends it here.
    SetText(f, "EditSystemLocation", "Server room \xC3\xA9tage 2");
    SetText(f, "EditContactName", "Operations");
    SetSwitch(f, "SwitchPasswordProtection", true);
    SetText(f, "EditNewPasswordProtection", "secret");
    SetText(f, "EditRetypePasswordProtection", "secret");
    // The checksum is stored by this click; the return picture below stores the other fields, and
    // its change to the main page is what Save needs.
    Click(f, "ImagePasswordProtection");
    Return(f);
    Save(f);
    const fs::path golden = GoldenFolder() / "network_kestrel.ini";
    // With the variable set, the saved file replaces the golden one before the comparison, so such
    // a run renews the expectation instead of testing it.
    if (std::getenv("EDITOR_WRITE_GOLDEN"))
        fs::copy_file(DataDir() / "kestrel.ini", golden, fs::copy_options::overwrite_existing);
    EXPECT_EQ(ReadFile(DataDir() / "kestrel.ini"), ReadFile(golden));
}
