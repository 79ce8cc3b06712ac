/*
 * Drives the notification page with its mail, SMS and message tabs and checks what each action
 * leaves in INICopy. A test writes a configuration, opens the page, edits controls by name and
 * clicks the return picture, which checks the values and then stores them. Changing the tab fills
 * the controls from INICopy again, so edits that should last must be returned before another tab
 * is opened. The password tests follow its stored bytes through three cases: the older form, a
 * form sealed with this computer's key, and one sealed with another key. The last test saves and
 * compares the file with a golden one.
 */
#include "notification_rig.h"

#include <cstring>

using namespace notification_test;

namespace {

// The older form: byte i of the password plus i, modulo 256.
std::string OlderForm(const std::string& plain) {
    std::string stored;
    // The byte is widened as unsigned before i is added, and the cast back drops anything above
    // 255. "old" becomes "omf": o+0, l+1, d+2.
    for (std::size_t i = 0; i < plain.size(); ++i)
        stored += static_cast<char>(static_cast<unsigned char>(plain[i]) + i);
    return stored;
}

std::string StoredPassword(const INI_STRUCTURE& ini) {
    // strnlen stops at the field's size, so a password that fills the field without a closing zero
    // is still read in full and not beyond it.
    return {ini.EmailConfig.Password, strnlen(ini.EmailConfig.Password, EMAIL_PASSWORD_SIZE)};
}

// A mail server with STARTTLS and a login, and a modem on COM3.
void MailAndSms(INI_STRUCTURE& ini) {
    // The password is left alone here. Tests that need one set it after this call, and an edit
    // passed to Open replaces this default, so it has to call MailAndSms itself to keep these
    // values.
    INI_EMAILCONFIG& mail = ini.EmailConfig;
    mail.Allowed = 1;
    Set(mail.Server, "smtp.example.com");
    mail.Port = 587;
    mail.Crypto = 1;
    Set(mail.Domain, "ups.example.com");
    Set(mail.Name, "UPS monitor");
    Set(mail.Address, "ups@example.com");
    mail.AuthAllowed = 1;
    Set(mail.Login, "monitor");
    ini.SMSConfig.Allowed = 1;
    Set(ini.SMSConfig.Port, "COM3");
    Set(ini.SMSConfig.SMSCentre, "+391234");
}

} // namespace

class NotificationPageTest : public FormTest {
  protected:
    TFormSetup* Open(const std::function<void(INI_STRUCTURE&)>& edit = MailAndSms) {
        WriteConfiguration(edit);
        TFormSetup* f = Start();
        Click(f, "ImageMail");
        EXPECT_EQ(f->FacingPage(), PAGE_MAIL);
        return f;
    }
    void Return(TFormSetup* f) { Click(f, "ImageReturnEmail"); }
};

