/*
 * Tests what the device and shutdown pages accept, refuse and store when the user leaves them.
 * Each test turns one wizard to its page and sends a table of cases through that same window,
 * comparing the message, the facing page and INICopy.UPS[0] after a click. Since the cases share
 * the window and INICopy, each has to end on the page where it began with the message panel
 * closed.
 */
#include "wizard_rig.h"

#include "common/connection_kinds.h"

#include <QRadioButton>
#include <cstring>

using namespace wizard_test;

namespace {

// Reads at most size bytes, so a field filled to its end without a terminating zero is still read
// within its bounds.
std::string Field(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

} // namespace

TEST_F(WizardTest, TheRemoteAgentsAddressIsChecked) {
    struct Case {
        const char* Address;
        bool Accepted;
    };
    const Case cases[] = {
        {"192.168.1.10", true},
        {"ups-2.example", true},
        {"host.local", true},
        {"1.2.3", false},
        {"300.1.1.1", false},
        {"a b", false},
        {"-host", false},
        {"", false},
        {"ups-with-a-name-of-forty-chars.example", false},
    };
    // This name uses only kinds of characters that pass in ups-2.example, so its refusal must come
    // from its length. The assertion keeps that length at 38 if the table is edited.
    ASSERT_EQ(std::strlen(cases[8].Address), 38u);
    TFormWizard* f = StartOnPage(2);
    Find<QRadioButton>(f, "RadioButtonRemote")->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        Type(f, "EditIPAddress", QString::fromLatin1(c.Address));
        Click(f, "ImageNextPage2");
        if (c.Accepted) {
            EXPECT_EQ(Message(f), QString());
            EXPECT_EQ(f->FacingPage(), 2);
            const INI_UPS& ups = INICopy.UPS[0];
            EXPECT_EQ(Field(ups.IPAddress, sizeof ups.IPAddress), c.Address);
            EXPECT_EQ(ups.Connection, CONN_TCPIP);
            EXPECT_EQ(ups.Device, 1);
            EXPECT_EQ(ups.Port[0], '\0');
            // Leaving page 3 backwards runs the shutdown check too; the untouched default of 5
            // minutes passes it, and the next address starts from the device page again.
            Click(f, "ImageBackPage3");
        } else {
            EXPECT_EQ(Message(f), Slot(39));
            EXPECT_EQ(f->FacingPage(), 1);
            Click(f, "ImageCloseMain");
        }
    }
}

TEST_F(WizardTest, TheDevicePageRefusesInOrderAndWritesNothingThen) {
    struct Case {
        const char* Name;
        std::function<void(QWidget*)> Edit;
        int Slot;
    };
    const Case cases[] = {
        {"empty name", [](QWidget* f) { Type(f, "EditUPSName", ""); }, 36},
        {"no model",
         [](QWidget* f) { Find<QComboBox>(f, "ComboBoxPRTKCode")->setCurrentIndex(-1); }, 37},
        {"OTHER... without a port",
         [](QWidget* f) { Choose(f, "ComboBoxSerialPort", QStringLiteral("OTHER...")); }, 38},
        {"USB for a MORVA",
         [](QWidget* f) { Choose(f, "ComboBoxPRTKCode", QStringLiteral("MORVA19601XX")); }, 43},
        {"a quote in the name",
         [](QWidget* f) { Type(f, "EditUPSName", QStringLiteral("UPS \"A\"")); }, 50},
        {"a quote in the port",
         [](QWidget* f) {
             Choose(f, "ComboBoxSerialPort", QStringLiteral("OTHER..."));
             Type(f, "EditSerialPort", QStringLiteral("/dev/tty\"S0"));
         },
         50},
    };
    TFormWizard* f = StartOnPage(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from the same acceptable name, model and port, then Edit spoils one of
        // them. Without this reset the missing model or the MORVA of an earlier case would decide
        // the message of a later one.
        Type(f, "EditUPSName", QStringLiteral("UPS 01"));
        Choose(f, "ComboBoxPRTKCode", QStringLiteral("KAVOR11201XX"));
        Choose(f, "ComboBoxSerialPort", QStringLiteral("USB"));
        c.Edit(f);
        // Back is checked like Next, so a refused page can't be left in either direction.
        for (const char* image : {"ImageNextPage2", "ImageBackPage2"}) {
            Click(f, image);
            EXPECT_EQ(Message(f), Slot(c.Slot));
            EXPECT_EQ(f->FacingPage(), 1);
            // The configuration starts without a device and no earlier case was accepted, so the
            // name is still empty unless a refused check wrote it.
            EXPECT_EQ(INICopy.UPS[0].Name[0], '\0') << "nothing written";
            Click(f, "ImageCloseMain");
        }
    }
}

