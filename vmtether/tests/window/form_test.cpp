/*
 * Drives the real settings window through its widgets, as a user would, against a local
 * WS-Management fixture with two hosts. The fixture and the single-instance lock are made once for
 * the suite, while a test gets its own folder and a new form whose save paths point there. Small
 * helpers add servers, find rows by name and click their buttons. The results are then read from
 * the two machine lists, the message panel, the form's MessageState and the files on disk.
 */
#include "vmtether/tests/window/window_rig.h"

#include "gui/gui_texts.h"
#include "gui/window_grab.h"
#include "tests/rig/wsman_fixture.h"

#include <QCloseEvent>
#include <QEnterEvent>

namespace {

// Gives the objects of a JSON array without its brackets, separated by commas. The id and the
// display name differ on purpose: the lists must show "A", not "ID-A". Names go in unescaped, so
// they must hold no quotes or backslashes.
std::string Machines(std::initializer_list<const char*> names) {
    std::string json;
    for (const char* name : names)
        json += std::string(json.empty() ? "" : ",") + "{\"name\": \"ID-" + name +
                "\", \"element\": \"" + name + "\", \"state\": 2}";
    return json;
}

class FormTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        PrepareStart();
        // The suite owns the lock from here until TearDownTestSuite deletes it, so it outlives the
        // forms of the single tests.
        lock = StartVmtether({}).release();
        auto host = [](const char* address, const std::string& machines) {
            return std::string("{\"address\": \"") + address +
                   "\", \"user\": \"admin\", \"password\": \"pw\", \"machines\": [" + machines +
                   "]}";
        };
        // Both hosts have a machine A with the same id and display name, so nothing but the host
        // tells the two apart. The certificate can be named to the TLS library only after the
        // fixture has been made, which is why setenv follows.
        fixture = new WsmanFixture(TestFolder("formwsman"),
                                   "{\"hosts\": [" + host("127.0.0.2", Machines({"A", "B", "C"})) +
                                       "," + host("127.0.0.3", Machines({"A"})) + "]}");
        ::setenv("SSL_CERT_FILE", fixture->TrustedCertificate().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete fixture;
        delete lock;
    }
    void SetUp() override {
        // A failed assertion here makes googletest skip the test body, so no test runs against a
        // start that went wrong or a fixture that is not ready.
        ASSERT_EQ(StartState, START_OK);
        ASSERT_TRUE(fixture->Ready());
        // The folder is named after the running test and emptied first, so no saved settings from
        // another test are found.
        folder = TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        form = std::make_unique<TFormConfigHyperV>();
        // Must be set before show(): the window takes up the last saved state from these paths, as
        // the test of the next start relies on.
        form->SavePaths = {folder / "ups_shut.bat", folder / "vmtether.conf",
                           folder / "vmtether.secrets", "/usr/bin/"};
        form->show();
    }
    // The user and password match the fixture's account, so a server added this way can be queried
    // if its address is one of the fixture's.
    void AddServer(const std::string& name, bool local = false) {
        Child<QLineEdit>(form.get(), "EditServerName")->setText(QString::fromStdString(name));
        Child<QLineEdit>(form.get(), "EditUsername")->setText("admin");
        Child<QLineEdit>(form.get(), "EditPassword")->setText("pw");
        Child<QCheckBox>(form.get(), "SwitchIsLocal")->setChecked(local);
        Click(form.get(), "ImageAddServer");
    }
    void ClickRow(const char* list, int row, const char* button) {
        QWidget* w = Row(form.get(), list, row);
        // Stops before a missing row is used. It leaves this helper alone, so the test itself goes
        // on and fails at its later checks as well.
        ASSERT_TRUE(w) << list << " " << row;
        Click(Child(w, button));
    }
    // Rows shift when servers are added or removed, so the index is looked up again for every
    // click. The name must match exactly, and -1 means that there is no such row.
    int ServerRow(const std::string& name) {
        for (int i = 0; i < Rows(form.get(), "ListBoxServer"); ++i)
            if (RowText(Row(form.get(), "ListBoxServer", i), "server_name").toStdString() == name)
                return i;
        return -1;
    }
    void Retrieve(const std::string& server) {
        ClickRow("ListBoxServer", ServerRow(server), "image_add_vms");
    }
    // Finds the first row with this display name, whatever its host. With A from both hosts in the
    // list, the upper one is taken. A name that is not there gives -1.
    int IndexOf(const char* list, const QString& name) {
        return static_cast<int>(MachineNames(form.get(), list).indexOf(name));
    }
    void MoveIn(const QString& name) {
        ClickRow("ListBoxVMs", IndexOf("ListBoxVMs", name), "image_vms_button");
    }
    // The button has the same name in both lists, and the list it sits in decides the direction of
    // the move.
    void MoveOut(const QString& name) {
        ClickRow("ListBoxDependentVMs", IndexOf("ListBoxDependentVMs", name), "image_vms_button");
    }
    void CloseMessage() { Click(form.get(), "ImageCloseMain"); }