TEST_F(NotificationPageTest, OpensOnTheMailTabFilledFromTheCopy) {
    TFormSetup* f = Open();
    EXPECT_TRUE(Shown(f, "GroupBoxSMTPConfig"));
    EXPECT_FALSE(Shown(f, "GroupBoxGSMConfig"));
    EXPECT_EQ(LabelText(f, "LabelListRecipients"), T(53));
    EXPECT_EQ(EditText(f, "EditSMTPServer"), "smtp.example.com");
    EXPECT_EQ(EditText(f, "EditSMTPPort"), "587");
    EXPECT_EQ(Combo(f, "ComboBoxCrypto")->currentIndex(), 1);
    EXPECT_EQ(EditText(f, "EditUsername"), "monitor");
    EXPECT_EQ(Find<QLineEdit>(f, "EditPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(LabelText(f, "LabelSMTPPort"), "SMTP port");
    Return(f);
    EXPECT_EQ(f->FacingPage(), PAGE_MAIN);
    // Compares the whole record, so a value that the page rewrites in another form on a mere visit
    // would show up here as well.
    EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0) << "a visit changes nothing";
}

TEST_F(NotificationPageTest, SwitchingOffStoresOnlyTheSwitch) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) {
        MailAndSms(ini);
        ini.SMSConfig.Allowed = 2;
    });
    SetSwitch(f, "SwitchSMTPEnable", false);
    // The edits are blank while the switch is off. Return must therefore store the switch alone;
    // storing the blanks would lose the server that is expected in INICopy below.
    EXPECT_EQ(EditText(f, "EditSMTPServer"), "");
    EXPECT_FALSE(Find<QCheckBox>(f, "SwitchAuthentication")->isEnabled());
    Return(f);
    EXPECT_EQ(INICopy.EmailConfig.Allowed, 0);
    EXPECT_STREQ(INICopy.EmailConfig.Server, "smtp.example.com");
    // The SMS tab was not opened during this visit, so Return stores that group's switch too,
    // whichever tab is showing.
    EXPECT_EQ(INICopy.SMSConfig.Allowed, 1) << "Allowed 2 shows on and is stored as 1";

    Click(f, "ImageMail");
    SetSwitch(f, "SwitchSMTPEnable", true);
    // The text comes back from INICopy, which kept the server while the edit was blank.
    EXPECT_EQ(EditText(f, "EditSMTPServer"), "smtp.example.com");
    Click(f, "ImageTabSMS");
    SetSwitch(f, "SwitchGSMEnable", false);
    EXPECT_FALSE(Find<QComboBox>(f, "ComboBoxGSMSerialPort")->isEnabled());
    Return(f);
    EXPECT_EQ(INICopy.SMSConfig.Allowed, 0);
    EXPECT_STREQ(INICopy.SMSConfig.Port, "COM3");
}

TEST_F(NotificationPageTest, AStoredPortSelectsItsItemOrOther) {
    // Item 9 is the "other" choice: a port that matches no item selects it and shows the free edit
    // with the stored text. An empty port selects nothing, hence -1, and leaves that edit hidden.
    const struct {
        const char* Port;
        int Item;
        bool EditShown;
    } cases[] = {{"COM3", 2, false}, {"USB", 8, false}, {"/dev/ttyUSB3", 9, true}, {"", -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Port);
        // Each row needs a fresh start: the form is dropped before the program state ends, and the
        // data folder is reset before Open writes into it again.
        form.reset();
        ConfexEnd();
        ResetDataFolder();
        // Capturing the row by reference is fine, because Open runs the function before it
        // returns.
        TFormSetup* f = Open([&](INI_STRUCTURE& ini) {
            MailAndSms(ini);
            Set(ini.SMSConfig.Port, c.Port);
        });
        Click(f, "ImageTabSMS");
        EXPECT_EQ(Combo(f, "ComboBoxGSMSerialPort")->currentIndex(), c.Item);
        EXPECT_EQ(Shown(f, "EditGSMSerialPort"), c.EditShown);
        if (c.EditShown) {
            EXPECT_EQ(EditText(f, "EditGSMSerialPort"), c.Port);
        }
    }
}

TEST_F(NotificationPageTest, SecurityProposesItsPortAndATypedPortStays) {
    TFormSetup* f = Open();
    QComboBox* crypto = Combo(f, "ComboBoxCrypto");
    // Starts from security 1 with port 587. Choosing 2 puts 465 into the port edit and choosing 0
    // puts 25 there.
    crypto->setCurrentIndex(2);
    EXPECT_EQ(EditText(f, "EditSMTPPort"), "465");
    crypto->setCurrentIndex(0);
    EXPECT_EQ(EditText(f, "EditSMTPPort"), "25");
    // Typed after the last choice of security, since another choice would write its own port over
    // it. The pair of security 0 and port 2525 is stored as it stands.
    SetText(f, "EditSMTPPort", "2525");
    Return(f);
    EXPECT_EQ(INICopy.EmailConfig.Port, 2525);
    EXPECT_EQ(INICopy.EmailConfig.Crypto, 0);
}

