/*
 * Drives the recipient lists for mail, SMS and network messages through the setup form, by
 * clicking its controls and typing into its fields. Each test writes a configuration, starts the
 * form and lands on the mail list; the tabs lead on to the other two. An entry is typed into a
 * callout and reaches INICopy when its OK button accepts it, so most checks compare the visible
 * rows with the slots of INICopy. The last test alone saves and compares the file written.
 */
#include "notification_rig.h"

#include <cstring>

using namespace notification_test;

namespace {

// Mail and SMS on; e-mail recipients in slots 0-2 and one without a name in slot 3; network
// messages to the listed computers.
void ThreeRecipients(INI_STRUCTURE& ini) {
    ini.EmailConfig.Allowed = 1;
    Set(ini.EmailConfig.Server, "smtp.example.com");
    ini.SMSConfig.Allowed = 1;
    Set(ini.SMSConfig.Port, "COM1");
    Set(ini.SMSConfig.SMSCentre, "+391234");
    const char* names[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) {
        Set(ini.Email[i].Name, names[i]);
        Set(ini.Email[i].EmailAddress, std::string(names[i]) + "@example.com");
    }
    ini.MessConfigType = 1;
}

} // namespace

class RecipientListsTest : public FormTest {
  protected:
    // edit goes into the files; copyEdit into INICopy once the editor has started.
    TFormSetup* Open(const std::function<void(INI_STRUCTURE&)>& edit = ThreeRecipients,
                     const std::function<void(INI_STRUCTURE&)>& copyEdit = {}) {
        WriteConfiguration(edit);
        TFormSetup* f = Start();
        // An empty function tests false, so the default does nothing. The edit has to come before
        // the click on ImageMail, because the list opened by that click is expected to show it.
        if (copyEdit) copyEdit(INICopy);
        Click(f, "ImageMail");
        return f;
    }
};

TEST_F(RecipientListsTest, RowsShowTheSlotsInUse) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) {
        ThreeRecipients(ini);
        Set(ini.Email[5].EmailAddress, "nameless@example.com"); // free: it has no name
    });
    EXPECT_EQ(RowNames(f), (QStringList{"First", "Second", "Third"}));
    QWidget* row = Recipients(f)->itemWidget(Recipients(f)->item(1));
    // The row widget carries its slot in the UPSIndex property; with slots 0 to 2 filled without a
    // gap, item 1 is slot 1.
    EXPECT_EQ(row->property("UPSIndex").toInt(), 1);
    EXPECT_EQ(row->findChild<QLabel*>("info_device")->text(), "-");
    EXPECT_EQ(row->findChild<QLabel*>("connect_device")->text(), "Second@example.com");
    EXPECT_TRUE(Find<QWidget>(f, "ImageTestEmail")->isEnabled());
    // The test button follows the list on show: enabled with three mail recipients, disabled on
    // the SMS tab, where ThreeRecipients fills no slot.
    Click(f, "ImageTabSMS");
    EXPECT_TRUE(RowNames(f).isEmpty());
    EXPECT_FALSE(Find<QWidget>(f, "ImageTestEmail")->isEnabled()) << "no SMS recipient";
}

TEST_F(RecipientListsTest, AddTakesTheLowestFreeSlotAndANamelessOneGoesByItsAddress) {
    // The writer closes such a gap, so only the copy can hold it.
    TFormSetup* f = Open(ThreeRecipients, [](INI_STRUCTURE& copy) { Set(copy.Email[1].Name, ""); });
    // With slot 1 nameless, the two rows stand for slots 0 and 2, so the next add has a gap to
    // fill before slot 3.
    EXPECT_EQ(RowNames(f), (QStringList{"First", "Third"}));
    Click(f, "ImageAddRecipients");
    EXPECT_TRUE(Shown(f, "CalloutPanelEmail"));
    EXPECT_TRUE(Shown(f, "ImageBackgroundDisableEmail"));
    EXPECT_EQ(EditText(f, "EditEmailName"), "");
    // The name stays empty on purpose: OK then stores the address in both Name and EmailAddress of
    // slot 1.
    SetText(f, "EditRecipientAddress", "new@example.com");
    Click(f, "ImageAddEmail");
    EXPECT_FALSE(Shown(f, "CalloutPanelEmail"));
    EXPECT_STREQ(INICopy.Email[1].Name, "new@example.com");
    EXPECT_STREQ(INICopy.Email[1].EmailAddress, "new@example.com");
    // Rows follow slot order, not the order of adding, so the new recipient appears between the
    // two old ones.
    EXPECT_EQ(RowNames(f), (QStringList{"First", "new@example.com", "Third"}));

    // The same rule for SMS: the list is empty, so slot 0 is taken and the number serves as the
    // name.
    Click(f, "ImageTabSMS");
    Click(f, "ImageAddRecipients");
    SetText(f, "EditSMSNumber", "+391111");
    Click(f, "ImageAddSMS");
    EXPECT_STREQ(INICopy.SMS[0].Name, "+391111");
}

