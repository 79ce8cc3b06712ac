/*
 * Checks the shell script that is written for a shutdown, and the save that writes it together
 * with the settings. The script text is compared with golden files and, case by case, with the
 * expected arguments of its single command. The name checks are tested alone and then through
 * SaveFiles, where one refused name must stop the writing of both files. The last tests make the
 * writing itself fail, first through a missing folder and then in a child process without root's
 * rights.
 */
#include "vmtether/save_files.h"
#include "vmtether/shutdown_file.h"
#include "vmtether/tests/test_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The slash at the end is needed, because the program's name is appended to this text directly.
const std::string PROGRAMS = "/usr/bin/";

// The dependent machines name their hosts in the opposite order to the server list, so a mix-up of
// -hosts and -vmhost shows in the expected text.
HYPERV_SETTINGS TwoMachines() {
    HYPERV_SETTINGS s;
    s.Servers = {{"HV1", "", "admin", "pw", 0}, {"HV2", "", "admin", "pw", 0}};
    s.DependentVms = {{"SQL", "SQL", 1, 30, "HV2"}, {"WEB", "WEB", 1, 10, "HV1"}};
    s.Vms = {{"LEFT", "LEFT", 1, 10, "HV1"}}; // retrieved, not chosen: not in the file
    s.TestScript = false;
    return s;
}

// The test switch is on in a new settings object, so it is turned off here to get a real run.
HYPERV_SETTINGS Empty() {
    HYPERV_SETTINGS s;
    s.TestScript = false;
    return s;
}

// The command line after the program's path.
std::string Arguments(const HYPERV_SETTINGS& s) {
    std::string text = ShutdownFileText(s, PROGRAMS);
    std::string head = "exec '/usr/bin/hvshutdown' ";
    // The rest of the file is returned down to its last line feed, so text after the command would
    // also fail a comparison. Without the expected head the whole script comes back, and the
    // failure message then shows it.
    auto at = text.find(head);
    return at == std::string::npos ? text : text.substr(at + head.size());
}

TEST(ShutdownFile, WritesBothExamplesAsTheGoldenFiles) {
    auto folder = TestFolder("shutgolden");
    struct Case {
        HYPERV_SETTINGS settings;
        const char* golden;
    } cases[] = {{TwoMachines(), "ups_shut_two_machines.bat"}, {Empty(), "ups_shut_empty.bat"}};
    for (const Case& c : cases) {
        auto path = folder / c.golden;
        ASSERT_EQ(WriteShutdownFile(c.settings, path, PROGRAMS), 0);
        EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(GoldenPath(c.golden))) << c.golden;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u); // the agent runs only root's files without g/o write
    }
}

// The test switch is written inverted: TestScript true gives "-run false". Names, delays and hosts
// of the dependent machines are three parallel lists, so swapping SQL and WEB must turn 30,10 into
// 10,30 and 'HV2','HV1' into 'HV1','HV2', while -hosts keeps the order of the servers.
TEST(ShutdownFile, ArgumentsFollowTheSwitchesAndTheDependentOrder) {
    struct Case {
        const char* what;
        void (*change)(HYPERV_SETTINGS&);
        const char* arguments;
    } cases[] = {
        {"test switch on", [](HYPERV_SETTINGS& s) { s.TestScript = true; },
         "-hosts 'HV1','HV2' -run false -loop 3 -sleep 15 -vms 'SQL','WEB' -vmdelay 30,10 "
         "-vmhost 'HV2','HV1'\n"},
        {"empty loop counter", [](HYPERV_SETTINGS& s) { s.LoopCounter = 0; },
         "-hosts 'HV1','HV2' -run true -loop 0 -sleep 15 -vms 'SQL','WEB' -vmdelay 30,10 "
         "-vmhost 'HV2','HV1'\n"},
        {"one machine", [](HYPERV_SETTINGS& s) { s.DependentVms.resize(1); },
         "-hosts 'HV1','HV2' -run true -loop 3 -sleep 15 -vms 'SQL' -vmdelay 30 -vmhost 'HV2'\n"},
        {"moved order", [](HYPERV_SETTINGS& s) { std::swap(s.DependentVms[0], s.DependentVms[1]); },
         "-hosts 'HV1','HV2' -run true -loop 3 -sleep 15 -vms 'WEB','SQL' -vmdelay 10,30 "
         "-vmhost 'HV1','HV2'\n"},
        {"host with a port", [](HYPERV_SETTINGS& s) { s.Servers[0].ServerName = "10.0.0.5:5986"; },
         "-hosts '10.0.0.5:5986','HV2' -run true -loop 3 -sleep 15 -vms 'SQL','WEB' -vmdelay "
         "30,10 -vmhost 'HV2','HV1'\n"},
    };
    for (const Case& c : cases) {
        // Starts from a new copy for every case, so that one change does not carry over into the
        // next.
        HYPERV_SETTINGS s = TwoMachines();
        c.change(s);
        EXPECT_EQ(Arguments(s), c.arguments) << c.what;
    }
}