    static WsmanFixture* fixture;
    static SingleInstance* lock;
    std::filesystem::path folder;
    std::unique_ptr<TFormConfigHyperV> form;
    // The addresses are asked from the fixture rather than repeated here, because the rows and
    // messages must match exactly what it serves.
    std::string hv1() const { return fixture->Hosts()[0]; }
    std::string hv2() const { return fixture->Hosts()[1]; }
};
WsmanFixture* FormTest::fixture = nullptr;
SingleInstance* FormTest::lock = nullptr;

// The cases build on each other, so the row count runs 0, 1, 1, 2. Names are compared with regard
// to case: "hv1" is accepted next to "HV1". Closing an input error must leave the window open.
TEST_F(FormTest, AddingServersRefusesEmptyAndDuplicateNames) {
    struct Case {
        const char* name;
        QString message; // empty: accepted
        int rows;
    } cases[] = {
        {"", UiText(553) + " ", 0},
        {"HV1", "", 1},
        {"HV1", UiText(550) + " " + UiText(297), 1},
        {"hv1", "", 2},
    };
    for (const Case& c : cases) {
        AddServer(c.name);
        EXPECT_EQ(PanelText(form.get()), c.message) << c.name;
        EXPECT_EQ(Rows(form.get(), "ListBoxServer"), c.rows) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(form->MessageState, MSG_INPUT_ERROR);
            CloseMessage();
            EXPECT_TRUE(form->isVisible());
        }
    }
    // The last case was accepted, and accepting a server clears the name field.
    EXPECT_EQ(Child<QLineEdit>(form.get(), "EditServerName")->text(), "");
}

// A single local server is allowed. Adding it unchecks the switch and disables it, and removing
// that server enables it again.
TEST_F(FormTest, TheLocalSwitchStaysOffUntilTheLocalServerIsRemoved) {
    auto* local = Child<QCheckBox>(form.get(), "SwitchIsLocal");
    AddServer("HV1");
    EXPECT_TRUE(local->isEnabled());
    AddServer("HOST", true);
    EXPECT_FALSE(local->isEnabled());
    EXPECT_FALSE(local->isChecked());
    // In a server row this button removes the server, despite its name.
    ClickRow("ListBoxServer", ServerRow("HOST"), "image_server_add");
    EXPECT_TRUE(local->isEnabled());
    // A local entry has no host to reach here.
    AddServer("HOST", true);
    Retrieve("HOST");
    EXPECT_EQ(PanelText(form.get()), "Error: cannot connect with the server !");
}