TEST_F(RecipientListsTest, EditingARowChangesItsSlot) {
    TFormSetup* f = Open();
    ClickRow(f, 2, "image_modify");
    // The form remembers the slot being edited, which is how OK overwrites slot 2 instead of
    // taking a free one.
    EXPECT_EQ(f->EditSlot, 2);
    EXPECT_EQ(EditText(f, "EditEmailName"), "Third");
    EXPECT_EQ(EditText(f, "EditRecipientAddress"), "Third@example.com");
    SetText(f, "EditEmailName", "Third shift");
    Click(f, "ImageAddEmail");
    EXPECT_STREQ(INICopy.Email[2].Name, "Third shift");
    ClickRow(f, 0, "image_modify");
    SetText(f, "EditEmailName", "changed");
    Click(f, "ImageCancelEmail");
    EXPECT_STREQ(INICopy.Email[0].Name, "First") << "Cancel stores nothing";
}

TEST_F(RecipientListsTest, AFailedOkKeepsWhatWasTypedAndCloseBringsTheCalloutBack) {
    TFormSetup* f = Open();
    // Each case names the tab, the fields to fill, the OK button and the number of the text
    // expected on refusal. An empty computer name and a malformed one give different texts, 263
    // and 556, while a mail address or phone number gets the same text for both.
    const struct {
        const char* Tab;
        const char* Name;
        const char* Value; // null: the computer name is the value
        const char* Typed;
        const char* Ok;
        int Message;
    } cases[] = {
        {"ImageTabMail", "EditEmailName", "EditRecipientAddress", "", "ImageAddEmail", 265},
        {"ImageTabMail", "EditEmailName", "EditRecipientAddress", "ops at example", "ImageAddEmail",
         265},
        {"ImageTabSMS", "EditSMSName", "EditSMSNumber", "", "ImageAddSMS", 264},
        {"ImageTabSMS", "EditSMSName", "EditSMSNumber", "0039 123", "ImageAddSMS", 264},
        {"ImageTabMessage", "EditComputerName", nullptr, "", "ImageAddMessages", 263},
        {"ImageTabMessage", "EditComputerName", nullptr, "pc_01", "ImageAddMessages", 556},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Tab) + " " + c.Typed);
        Click(f, c.Tab);
        Click(f, "ImageAddRecipients");
        SetText(f, c.Name, c.Value ? "Somebody" : c.Typed);
        if (c.Value) SetText(f, c.Value, c.Typed);
        // Taken after typing and just before OK, so the byte comparison below covers what OK does
        // and nothing else.
        const INI_STRUCTURE before = INICopy;
        Click(f, c.Ok);
        EXPECT_EQ(MailMessage(f), T(c.Message));
        EXPECT_EQ(std::memcmp(&before, &INICopy, sizeof before), 0);
        Click(f, "ImageCloseEmail");
        // The callout is reached as the parent of its own OK button, which spares the table
        // another column.
        QWidget* callout = f->findChild<QWidget*>(c.Ok)->parentWidget();
        ASSERT_TRUE(callout->isVisible());
        const QObjectList& siblings = callout->parentWidget()->children();
        // Qt moves a raised widget to the end of its parent's child list, so being last means
        // being drawn above the siblings.
        EXPECT_EQ(siblings.last(), callout) << "in front again";
        EXPECT_EQ(EditText(f, c.Name), c.Value ? "Somebody" : c.Typed);
        // Cancel closes the callout so that the next case starts from the plain list. The
        // std::string makes this compare characters; two const char pointers would compare
        // addresses.
        Click(f, c.Ok == std::string("ImageAddEmail") ? "ImageCancelEmail"
                 : c.Ok == std::string("ImageAddSMS") ? "ImageCancelSMS"
                                                      : "ImageCancelMessages");
    }
}

