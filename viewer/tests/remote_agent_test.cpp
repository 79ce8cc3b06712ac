// The viewer on a remote agent: wardsvc polls a UPS that upssim simulates and serves it on
// loopback; the viewer in this process reaches it by direct address, with and without a
// password, and finds it by a browse.
#include "line_rig.h"
#include "viewer_rig.h"

#include "common/protocol/password_checksum.h"
#include "gui/gui_texts.h"
#include "viewer/network/browse_table.h"
#include "viewer/network/udp_client.h"

#include <QLineEdit>
#include <QListWidget>

namespace viewer_test {
namespace {

using namespace std::chrono_literals;

// Upper limit in milliseconds for waits on another process; qWaitFor() returns as soon as its
// condition is true.
constexpr int WAIT_MS = 60000;

// Holds the simulated line with its agent, and the viewer that talks to it. StartAgent() has to
// come before OpenViewer(), because it picks the port that both configurations use. The rig is a
// pointer so that the viewer can be created after the agent and destroyed while the line still
// exists.
struct RemoteAgent : ::testing::Test {
    agent_test::LineRig line;
    std::unique_ptr<ViewerRig> rig;
    WORD port = 0;

    void StartAgent(std::vector<agent_test::INI_SETTING> settings = {}) {
        port = FreeUdpPort();
        ASSERT_NE(port, 0);
        settings.push_back({"Network/Server", "1"});
        settings.push_back({"Network/Port", std::to_string(port)});
        settings.push_back({"Network/CheckRate", "1"});
        ASSERT_EQ(line.Start({{"14:0", "Rack UPS", "MORVA1000LCD", 0}}, settings), "");
        // Waits until the agent itself has a valid record, so later waits in the viewer do not
        // include the agent's first poll.
        ASSERT_TRUE(QTest::qWaitFor([&] { return line.Dev(0).DataValid == 1; }, WAIT_MS))
            << line.AgentOutput();
    }
    TMainVantor& OpenViewer(const std::vector<std::string>& args = {}) {
        rig = std::make_unique<ViewerRig>();
        rig->Set("Network/Port", std::to_string(port));
        rig->Set("Network/CheckRate", "1");
        // The timing is shared by the whole process, so it is set before the viewer opens and put
        // back in TearDown().
        UdpClientTiming.AnswerTimeout = 1s;
        return rig->Open(args);
    }
    void TearDown() override {
        // The viewer goes first, so it is no longer running when the timings it uses are reset.
        rig.reset();
        UdpClientTiming = UDP_CLIENT_TIMING{};
        BrowseTiming = BROWSE_TIMING{};
    }
    void Type(const char* edit, const QString& text) {
        auto* e = rig->window->Control<QLineEdit>(edit);
        e->clear();
        // Sends real key events instead of setting the text, so the edit treats the input as it
        // would a user's typing.
        QTest::keyClicks(e, text);
    }
    // Fills in and confirms the address dialog. What follows depends on the agent and the input: a
    // selection, the password panel or an error message, so the caller checks that.
    void DirectAddress(const QString& host, const QString& device) {
        rig->Click("ImageDirectIpNoSelect");
        Type("EditInsertIpAddress", host);
        Type("EditInsertIpDevice", device);
        rig->Click("ImageIpAddress");
    }
    // Browses the loopback interface's subnet from the interface page: the plain broadcast
    // would leave the machine.
    void BrowseLoopback() {
        rig->Click("ImageSelectNetwork");
        auto* list = rig->window->Control<QListWidget>("ListBoxDevices");
        ASSERT_TRUE(rig->window->Control("PanelSelectNetworkInterface")->isVisible());
        // The match is on the end of the row, leaving its beginning open; exactly one row may fit.
        QList<QListWidgetItem*> lo = list->findItems(" - 127.0.0.1 - lo", Qt::MatchEndsWith);
        ASSERT_EQ(lo.size(), 1) << "no loopback row";
        list->setCurrentItem(lo[0]);
        rig->Click("ImageReturnSelectNetworkInterface");
        EXPECT_EQ(BrowseType, GET_BROWSEDATA_TO);
        EXPECT_EQ(BrowseTarget, "127.255.255.255");
    }
    // Takes a plain function pointer, so the lambdas passed in cannot capture anything. A fresh
    // snapshot is taken for each try.
    static bool Shows(bool (*condition)(const SM_DEV&)) {
        return QTest::qWaitFor([&] { return condition(CurrentDevice.Snapshot()); }, WAIT_MS);
    }
};

TEST_F(RemoteAgent, DirectAddressFollowsTheUpsOntoBatteryAndLosesTheStoppedAgent) {
    StartAgent();
    TMainVantor& w = OpenViewer();
    // Device numbers are typed counting from one: 1 here is the record the fixture reads as
    // line.Dev(0).
    DirectAddress("127.0.0.1", "1");
    EXPECT_EQ(SelectedDevice, SELECT_DIRECT);
    ASSERT_FALSE(w.Items().empty());
    EXPECT_EQ(w.Items().back().UPSName, "UPS direct IP");
    // The list item is called "UPS direct IP", so finding "Rack UPS" in the record shows that the
    // data came from the agent.
    ASSERT_TRUE(Shows([](const SM_DEV& d) {
        return d.DataValid == 1 && std::string(d.Name) == "Rack UPS";
    })) << line.AgentOutput();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STANDARD; }, WAIT_MS));

    ASSERT_EQ(line.Control("set 1 battery on"), "ok");
    // Tests the single bit, because other status bits may be set along with it.
    EXPECT_TRUE(
        Shows([](const SM_DEV& d) { return (d.UPSShutStatus.StatusWord & ST_ON_BATTERY) != 0; }));

    EXPECT_EQ(line.StopAgent(), 0);
    ASSERT_TRUE(Shows([](const SM_DEV& d) { return d.CommStatus == COMM_TIMEOUT; }));
    EXPECT_STREQ(CurrentDevice.Snapshot().CurrentStateText, ::Text(379));
}