// A machine counts as known if its host and name are already in either list. After B has moved to
// the dependent list, a second retrieval of the first host adds nothing, but A of the second host
// is new and goes to the end. Finding nothing new shows no message.
TEST_F(FormTest, RetrievingAddsEachMachineOnceAcrossBothLists) {
    AddServer(hv1());
    AddServer(hv2());
    Retrieve(hv1());
    EXPECT_EQ(MachineNames(form.get(), "ListBoxVMs"), (QStringList{"A", "B", "C"}));
    QWidget* a = Row(form.get(), "ListBoxVMs", 0);
    EXPECT_EQ(Child<QLineEdit>(a, "vms_delay")->text(), "10");
    EXPECT_EQ(RowText(a, "vms_running"), "  " + UiText(538) + " " + UiText(539));
    EXPECT_EQ(RowText(a, "host_name").toStdString(), hv1());
    MoveIn("B");
    Retrieve(hv1());
    EXPECT_EQ(MachineNames(form.get(), "ListBoxVMs"), (QStringList{"A", "C"}));
    Retrieve(hv2()); // the same display name on another host
    EXPECT_EQ(MachineNames(form.get(), "ListBoxVMs"), (QStringList{"A", "C", "A"}));
    EXPECT_EQ(PanelText(form.get()), "");
}

// Moving in appends at the end: A, B, C, then A out and in again gives B, C, A. The 45 typed for A
// must survive all three moves.
TEST_F(FormTest, TheDependentListKeepsTheOrderOfMovingAndTheTypedDelays) {
    AddServer(hv1());
    Retrieve(hv1());
    Child<QLineEdit>(Row(form.get(), "ListBoxVMs", 0), "vms_delay")->setText("45");
    for (const char* name : {"A", "B", "C"}) MoveIn(name);
    MoveOut("A");
    EXPECT_EQ(MachineNames(form.get(), "ListBoxDependentVMs"), (QStringList{"B", "C"}));
    MoveIn("A");
    EXPECT_EQ(MachineNames(form.get(), "ListBoxDependentVMs"), (QStringList{"B", "C", "A"}));
    EXPECT_EQ(Child<QLineEdit>(Row(form.get(), "ListBoxDependentVMs", 2), "vms_delay")->text(),
              "45");
    // A delay typed into a dependent row stays when the field loses focus; a bad one is refused.
    auto* delay = Child<QLineEdit>(Row(form.get(), "ListBoxDependentVMs", 0), "vms_delay");
    delay->setText("7");
    // setText does not emit editingFinished, so the signal is sent by hand to stand for leaving
    // the field.
    emit delay->editingFinished();
    delay->setText("7x");
    // The move is refused while the delay is not a number, so B keeps its place and the pointer to
    // its field stays usable below.
    MoveOut("B");
    EXPECT_EQ(PanelText(form.get()), "'7x' is not a valid whole number");
    CloseMessage();
    EXPECT_EQ(MachineNames(form.get(), "ListBoxDependentVMs"), (QStringList{"B", "C", "A"}));
    delay->setText("7");
    HYPERV_SETTINGS settings;
    // The 7 was set without editingFinished this time, so the settings must be collected from the
    // text that the field shows now.
    ASSERT_TRUE(form->CollectSettings(settings));
    EXPECT_EQ(settings.DependentVms[0].Delay, 7);
}

// B sits in the dependent list and A and C in the other, and as long as the server has machines it
// cannot be removed. Dismissing them clears this host's machines from both lists and leaves the
// second host's A alone, after which the removal goes through.
TEST_F(FormTest, AServerWithMachinesStaysUntilItsMachinesAreDismissed) {
    AddServer(hv1());
    AddServer(hv2());
    Retrieve(hv1());
    Retrieve(hv2());
    MoveIn("B");
    ClickRow("ListBoxServer", ServerRow(hv1()), "image_server_add");
    EXPECT_EQ(PanelText(form.get()), UiText(547) + " ");
    CloseMessage();
    EXPECT_EQ(Rows(form.get(), "ListBoxServer"), 2);
    ClickRow("ListBoxServer", ServerRow(hv1()), "image_cancel_vms");
    EXPECT_EQ(MachineNames(form.get(), "ListBoxVMs"), (QStringList{"A"})); // hv2's A stays
    EXPECT_EQ(Rows(form.get(), "ListBoxDependentVMs"), 0);
    ClickRow("ListBoxServer", ServerRow(hv1()), "image_server_add");
    EXPECT_EQ(Rows(form.get(), "ListBoxServer"), 1);
}