TEST_F(RecipientListsTest, DeletingMovesTheLaterRecipientsUp) {
    TFormSetup* f = Open();
    ClickRow(f, 0, "image_cancel");
    EXPECT_EQ(MailMessage(f), T(247));
    // Abort answers the question with no, so all three rows stay and the same delete can be asked
    // for again.
    Click(f, "ImageAbortEmail");
    EXPECT_EQ(RowNames(f).size(), 3);
    ClickRow(f, 0, "image_cancel");
    EXPECT_EQ(f->MessageState, 8);
    Click(f, "ImageConfirmEmail");
    // Slots 1 and 2 move to 0 and 1, and slot 2 is freed by a zero first character in its name.
    EXPECT_EQ(RowNames(f), (QStringList{"Second", "Third"}));
    EXPECT_STREQ(INICopy.Email[0].Name, "Second");
    EXPECT_STREQ(INICopy.Email[1].Name, "Third");
    EXPECT_EQ(INICopy.Email[2].Name[0], 0);
}

TEST_F(RecipientListsTest, DeletingSlotNineOnlyClearsItsNameAndAFullListRefusesAnAdd) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) {
        ThreeRecipients(ini);
        // Fills every SMS slot, so that there is none left for an add; slot 9 gets "Phone 9" and
        // "+39009".
        for (int i = 0; i < MAX_SMS; ++i) {
            Set(ini.SMS[i].Name, "Phone " + std::to_string(i));
            Set(ini.SMS[i].TelNumber, "+3900" + std::to_string(i));
        }
    });
    Click(f, "ImageTabSMS");
    ASSERT_EQ(RowNames(f).size(), 10);
    Click(f, "ImageAddRecipients");
    EXPECT_EQ(MailMessage(f), T(260));
    EXPECT_FALSE(Shown(f, "CalloutPanelSMS"));
    Click(f, "ImageCloseEmail");
    // Slot 9 is the last, with no later recipient to move up. Only its name is emptied; the number
    // stays behind, yet the row is gone because a slot without a name counts as free.
    ClickRow(f, 9, "image_cancel");
    Click(f, "ImageConfirmEmail");
    EXPECT_EQ(INICopy.SMS[9].Name[0], 0);
    EXPECT_STREQ(INICopy.SMS[9].TelNumber, "+39009");
    EXPECT_EQ(RowNames(f).size(), 9);
}

TEST_F(RecipientListsTest, AllComputersShowsTheStoredOnesDisabledAndAllowsTheTest) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) {
        ThreeRecipients(ini);
        // Type 0 addresses all computers: the stored names stay visible in a disabled list, and
        // the test button does not depend on them.
        ini.MessConfigType = 0;
        Set(ini.Mess[0].Name, "ups-room");
    });
    Click(f, "ImageTabMessage");
    EXPECT_EQ(RowNames(f), QStringList{"ups-room"});
    EXPECT_FALSE(Recipients(f)->isEnabled());
    EXPECT_TRUE(Find<QWidget>(f, "ImageTestEmail")->isEnabled());
    Find<QRadioButton>(f, "RadioButtonSpecificRecipients")->setChecked(true);
    Click(f, "ImageAddRecipients");
    // A lone asterisk is accepted as a computer name, unlike "pc_01" in the refused cases above.
    SetText(f, "EditComputerName", "*");
    Click(f, "ImageAddMessages");
    EXPECT_EQ(RowNames(f), (QStringList{"ups-room", "*"}));
}

TEST_F(RecipientListsTest, SavedRecipientsAreNumberedFromZero) {
    TFormSetup* f = Open();
    // Removing "Second" moves "Third" to slot 1, so the saved file is written from a list that was
    // closed up first.
    ClickRow(f, 1, "image_cancel");
    Click(f, "ImageConfirmEmail");
    Click(f, "ImageTabMessage");
    Click(f, "ImageAddRecipients");
    SetText(f, "EditComputerName", "127.0.0.1");
    Click(f, "ImageAddMessages");
    Click(f, "ImageTabSMS");
    Click(f, "ImageAddRecipients");
    SetText(f, "EditSMSName", "On call");
    SetText(f, "EditSMSNumber", "+391234567");
    Click(f, "ImageAddSMS");
    Click(f, "ImageReturnEmail");
    Save(f);
    const fs::path golden = GoldenFolder() / "recipients_kestrel.ini";
    // With the variable set, the golden file is replaced before it is read, so the comparison
    // below then holds by construction; only a run without it tests the saved file.
    if (std::getenv("EDITOR_WRITE_GOLDEN"))
        fs::copy_file(DataDir() / "kestrel.ini", golden, fs::copy_options::overwrite_existing);
    EXPECT_EQ(ReadFile(DataDir() / "kestrel.ini"), ReadFile(golden));
}