TEST_F(RemoteAgent, APasswordIsAskedForCheckedAndNeverWrittenToTheLog) {
    const char* password = "Sesame-42";
    // The agent's configuration gets the checksum as a decimal number, not the password itself.
    StartAgent({{"System/PasswordProtection", std::to_string(PasswordChecksum(password))}});
    TMainVantor& w = OpenViewer({"-logmax"});
    DirectAddress("127.0.0.1", "1");
    ASSERT_TRUE(w.Control("PanelInsertUDPPassword")->isVisible());
    auto* edit = w.Control<QLineEdit>("EditInsertUDPPassword");
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);

    Type("EditInsertUDPPassword", "wrong");
    rig->Click("ImagePasswordProtection");
    EXPECT_TRUE(w.Control("PanelError")->isVisible());
    EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(701));
    EXPECT_NE(SelectedDevice, SELECT_DIRECT);
    // The field is emptied after a refused password as well as after an accepted one.
    EXPECT_TRUE(edit->text().isEmpty());
    rig->Click("ImageCloseMain");

    DirectAddress("127.0.0.1", "1");
    ASSERT_TRUE(w.Control("PanelInsertUDPPassword")->isVisible());
    Type("EditInsertUDPPassword", password);
    rig->Click("ImagePasswordProtection");
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(SelectedDevice, SELECT_DIRECT);
    ASSERT_TRUE(Shows([](const SM_DEV& d) { return d.DataValid == 1; })) << line.AgentOutput();

    // Ends the viewer before its logs are read, so that they are complete.
    rig.reset();
    int logs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(TestRoot()))
        if (entry.path().filename() == DEBUG_LOG_VIEWER) {
            ++logs;
            std::string log = ReadText(entry.path());
            // Finding the password check in the log shows that this step was logged at all; only
            // then does the password's absence mean something.
            EXPECT_NE(log.find("Check UDP Password"), std::string::npos);
            EXPECT_EQ(log.find(password), std::string::npos);
        }
    // With no log file the loop would check nothing and still pass, so at least one must have been
    // found.
    EXPECT_GT(logs, 0);
}

