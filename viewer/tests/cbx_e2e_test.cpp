// CBX systems whose cabinets another agent serves, played by a scripted peer on loopback: the
// built agent polls them for a local system of modular.ini, and the viewer finds a remote one
// by browsing the peer.
#include "line_rig.h"
#include "viewer_rig.h"

#include "common/config/device_type.h"
#include "gui/flow_block.h"
#include "gui/gui_texts.h"
#include "gui/state_colors.h"
#include "viewer/network/browse_table.h"
#include "viewer/network/udp_client.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace viewer_test {
namespace {

using namespace std::chrono_literals;
// An upper limit, not a delay: qWaitFor returns as soon as its condition holds.
constexpr int WAIT_MS = 60000;
// Counted in bytes from the start of UDP_BROWSEDATA.
constexpr std::size_t CABINET_LETTER_AT = 191; // of a browse answer

// Another agent serving the four cabinets A-D of "Remote CBX" as its devices 1-4.
class CabinetPeer {
  public:
    // Builds the socket and all four records before the thread starts. A failed bind does not
    // throw; tests must check Bound() before relying on answers.
    explicit CabinetPeer(WORD port) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        // Listens on all interfaces, so both unicast polls and broadcast browse requests reach the
        // one socket.
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        for (int c = 0; c < 4; ++c) {
            SM_DEV& r = records[c];
            for (int i = 0; i < 4; ++i) {
                r.CbxCabinet[i].Letter = char('A' + i);
                r.CbxCabinetState[i] = 1;
            }
            r.CbxOwnCabinet = char('A' + c);
            // A different voltage per cabinet, 230 for A up to 233 for D, lets a test tell from
            // the screen whose record is shown.
            r.Vin1 = WORD(230 + c);
            r.CbxSystemState = 1;
            r.Status = COMM_OK;
            answering[c] = true;
        }
        // Started last, because Serve uses the socket, the records and the answering flags at
        // once.
        worker = std::thread([this] { Serve(); });
    }
    // The order matters: stop ends the loop, join waits for it, and only then is the socket
    // closed, so the thread never works on a closed descriptor.
    ~CabinetPeer() {
        stop = true;
        worker.join();
        ::close(fd);
    }
    bool Bound() const { return bound; }
    // Takes the cabinet's index, 0 for A, not its device number. It may be called while Serve runs
    // since the flags are atomic; there is no way back to answering.
    void Silence(int cabinet) { answering[cabinet] = false; }