// Inside single quotes the shell leaves $HOME as it is. A single quote in the path has to close
// the quoting, add an escaped quote and open it again, which gives '\''. A carriage return would
// become part of the last argument, so the text must hold none.
TEST(ShutdownFile, TheProgramPathIsQuotedForTheShell) {
    std::string text = ShutdownFileText(Empty(), "/opt/it's $HOME/");
    EXPECT_NE(text.find("exec '/opt/it'\\''s $HOME/hvshutdown' -hosts"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(ShutdownFile, OnlyStrictNamesPass) {
    struct Case {
        const char* name;
        bool host, machine;
    } cases[] = {
        {"HV1", true, true},
        {"hv-1.corp.example", true, true},
        {"127.0.0.2:5986", true, false},
        {"SQL (prod)+_2", false, true},
        {"a:b", false, false},
        {"HV1:", false, false},
        {"", false, false},
        {"O'Neil", false, false},
        {"say \"hi\"", false, false},
        {"a,b", false, false},
        {"`reboot`", false, false},
        {"$(reboot)", false, false},
        {"\xE2\x80\x98quoted\xE2\x80\x99", false, false}, // U+2018, U+2019
        {"\xE2\x80\x9E", false, false},                   // U+201E
        {"50%", false, false},
        {"line\nbreak", false, false},
        {"M\xC3\xA1quina", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeHostName(c.name), c.host) << c.name;
        EXPECT_EQ(IsSafeMachineName(c.name), c.machine) << c.name;
    }
}

// The first save sets the contents to compare with. The cases then put a bad name in a server, in
// a dependent machine and in that machine's host, because all three reach the command line. A
// single line feed at the end is enough for a refusal.
TEST(SaveFiles, ARefusedNameLeavesBothFilesAsTheyWere) {
    auto folder = TestFolder("refused");
    SAVE_PATHS paths{folder / "ups_shut.bat", folder / "vmtether.conf", folder / "vmtether.secrets",
                     PROGRAMS};
    ASSERT_EQ(SaveFiles(TwoMachines(), paths).Error, 0);
    std::string shut = ReadWholeFile(paths.ShutdownFile), conf = ReadWholeFile(paths.SettingsFile);
    struct Case {
        void (*change)(HYPERV_SETTINGS&);
        const char* refused;
    } cases[] = {
        {[](HYPERV_SETTINGS& s) { s.Servers[1].ServerName = "HV2'; reboot; '"; },
         "HV2'; reboot; '"},
        {[](HYPERV_SETTINGS& s) { s.DependentVms[0].VmsName = "SQL\",x"; }, "SQL\",x"},
        {[](HYPERV_SETTINGS& s) { s.DependentVms[1].HostName = "HV1\n"; }, "HV1\n"},
    };
    for (const Case& c : cases) {
        HYPERV_SETTINGS s = TwoMachines();
        c.change(s);
        SAVE_RESULT result = SaveFiles(s, paths);
        // The refused name comes back unchanged and just once, and the valid names are not listed
        // with it.
        ASSERT_EQ(result.Refused, std::vector<std::string>{c.refused});
        EXPECT_EQ(ReadWholeFile(paths.ShutdownFile), shut);
        EXPECT_EQ(ReadWholeFile(paths.SettingsFile), conf);
    }
}

TEST(SaveFiles, AFailedShutdownFileStillWritesTheSettingsAndLeavesNoTemporaryFile) {
    auto folder = TestFolder("failed");
    SAVE_PATHS paths{folder / "missing" / "ups_shut.bat", folder / "vmtether.conf",
                     folder / "vmtether.secrets", PROGRAMS};
    // The error of the shutdown file is reported although the settings were written after all.
    EXPECT_EQ(SaveFiles(TwoMachines(), paths).Error, ENOENT);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"vmtether.conf", "vmtether.secrets"}));
}

} // namespace

namespace {

// Without root's rights both files are refused as access denied (the window's text 10).
TEST(SaveFiles, AnUnprivilegedSaveIsAccessDenied) {
    auto folder = TestFolder("unprivileged");
    ::chmod(folder.c_str(), 0755);
    SAVE_PATHS paths{folder / "ups_shut.bat", folder / "vmtether.conf", folder / "vmtether.secrets",
                     "/usr/bin/"};
    // The rights are dropped in a child because a process that has given up root cannot take it
    // back, and later tests still need the old rights.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process may no longer change its group. The child
        // leaves through _exit, since a normal exit would also run the static cleanup that removes
        // the shared test folder. Status 99 means that the rights could not be dropped and no save
        // was tried.
        bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        HYPERV_SETTINGS settings;
        ::_exit(dropped ? SaveFiles(settings, paths).Error : 99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Without root the child cannot change its ids and ends with 99, so the error code is checked
    // for root alone.
    if (::getuid() == 0) {
        // Access denied is reported as 5 and not as Linux's EACCES, which is 13.
        EXPECT_EQ(WEXITSTATUS(status), 5);
    }
    EXPECT_FALSE(std::filesystem::exists(paths.ShutdownFile));
    EXPECT_FALSE(std::filesystem::exists(paths.SettingsFile));
}

} // namespace
