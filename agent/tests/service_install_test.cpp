// -install, -remove, -start and -stop as real processes, into a temporary install root.
#include "agent_process.h"

#include <chrono>
#include <fstream>
#include <thread>

using namespace agent_test;

namespace {

// A missing folder counts as empty: the error-code form of is_directory does not throw, and the
// early return keeps the iterator away from a path that is not there. Entries of every kind count,
// subfolders too.
size_t FileCount(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The box must stay the first member: the paths below are built from it, and members are
// initialised in the order of their declaration. Each test gets a new fixture, and with it its own
// install root.
struct ServiceInstallTest : ::testing::Test {
    AgentSandbox box;
    // The part after the slash is relative on purpose. Joined to an absolute path such as /etc,
    // the install root would be dropped and the path would point into the real system.
    fs::path unit = box.InstallRoot() / "etc/systemd/system/warden.service";
    fs::path autostart = box.InstallRoot() / "etc/xdg/autostart/wardusr.desktop";
    fs::path systemctlLog = box.root / "systemctl.log";

    // Makes the install root look like a systemd system, with a stand-in systemctl that
    // logs its arguments and answers is-active with the given code.
    void PretendSystemd(int isActive) {
        fs::create_directories(box.InstallRoot() / "run/systemd/system");
        fs::path script = box.root / "systemctl";
        // The stream is a temporary, so the script is closed at the end of this statement; Linux
        // refuses to execute a file that is still open for writing. Each call is logged as one
        // line before the exit code is chosen: with 3, "is-active --quiet warden.service" is
        // logged and answered with 3, while "start warden.service" is logged and answered with 0.
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << systemctlLog.string()
                              << "'\n[ \"$1\" = is-active ] && exit " << isActive << "\nexit 0\n";
        fs::permissions(script, fs::perms::owner_all);
        box.env["KESTREL_SYSTEMCTL"] = script.string();
    }
};

// The agent released its pid file, so it is exiting; whoever reaps it (init, or a subreaper)
// may do so a little later, and until then it is a zombie.
bool ProcessEnded(int pid) {
    // Fifty looks 100 ms apart give the process about five seconds to end.
    for (int i = 0; i < 50; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // No readable line means that the /proc entry is gone, so the process has been reaped.
        if (!std::getline(stat, line)) return true;
        // The command name stands in parentheses and may itself hold spaces or a closing one, so
        // the last one is searched. In "12 (a) b) Z 1" the state is the Z two characters after it.
        auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

// Both installs must end in the same two files. The second passes an argument, which must change
// neither the exit code nor the number of files.
TEST_F(ServiceInstallTest, InstallTwiceLeavesOneUnitAndOneAutostartEntryAndRemoveDeletesBoth) {
    ASSERT_EQ(box.Run({"-install"}), 0);
    ASSERT_EQ(box.Run({"-install", "SomeGroup"}), 0);
    EXPECT_NE(ReadFile(box.Output()).find("Warden - UPS Monitor installed.\n"), std::string::npos);

    std::string unitText = ReadFile(unit);
    // The line breaks on both sides make this match a whole line, so nothing may precede the key
    // or follow the closing quote.
    EXPECT_NE(unitText.find("\nExecStart=\"" + AgentSandbox::Program() + "\"\n"), std::string::npos)
        << unitText;
    EXPECT_NE(unitText.find("\nType=notify\n"), std::string::npos);
    EXPECT_NE(unitText.find("\nDescription=Warden - UPS Monitor\n"), std::string::npos);
    std::string entry = ReadFile(autostart);
    // The autostart entry names the companion in the agent's own folder, not the agent itself.
    std::string companion = fs::path(AgentSandbox::Program()).parent_path() / "wardusr";
    EXPECT_NE(entry.find("\nExec=\"" + companion + "\"\n"), std::string::npos) << entry;
    // Counting the folder's entries also finds a second unit written under another name, which a
    // look at the expected path alone would miss.
    EXPECT_EQ(FileCount(unit.parent_path()), 1u);
    EXPECT_EQ(FileCount(autostart.parent_path()), 1u);

    ASSERT_EQ(box.Run({"-remove"}), 0);
    std::string output = ReadFile(box.Output());
    EXPECT_NE(output.find("\nDelete service\nWarden - UPS Monitor removed.\n"), std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(unit));
    EXPECT_FALSE(fs::exists(autostart));

    ASSERT_EQ(box.Run({"-remove"}), 0); // nothing left to remove
    EXPECT_NE(ReadFile(box.Output()).find("OpenService failed - "), std::string::npos);
}

TEST_F(ServiceInstallTest, PathsAreQuotedForTheUnitAndTheDesktopEntry) {
    // The agent installed from a folder whose name holds characters both files treat specially.
    fs::path folder = box.root / "odd $dir %x";
    fs::create_directories(folder);
    // Only the agent is copied. The desktop entry is still expected to name wardusr in this
    // folder, so the path comes from the agent's place and the companion need not exist.
    fs::copy_file(AgentSandbox::Program(), folder / "wardsvc");
    std::string base = box.root.string() + "/odd ";
    ASSERT_EQ(box.Run({"-install"}, (folder / "wardsvc").string()), 0);
    // In the unit the percent sign is doubled and the dollar sign stays as it is: "odd $dir %x"
    // becomes "odd $dir %%x".
    EXPECT_NE(ReadFile(unit).find("\nExecStart=\"" + base + "$dir %%x/wardsvc\"\n"),
              std::string::npos)
        << ReadFile(unit);
    // The desktop entry doubles the percent sign too, but also wants two backslashes before the
    // dollar sign; the four in this literal are two in the file.
    EXPECT_NE(ReadFile(autostart).find("\nExec=\"" + base + "\\\\$dir %%x/wardusr\"\n"),
              std::string::npos)
        << ReadFile(autostart);
}

TEST_F(ServiceInstallTest, UnderSystemdTheActionsGoThroughSystemctl) {
    PretendSystemd(3); // the unit is not active
    ASSERT_EQ(box.Run({"-install1"}), 0);
    EXPECT_FALSE(fs::exists(autostart)); // -install1: no companion autostart
    ASSERT_EQ(box.Run({"-install"}), 0);
    ASSERT_EQ(box.Run({"-start"}), 0);
    ASSERT_EQ(box.Run({"-stop"}), 0); // not active: nothing to stop
    EXPECT_EQ(ReadFile(box.Output()).find("Stopping"), std::string::npos);
    ASSERT_EQ(box.Run({"-remove"}), 0);
    // The whole log is compared, so an additional call or another order fails. -install1 gives the
    // first reload, -install the second and the enable, -start the start, and -stop only the
    // question. -remove asks again, skips the stop, disables the unit and reloads.
    EXPECT_EQ(ReadFile(systemctlLog), "daemon-reload\n"
                                      "daemon-reload\n"
                                      "enable --quiet warden.service\n"
                                      "start warden.service\n"
                                      "is-active --quiet warden.service\n"
                                      "is-active --quiet warden.service\n"
                                      "disable --quiet warden.service\n"
                                      "daemon-reload\n");
    EXPECT_TRUE(fs::exists(box.InstallRoot() / "run/systemd/system"));
}

TEST_F(ServiceInstallTest, UnderSystemdAnActiveUnitIsStoppedFirst) {
    PretendSystemd(0); // active
    ASSERT_EQ(box.Run({"-install1"}), 0);
    ASSERT_EQ(box.Run({"-stop"}), 0);
    EXPECT_NE(ReadFile(box.Output())
                  .find("Stopping Warden - UPS Monitor\n"
                        "Warden - UPS Monitor stopped.\n"),
              std::string::npos);
    ASSERT_EQ(box.Run({"-remove"}), 0);
    EXPECT_EQ(ReadFile(systemctlLog), "daemon-reload\n"
                                      "is-active --quiet warden.service\n"
                                      "stop warden.service\n"
                                      "is-active --quiet warden.service\n"
                                      "stop warden.service\n"
                                      "disable --quiet warden.service\n"
                                      "daemon-reload\n");
}

TEST_F(ServiceInstallTest, WithoutSystemdStartAndStopUseThePidFile) {
    ASSERT_EQ(box.Run({"-start"}), 0);
    fs::path pidFile = box.RuntimeFolder() / "wardsvc.pid";
    ASSERT_TRUE(fs::exists(pidFile));
    // Read while the agent runs, because the number is needed after -stop to look the process up.
    int pid = std::stoi(ReadFile(pidFile));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(box.Run({"-start"}), 0); // already running: still one agent
    // An unchanged number shows that the second -start neither replaced the agent nor wrote the
    // file for another one.
    EXPECT_EQ(std::stoi(ReadFile(pidFile)), pid);

    ASSERT_EQ(box.Run({"-stop"}), 0);
    std::string output = ReadFile(box.Output());
    EXPECT_NE(output.find("Stopping Warden - UPS Monitor\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Warden - UPS Monitor stopped.\n"), std::string::npos) << output;
    EXPECT_TRUE(ProcessEnded(pid)) << "the agent still runs";
}