TEST_F(RemoteAgent, ATypedAddressOrDeviceNumberOutOfBoundsIsRefusedWithAMessage) {
    StartAgent();
    TMainVantor& w = OpenViewer();
    // Message 887 belongs to the address and 888 to the device number. The numbers 0 and 33 are
    // refused in the same way as text that is no number.
    const struct {
        const char* Host;
        const char* Device;
        int Message;
    } cases[] = {
        {"12345678901234567890", "1", 887}, // 20 characters
        {"127.0.0.1", "abc", 888},
        {"127.0.0.1", "0", 888},
        {"127.0.0.1", "33", 888},
    };
    for (const auto& c : cases) {
        DirectAddress(c.Host, c.Device);
        EXPECT_TRUE(w.Control("PanelError")->isVisible()) << c.Host << " " << c.Device;
        EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(c.Message));
        EXPECT_EQ(SelectedDevice, SELECT_NONE);
        rig->Click("ImageCloseMain");
        // The address dialog stays open behind the error message, so both are closed before the
        // next case opens it again.
        rig->Click("ImageReturnIPAddress");
    }
}

TEST_F(RemoteAgent, ABrowseByTheLoopbackBroadcastFindsTheAgentAndItsItemSelectsIt) {
    StartAgent();
    TMainVantor& w = OpenViewer();
    // Two short cycles, so the agent answers twice and the duplicate can be counted.
    BrowseTiming = {2, 500ms, 100ms};
    BrowseType = GET_BROWSEDATA_TO;
    BrowseTarget = "127.255.255.255";
    // Called directly, so the entries can be read as soon as it returns; the window's own browse
    // further down runs while the test goes on.
    RunBrowse();
    std::vector<BROWSE_ENTRY> entries = BrowseEntries();
    ASSERT_EQ(entries.size(), 1u) << line.AgentOutput();
    EXPECT_EQ(entries[0].Sender, "127.0.0.1");
    EXPECT_EQ(UDP_GetText(entries[0].Data.Name), "Rack UPS");
    EXPECT_EQ(BrowseRejected(), 1); // the second cycle's answer repeats the first

    // The window's browse, on the interface chosen from its page.
    BrowseLoopback();
    EXPECT_TRUE(w.BrowseRunning());
    rig->Click("ImageDirectIpNoSelect"); // does nothing meanwhile
    EXPECT_FALSE(w.Control("PanelInsertIpAddress")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.BrowseRunning(); }, WAIT_MS));
    // One item is the rig's local device and the other is the agent just found, appended at the
    // end.
    ASSERT_EQ(w.Items().size(), 2u);
    const TUPSData& item = w.Items().back();
    EXPECT_EQ(item.UPSName, "Rack UPS");
    EXPECT_EQ(item.IpAddress, "127.0.0.1");

    auto* view = w.Control<QListView>("ListViewRemote");
    // The found item is second in Items() but row 0 here, since the remote list has its own model.
    QModelIndex index = view->model()->index(0, 0);
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    // An item from a browse is selected as SELECT_DIRECT, just like a typed address.
    EXPECT_EQ(SelectedDevice, SELECT_DIRECT);
    ASSERT_TRUE(Shows([](const SM_DEV& d) { return d.DataValid == 1; })) << line.AgentOutput();
}

TEST_F(RemoteAgent, EscapeEndsARunningBrowseAtOnce) {
    StartAgent();
    TMainVantor& w = OpenViewer();
    // Nine cycles with 60 s timings would far outlast WAIT_MS, so a browse that ends within the
    // wait was ended by the key.
    BrowseTiming = {9, 60s, 60s};
    BrowseLoopback();
    ASSERT_TRUE(w.BrowseRunning());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.BrowseRunning(); }, WAIT_MS));
}

} // namespace
} // namespace viewer_test