  private:
    void Serve() {
        while (!stop) {
            UDP_RECEIVED r;
            // The bounded wait brings the loop back to its stop check when nothing arrives;
            // without it the join in the destructor could hang.
            if (UDP_ReceiveDatagram(fd, r, 100) != 0) continue;
            UDP_DATAGRAM d;
            if (UDP_ParseDatagram(r.Datagram.Data, r.Datagram.Length, d) != UDP_PARSE_OK) continue;
            // Takes requests only, so answers that reach this port are not answered in turn.
            if (d.Header.RR != UDP_RR_REQUEST) continue;
            int dev = d.Header.Dev;
            if (d.Header.Ident == GET_BROWSEDATA) {
                // One browse request gets a separate datagram from each cabinet still answering,
                // whatever device its header names.
                for (int c = 0; c < 4; ++c)
                    if (answering[c]) Send(r.From, UDP_AnswerHeader(d.Header, 0), Browse(c));
                continue;
            }
            // Device numbers 1 to 4 map to indexes 0 to 3. A number outside that range or a
            // silenced cabinet gets no reply at all, so the asking side has to run into its own
            // timeout.
            if (dev < 1 || dev > 4 || !answering[dev - 1]) continue;
            UDP_HEADER h = UDP_AnswerHeader(d.Header, d.Header.Password);
            if (d.Header.Ident == GET_IDENTIF) {
                UDP_IDENTIF id{};
                UDP_SetText(id.Name, "Remote CBX");
                UDP_SetText(id.IPAddress, "127.0.0.1");
                id.Device = WORD(dev);
                id.DeviceType = DEVTYPE_CBX;
                id.Connection = CONN_TCPIP;
                Send(r.From, h, id);
            } else if (d.Header.Ident == GET_DEVDATA) {
                UDP_DEVDATA image{};
                // Sends the front part of the record as raw bytes; SM_DEV must be at least as
                // large as Image or this reads past its end.
                std::memcpy(image.Image, &records[dev - 1], sizeof image.Image);
                Send(r.From, h, image);
            }
        }
    }
    UDP_BROWSEDATA Browse(int c) const {
        UDP_BROWSEDATA b{};
        UDP_SetText(b.Name, "Remote CBX");
        UDP_SetText(b.HostIP, "127.0.0.1");
        b.DeviceType = DEVTYPE_CBX;
        b.Connection = CONN_TCPIP;
        // Must agree with the dev - 1 in Serve: a browser that polls this number gets the record
        // with the same letter.
        b.Device = WORD(c + 1);
        // The cabinet's letter lies inside the link text.
        UDP_SetText(b.CommText, "Cabinet-");
        // Written after the text so that UDP_SetText cannot overwrite it.
        reinterpret_cast<BYTE*>(&b)[CABINET_LETTER_AT] = BYTE('A' + c);
        return b;
    }
    // Sends the payload's bytes as they lie in memory, so T has to be a plain structure without
    // pointers. If the datagram cannot be built, nothing is sent and the asker sees silence.
    template <typename T> void Send(const UDP_PEER& to, const UDP_HEADER& h, const T& payload) {
        UDP_BUFFER b;
        if (UDP_BuildDatagram(h, &payload, sizeof payload, b)) UDP_SendDatagram(fd, to, b);
    }

    int fd = -1;
    bool bound = false;
    // Written only in the constructor, before the thread exists, and just read afterwards; that is
    // why no lock guards them.
    SM_DEV records[4]{};
    std::atomic<bool> answering[4];
    std::atomic<bool> stop{false};
    std::thread worker;
};

// Four ini sections that point at the peer: c = 2 gives [UPS_02], "Cabinet C", Device=3. The
// section number is the local index, one below the peer's device number.
std::string CabinetSections() {
    std::string text;
    for (int c = 0; c < 4; ++c)
        text += "[UPS_0" + std::to_string(c) + "]\nName=\"Cabinet " + char('A' + c) +
                "\"\nType=\"KAVOR5000000\"\nConnection=3\nIPAddress=\"127.0.0.1\"\nDevice=" +
                std::to_string(c + 1) + "\n\n";
    return text;
}

// Reads the letter from the current device's data, not from a label, so it tells which record has
// really arrived and not just which cabinet was clicked.
char ShownCabinet() {
    return CurrentDevice.Snapshot().CbxOwnCabinet;
}