TEST_F(NotificationPageTest, ATabChangeShowsTheCopyAgain) {
    TFormSetup* f = Open();
    SetText(f, "EditSMTPServer", "typed.example.com");
    // The typed server has not been returned, so leaving the tab drops it and coming back shows
    // the stored one.
    Click(f, "ImageTabSMS");
    EXPECT_EQ(LabelText(f, "LabelListRecipients"), T(62));
    Click(f, "ImageTabMail");
    EXPECT_EQ(EditText(f, "EditSMTPServer"), "smtp.example.com");
}

TEST_F(NotificationPageTest, AuthenticationOffStoresNoLoginAndNoPassword) {
    TFormSetup* f = Open();
    // Typed first to show that a new password is dropped as well. Unlike the mail switch, which
    // keeps the server, this one empties the login and password in INICopy on Return.
    SetText(f, "EditPassword", "secret");
    SetSwitch(f, "SwitchAuthentication", false);
    EXPECT_EQ(EditText(f, "EditUsername"), "");
    EXPECT_FALSE(Find<QLineEdit>(f, "EditPassword")->isEnabled());
    Return(f);
    EXPECT_EQ(INICopy.EmailConfig.AuthAllowed, 0);
    EXPECT_STREQ(INICopy.EmailConfig.Login, "");
    EXPECT_EQ(StoredPassword(INICopy), "");
}

// Every refusal keeps the page, shows its text, selects the tab and stores nothing of the
// group.
TEST_F(NotificationPageTest, ChecksRefuseBeforeTheGroupStoresAnything) {
    // Edit makes the one change that should be refused. It runs on a page where every other value
    // is valid, so the message can only come from that change.
    struct Case {
        const char* Name;
        int Tab; // 0 mail, 1 SMS
        std::function<void(TFormSetup*)> Edit;
        int Message; // a text slot; 0: the conversion message of "2x"
    };
    const Case cases[] = {
        {"no server", 0, [](TFormSetup* f) { SetText(f, "EditSMTPServer", ""); }, 266},
        {"no port", 0, [](TFormSetup* f) { SetText(f, "EditSMTPPort", ""); }, 267},
        {"no user", 0, [](TFormSetup* f) { SetText(f, "EditUsername", ""); }, 263},
        {"server with a blank", 0,
         [](TFormSetup* f) { SetText(f, "EditSMTPServer", "smtp example"); }, 556},
        {"domain with a slash", 0,
         [](TFormSetup* f) { SetText(f, "EditSMTPDomain", "ups/example"); }, 556},
        {"port 0", 0, [](TFormSetup* f) { SetText(f, "EditSMTPPort", "0"); }, 267},
        {"port 65536", 0, [](TFormSetup* f) { SetText(f, "EditSMTPPort", "65536"); }, 267},
        {"port no number", 0, [](TFormSetup* f) { SetText(f, "EditSMTPPort", "2x"); }, 0},
        {"sender with two @", 0, [](TFormSetup* f) { SetText(f, "EditSenderAddress", "a@b@c"); },
         265},
        {"subject with a quote", 0,
         [](TFormSetup* f) { SetText(f, "EditEmailSubject", "say \"hi\""); }, 554},
        {"password of 52 bytes", 0,
         [](TFormSetup* f) { SetText(f, "EditPassword", QString(52, u'p')); }, 557},
        {"no modem port", 1,
         [](TFormSetup* f) { Combo(f, "ComboBoxGSMSerialPort")->setCurrentIndex(-1); }, 267},
        {"other port empty", 1,
         [](TFormSetup* f) {
             // Selected before the text is set, because the free edit belongs to this item; left
             // empty, it is refused with the same text as no selection at all.
             Combo(f, "ComboBoxGSMSerialPort")->setCurrentIndex(9);
             SetText(f, "EditGSMSerialPort", "");
         },
         267},
        {"no centre", 1, [](TFormSetup* f) { SetText(f, "EditSMSCentreNumber", ""); }, 268},
        {"centre without +", 1, [](TFormSetup* f) { SetText(f, "EditSMSCentreNumber", "0039123"); },
         268},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        form.reset();
        ConfexEnd();
        ResetDataFolder();
        TFormSetup* f = Open();
        // The tab comes before any edit, because changing it fills the controls from INICopy again
        // and would undo them.
        if (c.Tab == 1) Click(f, "ImageTabSMS");
        // A change the group would store if its checks passed.
        SetText(f, c.Tab == 0 ? "EditSenderName" : "EditSMSCentreNumber",
                c.Tab == 0 ? "Changed" : "+4455");
        c.Edit(f);
        Return(f);
        EXPECT_EQ(f->FacingPage(), PAGE_MAIL);
        EXPECT_EQ(MailMessage(f), c.Message ? T(c.Message) : ConversionErrorMessage("2x"));
        // isVisibleTo asks whether the box would show if the page's layer did, so the test sees
        // which tab is selected and not whether the window is on screen.
        EXPECT_TRUE(f->findChild<QWidget*>(c.Tab == 0 ? "GroupBoxSMTPConfig" : "GroupBoxGSMConfig")
                        ->isVisibleTo(f->Page(PAGE_MAIL).Layer));
        // Both groups are compared, so a refusal on one tab must not let the other be stored
        // either.
        EXPECT_EQ(std::memcmp(&INI.EmailConfig, &INICopy.EmailConfig, sizeof INI.EmailConfig), 0);
        EXPECT_EQ(std::memcmp(&INI.SMSConfig, &INICopy.SMSConfig, sizeof INI.SMSConfig), 0);
        Click(f, "ImageCloseEmail");
        EXPECT_EQ(MailMessage(f), "");
    }
}