TEST_F(WizardTest, TheShutdownChecksAndWhatTheyStore) {
    struct Case {
        const char* Name;
        bool AfterAcFail, Autonomy, UpsShutdown;
        const char *Delay, *Lead, *UpsDelay;
        int Slot; // 0 accepted
        WORD StoredDelay, StoredLead, StoredUpsDelay;
    };
    // The delays count minutes for the system and seconds for the UPS. With an autonomy of 2
    // minutes the UPS may wait 2 * 60 = 120 s: 120 is stored, 121 is refused with slot 44. A delay
    // after mains failure may be 0, an autonomy may not, and 65535 is the largest value a WORD
    // holds.
    const Case cases[] = {
        {"after mains failure, 0 minutes", true, false, false, "0", "", "", 0, 0, 0, 0},
        {"after mains failure, empty", true, false, false, "", "", "", 40, 0, 0, 0},
        {"after mains failure, negative", true, false, false, "-1", "", "", 40, 0, 0, 0},
        {"after mains failure, beyond 16 bits", true, false, false, "65536", "", "", 40, 0, 0, 0},
        {"after mains failure, a fraction", true, false, false, "2.5", "", "", 40, 0, 0, 0},
        {"autonomy 0", false, true, false, "", "0", "", 41, 0, 0, 0},
        {"autonomy 65535", false, true, false, "", "65535", "", 0, 0, 65535, 0},
        {"UPS delay empty", true, false, true, "5", "", "", 42, 0, 0, 0},
        {"UPS delay beyond 16 bits", true, false, true, "5", "", "70000", 42, 0, 0, 0},
        {"2 minutes with 121 s", false, true, true, "", "2", "121", 44, 0, 0, 0},
        {"2 minutes with 120 s", false, true, true, "", "2", "120", 0, 0, 2, 120},
        {"switched-off delays store 0", true, false, false, "9", "", "", 0, 9, 0, 0},
    };
    TFormWizard* f = StartOnPage(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Switch(f, "SwitchShutdownAfterAcFail", c.AfterAcFail);
        Switch(f, "SwitchShutdownAutonomy", c.Autonomy);
        Switch(f, "SwitchUPSShutdown", c.UpsShutdown);
        // Typed after the switches are set, because switching off the system shutdown empties the
        // UPS delay edit.
        if (c.AfterAcFail) Type(f, "EditShutdownAfterAcFail", QString::fromLatin1(c.Delay));
        if (c.Autonomy) Type(f, "EditShutdownAutonomy", QString::fromLatin1(c.Lead));
        if (c.UpsShutdown) Type(f, "EditUPSShutdownDelay", QString::fromLatin1(c.UpsDelay));
        // Serves as a marker: an accepted page sets UPSReboot to 1, so a 0 after a refusal shows
        // that the check stored nothing.
        INICopy.UPS[0].UPSReboot = 0;
        Click(f, "ImageNextPage3");
        if (c.Slot) {
            EXPECT_EQ(Message(f), Slot(c.Slot));
            EXPECT_EQ(f->FacingPage(), 2);
            EXPECT_EQ(INICopy.UPS[0].UPSReboot, 0) << "nothing written";
            Click(f, "ImageCloseMain");
            continue;
        }
        ASSERT_EQ(f->FacingPage(), 3) << Message(f).toStdString();
        const INI_UPS& ups = INICopy.UPS[0];
        EXPECT_EQ(ups.SystemShutdown, c.AfterAcFail || c.Autonomy ? 1 : 0);
        EXPECT_EQ(ups.SystemShutDelayAllow, c.AfterAcFail ? 1 : 0);
        EXPECT_EQ(ups.SystemShutLeadAllow, c.Autonomy ? 1 : 0);
        // The last case follows one that stored a lead of 2 and a UPS delay of 120, so its zeros
        // prove that old values are overwritten.
        EXPECT_EQ(ups.SystemShutdownDelay, c.StoredDelay);
        EXPECT_EQ(ups.SystemShutdownLead, c.StoredLead);
        EXPECT_EQ(ups.UPSShutdown, c.UpsShutdown ? 1 : 0);
        EXPECT_EQ(ups.UPSShutdownDelay, c.StoredUpsDelay);
        EXPECT_EQ(ups.UPSReboot, 1);
        Click(f, "ImageBackPage4");
    }
}
