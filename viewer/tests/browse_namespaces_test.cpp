// A browse across hosts: network namespaces of this test's own, joined through a bridge by
// veth pairs on a private /24 that exists only inside them. Two agents on two hosts serve
// their UPS; the viewer's host finds both by the plain broadcast and by its interface's
// directed broadcast. Needs root; skips without it.
#include "line_rig.h"
#include "viewer_rig.h"

#include "viewer/network/browse_table.h"
#include "viewer/network/udp_client.h"

#include <QListWidget>
#include <fcntl.h>
#include <sched.h>

namespace viewer_test {
namespace {

using namespace std::chrono_literals;

constexpr int WAIT_MS = 60000;
constexpr const char* SUBNET = "10.231.7.";

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The namespaces: the viewer's host, two agent hosts and a switch with the bridge.
class Hosts {
  public:
    Hosts() {
        std::string tag = "kvn" + std::to_string(::getpid());
        for (const char* role : {"v", "a", "b", "s"}) names.push_back(tag + role);
    }
    ~Hosts() {
        for (const std::string& name : names) Run("ip netns del " + name);
    }
    std::string Viewer() const { return names[0]; }
    std::string Agent(int i) const { return names[1 + i]; }

    // "" when the network is up, else the command that failed.
    std::string Build() {
        std::string sw = names[3];
        std::vector<std::string> commands;
        for (const std::string& name : names) commands.push_back("ip netns add " + name);
        commands.push_back("ip -n " + sw + " link add br0 type bridge");
        commands.push_back("ip -n " + sw + " link set br0 up");
        const char* hostAddress[] = {"1", "2", "3"};
        for (int h = 0; h < 3; ++h) {
            std::string host = names[h], port = "p" + std::to_string(h);
            commands.push_back("ip -n " + sw + " link add " + port +
                               " type veth peer name kv0 netns " + host);
            commands.push_back("ip -n " + sw + " link set " + port + " master br0 up");
            commands.push_back("ip -n " + host + " addr add " + SUBNET + hostAddress[h] +
                               "/24 dev kv0");
            commands.push_back("ip -n " + host + " link set kv0 up");
            commands.push_back("ip -n " + host + " link set lo up");
        }
        // The plain broadcast leaves by the default route.
        commands.push_back("ip -n " + names[0] + " route add default dev kv0");
        for (const std::string& command : commands)
            if (!Run(command)) return command;
        return "";
    }

  private:
    std::vector<std::string> names;
};

// This thread's network namespace for the scope: sockets made meanwhile stay in it.
class InNamespace {
  public:
    explicit InNamespace(const std::string& name) {
        home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        entered = home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) ::close(target);
    }
    ~InNamespace() {
        if (entered) ::setns(home, CLONE_NEWNET);
        if (home >= 0) ::close(home);
    }
    bool Entered() const { return entered; }

  private:
    int home = -1;
    bool entered = false;
};

TEST(BrowseAcrossHosts, TwoAgentsAnswerThePlainAndTheDirectedBroadcast) {
    if (::getuid() != 0) GTEST_SKIP() << "network namespaces need root";
    Hosts hosts;
    ASSERT_EQ(hosts.Build(), "");
    WORD port = FreeUdpPort();
    ASSERT_NE(port, 0);
    agent_test::LineRig lines[2];
    for (int i = 0; i < 2; ++i) {
        lines[i].program = "/usr/sbin/ip";
        lines[i].agentArgs = {"netns", "exec", hosts.Agent(i), agent_test::AgentSandbox::Program(),
                              "-debug"};
        // Each rig opens its agent's block under its own instance.
        ::setenv("KESTREL_INSTANCE", lines[i].box.instance.c_str(), 1);
        std::string name = i == 0 ? "UPS on A" : "UPS on B";
        ASSERT_EQ(lines[i].Start({{"14:0", name, "MORVA1000LCD", 0}},
                                 {{"Network/Server", "1"},
                                  {"Network/Port", std::to_string(port)},
                                  {"Network/CheckRate", "1"}}),
                  "");
    }

    InNamespace viewerHost(hosts.Viewer());
    ASSERT_TRUE(viewerHost.Entered());
    ViewerRig rig;
    rig.Set("Network/Port", std::to_string(port));
    TMainVantor& w = rig.Open();
    BrowseTiming = {3, 700ms, 200ms};
    auto browsed = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.BrowseRunning(); }, WAIT_MS));
        std::vector<std::pair<QString, QString>> found;
        for (const TUPSData& item : w.Items())
            if (!IsLocalKind(item.Type)) found.emplace_back(item.UPSName, item.IpAddress);
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::pair<QString, QString>> both{{"UPS on A", QString(SUBNET) + "2"},
                                                        {"UPS on B", QString(SUBNET) + "3"}};

    rig.Click("ImageBrowseNoSelect");
    EXPECT_EQ(browsed(), both) << lines[0].AgentOutput() << lines[1].AgentOutput();

    // The interface page lists the veth with its address; choosing it browses its subnet.
    rig.Click("ImageSelectNetwork");
    auto* list = w.Control<QListWidget>("ListBoxDevices");
    QList<QListWidgetItem*> veth =
        list->findItems(QString(" - ") + SUBNET + "1 - kv0", Qt::MatchEndsWith);
    ASSERT_EQ(veth.size(), 1);
    list->setCurrentItem(veth[0]);
    rig.Click("ImageReturnSelectNetworkInterface");
    EXPECT_EQ(BrowseTarget, std::string(SUBNET) + "255");
    EXPECT_EQ(browsed(), both);
    BrowseTiming = BROWSE_TIMING{};
}

} // namespace
} // namespace viewer_test