TEST(CbxEndToEnd, LocalSystemOfRemoteCabinetsFollowsClicksAndASilentCabinet) {
    WORD port = FreeUdpPort();
    ASSERT_NE(port, 0);
    CabinetPeer peer(port);
    ASSERT_TRUE(peer.Bound());
    agent_test::AgentSandbox box;
    fs::path data = box.DataFolder();
    std::string ini = agent_test::ReadFile(data / "kestrel.ini");
    ASSERT_TRUE(ReplaceSampleDevice(ini, CabinetSections()));
    // The agent has to poll the port the peer is bound to. All ini edits must be on disk before
    // box.Start below.
    ASSERT_TRUE(SetIniKey(ini, "Network/Port", std::to_string(port)));
    ASSERT_TRUE(SetIniKey(ini, "Network/CheckRate", "1"));
    std::ofstream(data / "kestrel.ini", std::ios::binary) << ini;
    std::ofstream(data / "modular.ini", std::ios::binary)
        << "[Mod_00]\nName=\"CBX 1\"\nBPUIndex1=1\nBPUIndex2=2\nBPUIndex3=3\nBPUIndex4=4\n";
    agent_test::AgentProcess agent = box.Start({"-debug"});

    ViewerRig rig;
    ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1);
    // The viewer gets the same two configuration files as the agent, before Open, so that both
    // number the devices alike. The instance name set above has to be in place by then too, for
    // the viewer to find this agent's block.
    rig.ini = ini;
    rig.WriteFile("modular.ini", agent_test::ReadFile(data / "modular.ini"));
    TMainVantor& w = rig.Open();
    // The four configured cabinets appear as one item, the system.
    ASSERT_EQ(w.Items().size(), 1u);
    // Device 3 is cabinet D, the last one. Waiting for its valid data shows that the agent runs
    // and has reached the peer; the agent's output is printed if it does not.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            SM_HEADER* h = ViewerHeader();
            const SM_DEV* d = ViewerDevice(3);
            return h && ReadFlag(h->Running) && d && d->DataValid == 1;
        },
        WAIT_MS))
        << agent_test::ReadFile(box.Output());
    rig.ClickLocal(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STANDARD; }, WAIT_MS));
    rig.Click("ImageStandardSystem");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_CBX; }, WAIT_MS));
    EXPECT_EQ(ShownCabinet(), 'A');

    rig.Click("ImageCBXCabinetC");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.Page() == PAGE_CBX && ShownCabinet() == 'C'; }, WAIT_MS));
    // Index 2 is section [UPS_02], which is cabinet C.
    EXPECT_EQ(SelectedDevice.load(), 2);

    // Cabinet C goes silent: its path turns red and the view lands on cabinet A.
    peer.Silence(2);
    auto* path = w.Control<FlowBlock>("PathCBXNetworkC");
    ASSERT_TRUE(QTest::qWaitFor([&] { return path->Color().rgba() == COLOR_ALARM; }, WAIT_MS))
        << agent_test::ReadFile(box.Output());
    // The selection moves first and the view follows once cabinet A's data is in, hence two
    // separate waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return SelectedDevice.load() == 0; }, WAIT_MS));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return ShownCabinet() == 'A' && w.Page() == PAGE_CBX; }, WAIT_MS));
    EXPECT_EQ(w.Control<FlowBlock>("PathCBXNetworkA")->Color().rgba(), COLOR_NORMAL);
    ::kill(agent.pid, SIGTERM);
    // Waits for the agent to exit, so it is gone before the sandbox is destroyed.
    agent.Wait();
}

// Gives each test its own peer on a free port and points the viewer at it. No agent is involved:
// the viewer does the browsing and polling itself. The shortened timings are globals, so TearDown
// must restore their defaults for the tests that run after these.
struct RemoteCbx : ::testing::Test {
    void SetUp() override {
        port = FreeUdpPort();
        ASSERT_NE(port, 0);
        peer = std::make_unique<CabinetPeer>(port);
        ASSERT_TRUE(peer->Bound());
        rig.Set("Network/Port", std::to_string(port));
        rig.Set("Network/CheckRate", "1");
        // Silent cabinets cost a full timeout each, so a short one keeps the tests quick.
        UdpClientTiming.AnswerTimeout = 1s;
        BrowseTiming.Cycles = 2;
        BrowseTiming.Cycle = 1s;
    }
    void TearDown() override {
        UdpClientTiming = UDP_CLIENT_TIMING{};
        BrowseTiming = BROWSE_TIMING{};
    }
    WORD port = 0;
    std::unique_ptr<CabinetPeer> peer;
    ViewerRig rig;
};