TEST_F(FormTest, AnUnreachableServerGivesTheCannotConnectMessage) {
    // Nothing is expected to listen on port 1 of this address, so the connection fails.
    AddServer("127.0.0.3:1");
    Retrieve("127.0.0.3:1");
    EXPECT_EQ(PanelText(form.get()), "Error: cannot connect with the server !");
    // The error leaves MessageState alone, and closing the panel must still not close the window.
    EXPECT_EQ(form->MessageState, MSG_SAVE); // left as it was
    CloseMessage();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Rows(form.get(), "ListBoxVMs"), 0);
}

// The files stay in the folder from one case to the next, so the one case that writes has to come
// last. Saving offers a third button, cancel, which returns to the window. Abort means leaving
// without saving after the save question, but staying after the leave question.
TEST_F(FormTest, TheSaveQuestionsCancelAbortAndConfirm) {
    AddServer(hv1());
    Retrieve(hv1());
    MoveIn("C");
    MoveIn("A");
    struct Case {
        const char* first;  // the image that asks
        const char* answer; // the panel button
        bool closes, written;
    } cases[] = {
        {"ImageSave", "ImageCancelMain", false, false},
        {"ImageNotSave", "ImageAbortMain", false, false},
        {"ImageNotSave", "ImageConfirmMain", true, false},
        {"ImageSave", "ImageAbortMain", true, false},
        {"ImageSave", "ImageConfirmMain", true, true},
    };
    for (const Case& c : cases) {
        // Some answers close the window, so it is shown again before the next question.
        form->show();
        Click(form.get(), c.first);
        bool save = std::string(c.first) == "ImageSave";
        EXPECT_EQ(PanelText(form.get()), UiText(save ? 11 : 517));
        EXPECT_EQ(PanelShows(form.get(), "ImageCancelMain"), save);
        Click(form.get(), c.answer);
        EXPECT_EQ(form->isVisible(), !c.closes) << c.first << " " << c.answer;
        EXPECT_EQ(std::filesystem::exists(folder / "ups_shut.bat"), c.written);
        EXPECT_EQ(std::filesystem::exists(folder / "vmtether.conf"), c.written);
    }
    // The order of moving counts, C before A, and both have the default delay of 10.
    EXPECT_NE(ReadWholeFile(folder / "ups_shut.bat").find("-vms 'C','A' -vmdelay 10,10"),
              std::string::npos);
}

TEST_F(FormTest, BadNumbersAndNamesRefuseTheSaveAndLeaveTheFilesAsTheyWere) {
    AddServer(hv1());
    // A first valid save creates the files that the refused saves must leave alone.
    Click(form.get(), "ImageSave");
    Click(form.get(), "ImageConfirmMain");
    ASSERT_TRUE(std::filesystem::exists(folder / "vmtether.conf"));
    std::string shut = ReadWholeFile(folder / "ups_shut.bat");
    std::string conf = ReadWholeFile(folder / "vmtether.conf");
    form->show();
    struct Case {
        const char* loop;
        const char* server;
        QString message;
    } cases[] = {
        {"3x", nullptr, "'3x' is not a valid whole number"},
        {"", "HV'1", "These names cannot go into the shutdown file: \"HV'1\""},
    };
    for (const Case& c : cases) {
        // The second case empties the loop counter, which is accepted as a number, so that the
        // save gets as far as the bad server name.
        Child<QLineEdit>(form.get(), "EditLoopCounter")->setText(c.loop);
        if (c.server) AddServer(c.server);
        Click(form.get(), "ImageSave");
        Click(form.get(), "ImageConfirmMain");
        EXPECT_EQ(PanelText(form.get()), c.message);
        CloseMessage();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(ReadWholeFile(folder / "ups_shut.bat"), shut);
        EXPECT_EQ(ReadWholeFile(folder / "vmtether.conf"), conf);
    }
}