TEST_F(NotificationPageTest, AnOlderPasswordShowsPlainAndIsSavedProtected) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) {
        MailAndSms(ini);
        Set(ini.EmailConfig.Password, OlderForm("old secret"));
    });
    EXPECT_EQ(EditText(f, "EditPassword"), "old secret");
    Return(f);
    EXPECT_EQ(StoredPassword(INICopy), OlderForm("old secret")) << "untouched: the same bytes";
    // The save road protects it before it writes.
    std::strcpy(INICopy.System.Contact, "someone");
    // The contact set above gives Save a difference to write; the untouched password alone leaves
    // INICopy equal to INI.
    Save(f);
    const std::string saved = ReadFile(DataDir() / "kestrel.ini");
    // The protected form begins with "01" in the file, which tells it from the older bytes.
    EXPECT_NE(saved.find("Password=\"01"), std::string::npos) << saved;
    // Loading fills INI from the saved file, so the two checks below read INI and not INICopy.
    ASSERT_EQ(LoadINI(), 0);
    EXPECT_FALSE(IsOlderEmailPassword(StoredPassword(INI)));
    EXPECT_EQ(UnprotectEmailPassword(StoredPassword(INI)), "old secret");
}

TEST_F(NotificationPageTest, AnUntouchedPasswordKeepsItsBytesAndANewOneIsSealed) {
    std::string sealed;
    TFormSetup* f = Open([&](INI_STRUCTURE& ini) {
        MailAndSms(ini);
        // ASSERT works here because the function returns nothing, but it leaves only that
        // function; the test itself goes on. The sealed text is kept outside so that the bytes can
        // be compared after Return.
        ASSERT_EQ(ProtectEmailPassword("secret", sealed), 0);
        Set(ini.EmailConfig.Password, sealed);
    });
    EXPECT_EQ(EditText(f, "EditPassword"), "secret");
    Return(f);
    EXPECT_EQ(StoredPassword(INICopy), sealed);
    EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0) << "no change for Save to find";

    Click(f, "ImageMail");
    // 51 bytes is the longest password that is taken; the table above has 52 refused with text
    // 557.
    SetText(f, "EditPassword", QString(51, u'n'));
    Return(f);
    EXPECT_NE(StoredPassword(INICopy), sealed);
    EXPECT_EQ(UnprotectEmailPassword(StoredPassword(INICopy)), std::string(51, 'n'));
}