TEST_F(RemoteCbx, BrowsedSystemSelectsItsCabinetsThroughTheProbe) {
    rig.MakeAgentBlock();
    TMainVantor& w = rig.Open();
    rig.Click("ImageSelectNetwork");
    auto* list = w.Control<QListWidget>("ListBoxDevices");
    // Exactly one row must end with the loopback address and name; choosing it sends the browse to
    // where the peer listens.
    QList<QListWidgetItem*> lo = list->findItems(" - 127.0.0.1 - lo", Qt::MatchEndsWith);
    ASSERT_EQ(lo.size(), 1) << "no loopback row";
    list->setCurrentItem(lo[0]);
    rig.Click("ImageReturnSelectNetworkInterface");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.BrowseRunning(); }, WAIT_MS));
    const TUPSData& system = w.Items().back();
    // Four answers came in, one per cabinet, and were joined into this single remote item.
    ASSERT_EQ(system.Type, KRXREMOTE);
    EXPECT_EQ(system.UPSName, "Remote CBX");

    auto* view = w.Control<QListView>("ListViewRemote");
    QModelIndex index = view->model()->index(0, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    // A remote device has no local index: the selection holds this marker, and RemoteDeviceNumber
    // says which device of the peer is read.
    ASSERT_EQ(SelectedDevice, SELECT_DIRECT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STANDARD; }, WAIT_MS));
    EXPECT_EQ(RemoteDeviceNumber, 1);
    rig.Click("ImageStandardSystem");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_CBX; }, WAIT_MS));
    EXPECT_EQ(ShownCabinet(), 'A');
    EXPECT_EQ(w.Control<FlowBlock>("PathCBXNetworkA")->Color().rgba(), COLOR_NORMAL);
    // Only the cabinet being read has a known state. B does answer, but it is not polled, so its
    // path keeps the no-data colour; A falls back to it once D is chosen.
    EXPECT_EQ(w.Control<FlowBlock>("PathCBXNetworkB")->Color().rgba(), COLOR_NO_DATA);
    // The chosen remote item carries the values of the cabinet shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(w, "LabelCBXVin1") == "230"; }, WAIT_MS));

    rig.Click("ImageCBXCabinetD");
    // The number changes at once with the click, before D's data arrives: D is the peer's device
    // 4, and its voltage is 230 + 3 = 233.
    EXPECT_EQ(RemoteDeviceNumber, 4);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.Page() == PAGE_CBX && ShownCabinet() == 'D'; }, WAIT_MS));
    EXPECT_EQ(w.Control<FlowBlock>("PathCBXNetworkD")->Color().rgba(), COLOR_NORMAL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Text(w, "LabelCBXVin1") == "233"; }, WAIT_MS));
    EXPECT_EQ(w.Control<FlowBlock>("PathCBXNetworkA")->Color().rgba(), COLOR_NO_DATA);
}

TEST_F(RemoteCbx, DirectModeShowsOnlyTheCabinetItReads) {
    rig.MakeAgentBlock();
    TMainVantor& w = rig.Open();
    rig.Click("ImageDirectIpNoSelect");
    // Clears the field first, as keyClicks adds to the text already there.
    auto type = [&](const char* edit, const QString& text) {
        auto* e = w.Control<QLineEdit>(edit);
        e->clear();
        QTest::keyClicks(e, text);
    };
    type("EditInsertIpAddress", "127.0.0.1");
    // Device 2 of the peer is cabinet B.
    type("EditInsertIpDevice", "2");
    rig.Click("ImageIpAddress");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_STANDARD; }, WAIT_MS));
    EXPECT_EQ(w.Items().back().UPSImage, ICON_CBX_SYSTEM); // the item shows it is a CBX
    rig.Click("ImageStandardSystem");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Page() == PAGE_CBX; }, WAIT_MS));
    EXPECT_EQ(ShownCabinet(), 'B');
    // Direct mode knows one device only, so another cabinet cannot be reached: the click brings up
    // an error, and both the page and device number 2 stay as they were.
    rig.Click("ImageCBXCabinetA");
    EXPECT_TRUE(w.Control("PanelError")->isVisible());
    EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(855));
    EXPECT_EQ(w.Page(), PAGE_CBX);
    rig.Click("ImageCloseMain");
    EXPECT_FALSE(w.Control("PanelError")->isVisible());
    EXPECT_EQ(w.Page(), PAGE_CBX);
    EXPECT_EQ(RemoteDeviceNumber, 2);
}

} // namespace
} // namespace viewer_test