TEST_F(FormTest, AFailedWriteShowsText12WithTheErrorAndCloseEnds) {
    // The folder "missing" does not exist, so writing the settings fails with ENOENT, and that
    // number replaces %d in the message. Unlike an input error, closing this message ends the
    // window.
    form->SavePaths.SettingsFile = (folder / "missing" / "vmtether.conf").string();
    Click(form.get(), "ImageSave");
    Click(form.get(), "ImageConfirmMain");
    EXPECT_EQ(form->MessageState, MSG_SAVE_FAILED);
    EXPECT_EQ(PanelText(form.get()), UiText(12).replace("%d", QString::number(ENOENT)));
    CloseMessage();
    EXPECT_FALSE(form->isVisible());
}

// A close from outside must not end the window at once. It is held back and the leave question
// appears, where abort stays and confirm closes.
TEST_F(FormTest, AWindowManagersCloseAsksTheLeaveQuestion) {
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(PanelText(form.get()), UiText(517));
    Click(form.get(), "ImageAbortMain");
    EXPECT_TRUE(form->isVisible());
    form->close();
    Click(form.get(), "ImageConfirmMain");
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FormTest, TheSavedStateComesBackAtTheNextStart) {
    AddServer(hv1());
    AddServer("HOST", true);
    Retrieve(hv1());
    MoveIn("B");
    // An empty delay is saved as 0, so the next window shows "0" instead of an empty field.
    Child<QLineEdit>(form.get(), "EditSleepDelay")->setText("");
    Child<QCheckBox>(form.get(), "SwitchTestScript")->setChecked(false);
    Click(form.get(), "ImageSave");
    Click(form.get(), "ImageConfirmMain");
    ASSERT_FALSE(form->isVisible());
    // A second form with the same paths stands for the next start. The machines that were
    // retrieved but not chosen, A and C, must come back too, and the saved local server must keep
    // the switch disabled.
    TFormConfigHyperV next;
    next.SavePaths = form->SavePaths;
    next.show();
    EXPECT_EQ(Rows(&next, "ListBoxServer"), 2);
    EXPECT_EQ(MachineNames(&next, "ListBoxVMs"), (QStringList{"A", "C"}));
    EXPECT_EQ(MachineNames(&next, "ListBoxDependentVMs"), (QStringList{"B"}));
    EXPECT_FALSE(Child<QCheckBox>(&next, "SwitchIsLocal")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(&next, "EditSleepDelay")->text(), "0");
    HYPERV_SETTINGS settings;
    ASSERT_TRUE(next.CollectSettings(settings));
    EXPECT_EQ(settings.Servers[0].Password, "pw"); // from the protected store
    EXPECT_FALSE(settings.TestScript); // a real run stays a real run
    EXPECT_NE(ReadWholeFile(folder / "ups_shut.bat").find("-run true"), std::string::npos);
}

TEST_F(FormTest, RowButtonsShowTheirHoverPicturesAndTheWindowIsGrabbed) {
    AddServer(hv1());
    AddServer("hv2.example");
    Retrieve(hv1());
    MoveIn("B");
    auto* button = Child<PictureButton>(Row(form.get(), "ListBoxVMs", 0), "image_vms_button");
    // The key identifies the contents of a pixmap, so equal keys show that the very same picture
    // is in use without comparing pixels.
    qint64 normal = button->Picture().cacheKey();
    EXPECT_EQ(normal, DevicesPicture(1).cacheKey());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers the event before it returns, so the hover picture can be checked on the
    // next line without a real mouse.
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->Picture().cacheKey(), DevicesPicture(2).cacheKey());
    EXPECT_EQ(button->Hint(), UiText(544));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->Picture().cacheKey(), normal);
    QApplication::processEvents(); // lays the rows out
    // The pictures go to the build folder because the test folders are removed when the program
    // ends. They are not compared with anything: the test checks only that both could be saved,
    // the second with the save question open.
    std::filesystem::create_directories(KESTREL_BINARY_DIR "/shots");
    EXPECT_TRUE(SaveGrab(form.get(), KESTREL_BINARY_DIR "/shots/vmtether.png"));
    Click(form.get(), "ImageSave");
    EXPECT_TRUE(SaveGrab(form.get(), KESTREL_BINARY_DIR "/shots/vmtether_save.png"));
}

} // namespace