TEST_F(NotificationPageTest, APasswordThisComputerCannotOpenIsKeptUnlessOneIsTyped) {
    std::string foreign;
    const fs::path otherKey = DataDir() / "other" / "machine.key";
    TFormSetup* f = Open([&](INI_STRUCTURE& ini) {
        MailAndSms(ini);
        // Sealed with a key file in another folder, so this computer's own key cannot open it.
        ASSERT_EQ(ProtectEmailPassword("elsewhere", foreign, otherKey.string()), 0);
        Set(ini.EmailConfig.Password, foreign);
    });
    EXPECT_EQ(EditText(f, "EditPassword"), "");
    // The empty edit here means "keep what is stored". Taking it as an empty password would
    // destroy bytes that the other computer can still open.
    Return(f);
    EXPECT_EQ(StoredPassword(INICopy), foreign);

    Click(f, "ImageMail");
    SetText(f, "EditPassword", "here");
    Return(f);
    EXPECT_EQ(UnprotectEmailPassword(StoredPassword(INICopy)), "here");
}

TEST_F(NotificationPageTest, TheMessageTabStoresTheChoiceOfRecipients) {
    TFormSetup* f = Open();
    Click(f, "ImageTabMessage");
    EXPECT_TRUE(Find<QRadioButton>(f, "RadioButtonAllRecipient")->isChecked());
    EXPECT_FALSE(Recipients(f)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(f, "ImageAddRecipients")->isEnabled());
    // The list and its add picture are usable only with this choice, which is stored as 1 in
    // MessConfigType.
    Find<QRadioButton>(f, "RadioButtonSpecificRecipients")->setChecked(true);
    EXPECT_TRUE(Recipients(f)->isEnabled());
    Return(f);
    EXPECT_EQ(INICopy.MessConfigType, 1);
}

TEST_F(NotificationPageTest, SavedSettingsAreWhatTheAgentReads) {
    TFormSetup* f = Open([](INI_STRUCTURE& ini) {
        MailAndSms(ini);
        // With authentication off no login or password is stored. A sealed password depends on
        // this computer's key and could not match a fixed golden file.
        ini.EmailConfig.AuthAllowed = 0;
        ini.EmailConfig.Login[0] = 0;
    });
    SetText(f, "EditSMTPServer", "mail.example.org");
    SetText(f, "EditEmailSubject", "UPS \xC3\xA9v\xC3\xA9nement");
    Combo(f, "ComboBoxCrypto")->setCurrentIndex(2);
    // Returned before the SMS tab is opened, because the change of tab would discard these edits.
    // The same goes for the SMS values further down.
    Return(f);
    Click(f, "ImageMail");
    Click(f, "ImageTabSMS");
    Combo(f, "ComboBoxGSMSerialPort")->setCurrentIndex(9);
    SetText(f, "EditGSMSerialPort", "/dev/ttyUSB0");
    SetText(f, "EditSMSCentreNumber", "+3912345");
    Return(f);
    Click(f, "ImageMail");
    Click(f, "ImageTabMessage");
    Find<QRadioButton>(f, "RadioButtonSpecificRecipients")->setChecked(true);
    Return(f);
    EXPECT_EQ(f->FacingPage(), PAGE_MAIN);
    Save(f);
    const fs::path golden = GoldenFolder() / "notification_kestrel.ini";
    // With the variable set, the golden file is renewed from this run and the comparison below
    // holds by construction.
    if (std::getenv("EDITOR_WRITE_GOLDEN"))
        fs::copy_file(DataDir() / "kestrel.ini", golden, fs::copy_options::overwrite_existing);
    EXPECT_EQ(ReadFile(DataDir() / "kestrel.ini"), ReadFile(golden));
}
