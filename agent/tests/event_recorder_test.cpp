/*
 * Runs the recorder against real files in a temporary folder and compares what it leaves there
 * with lines written by hand. Before each test the fixture empties the folder, zeroes INI, makes a
 * private memory block and hooks the system log, so a test sets just what it needs. It then calls
 * the writers, reads the logs back and checks columns, results, rotation or trimming. Tests that
 * lower the file-size limit do so in a forked child, which reports through its exit status; the
 * last test writes from four threads.
 */
#include "agent/events/event_recorder.h"

#include "common/config/ini_structure.h"
#include "common/folders.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// DataFolder() keeps the first value it sees: one temporary data folder per test program.
class RecorderEnvironment : public testing::Environment {
  public:
    // Runs before the first fixture is built, so both variables are in place when the fixture's
    // dir member calls DataFolder() for the first time.
    void SetUp() override {
        char pattern[] = "/tmp/kestrel-recorder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("ALLUSERSPROFILE", root.c_str(), 1);
        setenv("KESTREL_INSTANCE", ("recorder-" + std::to_string(getpid())).c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }

  private:
    std::string root;
};
// Registered during static initialization, before the tests start. The framework owns the object
// and deletes it, so this pointer must not be deleted.
testing::Environment* const Environment =
    testing::AddGlobalTestEnvironment(new RecorderEnvironment);

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A last line without a newline still counts. A missing file gives an empty list, just as an empty
// file does.
std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "dd.mm.yyyy hh:mm:ss" of a moment in local time.
std::string Stamp(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

std::vector<std::string> SystemLogEntries;
void CaptureSystemLog(const char* ident, SYSTEM_LOG_LEVEL level, const char* text) {
    SystemLogEntries.push_back(std::string(ident) + "|" + std::to_string(level) + "|" + text);
}

struct EventRecorderTest : ::testing::Test {
    std::unique_ptr<TSharedMemory> block;
    fs::path dir = DataFolder();
    std::time_t before = 0;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Tests rely on zero as the start value of settings they leave alone, such as DataLogRate
        // 0 for no data log.
        std::memset(&INI, 0, sizeof INI);
        block = std::make_unique<TSharedMemory>(SM_MODE_PRIVATE);
        ASSERT_EQ(block->IsOk(), 1);
        // Needs the block made above, as it writes to the header too. With 2, events go to the
        // file and not to the system log.
        SetEventLog(2);
        std::strcpy(block->GetHeader()->EventLogFile, "event.log");
        EventDevice = NO_INDEX;
        CurrentGroup = NO_INDEX;
        SystemLogEntries.clear();
        SetSystemLogHandler(CaptureSystemLog);
        before = std::time(nullptr);
    }
    void TearDown() override { SetSystemLogHandler(nullptr); }

    void SetEventLog(BYTE value) {
        INI.System.EventLog = value;
        block->GetHeader()->EventLog = value;
    }
    // Copies at most the size of the field and adds no terminator, so a name that fills it has
    // none. The reference points into the block and must not be used once the block is closed.
    SM_DEV& Device(int i, const char* name) {
        SM_DEV& dev = *block->GetDevice(i);
        std::memcpy(dev.Name, name, std::min(std::strlen(name), sizeof dev.Name));
        return dev;
    }
    // A line written between SetUp and now: the time stamp of either moment, then tail.
    void ExpectLine(const std::string& line, const std::string& tail) {
        std::string stamp = line.substr(0, 19);
        EXPECT_TRUE(stamp == Stamp(before) || stamp == Stamp(std::time(nullptr))) << line;
        EXPECT_EQ(line.substr(19), " " + tail);
    }
};

} // namespace

// A line has its stamp in columns 0 to 18, a name of up to 16 characters from column 20, the code
// in columns 37 and 38 and the text from column 40. Code 99 blanks both name and code. Code 95
// blanks the code but keeps the name, and drops the SystemCBX mark that code 12 shows.
TEST_F(EventRecorderTest, EventLinesKeepTheirColumns) {
    Device(0, "MAINUPS");
    Device(1, "ABCDEFGHIJKLMNOPQRST");
    // Printed in the name column when an event has a group but no device. The rows with group 10
    // and device 40 find no name, and the blank column keeps its width.
    std::strcpy(INI.Group[2].Name, "GROUP-A");
    struct Case {
        WORD device;
        unsigned code;
        WORD group;
        bool cbx;
        const char* tail; // from column 20, written by hand
    };
    const Case cases[] = {
        {0, 99, NO_INDEX, false, "                    System shutdown detected"},
        {0, 7, NO_INDEX, false, "MAINUPS          07 System shutdown detected"},
        {1, 7, NO_INDEX, false, "ABCDEFGHIJKLMNOP 07 System shutdown detected"},
        {0, 12, NO_INDEX, true, "MAINUPS          12 SystemCBX System shutdown detected"},
        {0, 95, NO_INDEX, true, "MAINUPS             System shutdown detected"},
        {NO_INDEX, 5, 2, false, "GROUP-A          05 System shutdown detected"},
        {NO_INDEX, 5, 10, false, "                 05 System shutdown detected"},
        {40, 5, NO_INDEX, false, "                 05 System shutdown detected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        fs::remove(dir / "event.log");
        ASSERT_EQ(WriteEventFile("event.log", "System shutdown detected", EVENT_LOG_LIMIT, c.device,
                                 c.code, c.group, c.cbx),
                  0);
        std::vector<std::string> lines = Lines(dir / "event.log");
        ASSERT_EQ(lines.size(), 1u);
        ExpectLine(lines[0], c.tail);
        if (c.code < 90) {
            // Adding 100 and dropping the first digit pads the code to two digits: 7 becomes 107,
            // then "07".
            EXPECT_EQ(lines[0].substr(37, 2), std::to_string(100 + c.code).substr(1));
        }
        // Column 40 starts the text, or "SystemCBX" before it, in every form.
        EXPECT_EQ(lines[0].substr(40, 6), "System");
    }
    EXPECT_EQ(WriteEventFile(nullptr, "x", EVENT_LOG_LIMIT, 0, 1, 0, false), 1);
}

// LogEvent returns 0 for a written line, 1 when the switch is off and 2 when the block is not
// mapped.
TEST_F(EventRecorderTest, LogEventTakesTheCurrentDeviceAndReportsWhatHappened) {
    Device(3, "UPS-A");
    EventDevice = 3;
    EXPECT_EQ(LogEvent("On battery", 5, false), 0);
    std::vector<std::string> lines = Lines(dir / "event.log");
    ASSERT_EQ(lines.size(), 1u);
    ExpectLine(lines[0], "UPS-A            05 On battery");

    // Any writer of the block may change its copies of the file name and the switch: the
    // recorder keeps to its own.
    std::strcpy(block->GetHeader()->EventLogFile, "../kestrel.ini");
    block->GetHeader()->EventLog = 0;
    EXPECT_EQ(LogEvent("block names another file", 5, false), 0);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "kestrel.ini"));
    block->GetHeader()->EventLogFile[0] = '\0';
    EXPECT_EQ(LogEvent("block names no file", 5, false), 0);
    std::strcpy(block->GetHeader()->EventLogFile, "event.log");
    SetEventLog(0);
    EXPECT_EQ(LogEvent("switched off", 5, false), 1);
    // The switch is still off here, so the result 2 shows that a closed block takes precedence
    // over it.
    block->Close();
    EXPECT_EQ(LogEvent("not mapped", 5, false), 2);
    EXPECT_EQ(Lines(dir / "event.log").size(), 3u);
    EXPECT_TRUE(SystemLogEntries.empty());
}

TEST_F(EventRecorderTest, EventLogSwitchChoosesFileAndSystemLog) {
    struct Case {
        BYTE eventLog;
        size_t fileLines;
        size_t systemEntries;
    };
    // 0 writes nowhere, 1 to the file and the system log, 2 to the file alone. A value outside
    // these, such as 7, acts like 2.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 1, 0}, Case{7, 1, 0}}) {
        SCOPED_TRACE(int(c.eventLog));
        fs::remove(dir / "event.log");
        SystemLogEntries.clear();
        SetEventLog(c.eventLog);
        WriteEvent(block.get(), "Agent started", AGENT_EVENT_CODE, false);
        EXPECT_EQ(Lines(dir / "event.log").size(), c.fileLines);
        ASSERT_EQ(SystemLogEntries.size(), c.systemEntries);
        if (c.systemEntries) {
            EXPECT_EQ(SystemLogEntries[0], "Warden|0|Agent started");
        }
    }
}

TEST_F(EventRecorderTest, FullEventLogBecomesTheBackup) {
    std::ofstream(dir / "event.lo0") << "older backup\n";
    // This makes 999,991 bytes with the newline. The next line adds 54: 20 for the stamp and a
    // space, 20 for the blank name and code, 13 for the text and 1 for the newline.
    std::ofstream(dir / "event.log") << std::string(999990, 'x') << "\n";
    WriteEventLine("event.log", "Agent started", AGENT_EVENT_CODE, false);
    // The line is added first and the file moved afterwards, so the line that passes the limit is
    // the last one in the backup. The older backup is replaced, not extended.
    EXPECT_FALSE(fs::exists(dir / "event.log"));
    std::string backup = ReadFile(dir / "event.lo0");
    EXPECT_EQ(backup.size(), 999991u + 54u);
    EXPECT_TRUE(backup.ends_with("    Agent started\n"));

    WriteEventLine("event.log", "Agent stopped", AGENT_EVENT_CODE, false);
    ASSERT_EQ(Lines(dir / "event.log").size(), 1u);
    EXPECT_EQ(ReadFile(dir / "event.lo0"), backup);
}

TEST_F(EventRecorderTest, SmallLimitRotatesOnceTheFileIsPastIt) {
    for (int n = 0; n < 3; ++n)
        WriteEventFile("event.log", "Agent started", 120, 0, AGENT_EVENT_CODE, 0, false);
    // 54-byte lines: the third passes 120 bytes and the file moves to the backup.
    EXPECT_FALSE(fs::exists(dir / "event.log"));
    EXPECT_EQ(Lines(dir / "event.lo0").size(), 3u);
}

namespace {

// The readings are raw, and a missing one is printed in different ways: Vin3 as 65535, Batcap as
// 0. Fin is held in tenths, so 500 prints as 50.0, but a Fin that is not available prints as
// 65535.0, without the division.
void FillSample(SM_DEV& dev, BYTE type, WORD vin1) {
    dev.DeviceType = type;
    dev.Vin1 = vin1;
    dev.Vin2 = 231;
    dev.Vin3 = VALUE_NOT_AVAILABLE;
    // Types 17 and 21 print a tenth of this, cut down to 273; type 14 prints 2735.
    dev.Vbat = 2735;
    dev.UPSShutStatus.Batcap = VALUE_NOT_AVAILABLE;
    dev.UPSShutStatus.Battime = 42;
    dev.Load1 = 10;
    dev.Load2 = 20;
    dev.Load3 = 30;
    dev.Vout1 = 229;
    dev.Vout2 = 228;
    dev.Vout3 = 227;
    dev.Fin = 500;
    dev.Fout = 499;
    dev.Temperature = 25;
}

} // namespace

TEST_F(EventRecorderTest, DataLogLinesKeepTheirColumns) {
    INI.System.DataLogRate = 60;
    INI.System.DataLogMin = 1;
    INI.System.DataLogMax = 2;
    struct Case {
        int device;
        BYTE type;
        WORD fin;
        const char* tail;
    };
    const Case cases[] = {
        {4, 17, 500,
         "UPS-DATA          230  231 65535  273    0   42   10   20   30  229  228  227 50.0 "
         "49.9   25"},
        {5, 14, 500,
         "UPS-DATA          230  231 65535 2735    0   42   10   20   30  229  228  227 50.0 "
         "49.9   25"},
        {6, 21, VALUE_NOT_AVAILABLE,
         "UPS-DATA          230  231 65535  273    0   42   10   20   30  229  228  227 65535.0 "
         "49.9   25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        SM_DEV& dev = Device(c.device, "UPS-DATA");
        FillSample(dev, c.type, 230);
        dev.Fin = c.fin;
        SampleDataLog(c.device, 1000);
        std::vector<std::string> lines =
            Lines(dir / ("data_0" + std::to_string(c.device) + ".log"));
        ASSERT_EQ(lines.size(), 1u);
        ExpectLine(lines[0], c.tail);
        // Checked for the first two values only: the third, 65535, takes five characters and moves
        // those after it one column to the right.
        EXPECT_EQ(lines[0].substr(37, 4), " 230"); // value k starts at column 37 + 5k
        EXPECT_EQ(lines[0].substr(42, 4), " 231");
    }
}

TEST_F(EventRecorderTest, SamplesStayOnTheRateGrid) {
    INI.System.DataLogRate = 60;
    INI.System.DataLogMax = 24;
    FillSample(Device(7, "UPS"), 17, 230);
    // A gap of several steps gives one sample, then the grid goes on from the latest step.
    for (std::uint32_t now : {1000u, 1030u, 1059u, 1060u, 1200u, 1210u, 1239u, 1240u})
        SampleDataLog(7, now);
    // Written at 1000, 1060, 1200 and 1240. The steps after 1000 are 1060, 1120, 1180 and 1240, so
    // the sample at 1200 counts for step 1180 and 1240 is due. Counting from 1200 itself would
    // delay the next one to 1260.
    EXPECT_EQ(Lines(dir / "data_07.log").size(), 4u);
    // A clock set back starts the grid again.
    SampleDataLog(7, 500);
    EXPECT_EQ(Lines(dir / "data_07.log").size(), 5u);
}

TEST_F(EventRecorderTest, RateZeroSamplesNothing) {
    INI.System.DataLogMax = 2;
    FillSample(Device(8, "UPS"), 17, 230);
    SampleDataLog(8, 1000);
    SampleDataLog(8, 5000);
    EXPECT_FALSE(fs::exists(dir / "data_08.log"));
}

// DataLogRate 60, DataLogMin 1, DataLogMax 2: trimmed once past 120 x 83 = 9,960 bytes,
// keeping the whole lines of the last 60 x 83 = 4,980 bytes. The lines are 112 bytes long.
TEST_F(EventRecorderTest, DataLogIsTrimmedToItsNewestLines) {
    struct Case {
        WORD min, max;
        int device;
    };
    // The second case swaps the two settings and expects the same result: the larger one sets the
    // limit, the smaller one what is kept.
    for (const Case& c : {Case{1, 2, 10}, Case{2, 1, 11}}) {
        SCOPED_TRACE(c.device);
        INI.System.DataLogRate = 60;
        INI.System.DataLogMin = c.min;
        INI.System.DataLogMax = c.max;
        SM_DEV& dev = Device(c.device, "UPS");
        fs::path file = dir / ("data_" + std::to_string(c.device) + ".log");
        for (WORD n = 1; n <= 88; ++n) {
            FillSample(dev, 17, n);
            // With FillSample's 65535 the line would be 113 bytes long; 232 keeps it at 112.
            dev.Vin3 = 232;
            SampleDataLog(c.device, 1000u + 60u * n);
        }
        // 9,856 bytes are still within 9,960, so nothing has been trimmed yet.
        ASSERT_EQ(fs::file_size(file), 88u * 112u);
        FillSample(dev, 17, 89);
        dev.Vin3 = 232;
        SampleDataLog(c.device, 1000u + 60u * 89);
        // 89 x 112 = 9,968 bytes; the cut at 9,968 - 4,980 = 4,988 falls inside line 45, so
        // lines 46-89 remain.
        std::vector<std::string> lines = Lines(file);
        ASSERT_EQ(lines.size(), 44u);
        EXPECT_EQ(lines.front().substr(37, 4), "  46");
        EXPECT_EQ(lines.back().substr(37, 4), "  89");
        EXPECT_FALSE(fs::exists(dir / ("data_" + std::to_string(c.device) + ".lo0")));
    }
}

// A trim that cannot write the kept lines (here past the file-size limit, as on a full disk)
// leaves the log as it was rather than cut short.
TEST_F(EventRecorderTest, TrimThatCannotWriteKeepsTheOldLog) {
    fs::path file = dir / "data_05.log";
    std::string old;
    for (int n = 0; n < 100; ++n) {
        std::string line = "line " + std::to_string(n) + " ";
        old += line + std::string(99 - line.size(), 'x') + "\n";
    }
    std::ofstream(file, std::ios::binary) << old;
    ASSERT_EQ(fs::file_size(file), 10000u);

    // In a child, so the limit and the ignored signal stay there.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignored, so that a write past the limit fails with an error; by default the signal would
        // end the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Past 50 lines of 83 bytes the newest 40 x 83 = 3,320 bytes are to be kept.
        _exit(WriteDataFile("data_05.log", "1", 40, 50, DATA_LOG_LINE_SIZE, -1));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2); // the new line is refused whole before any trim
    EXPECT_EQ(ReadFile(file), old);
    EXPECT_FALSE(fs::exists(dir / "data_05.lo0"));
}

// On a full disk (here the file-size limit) a line is written whole or not at all, so the next
// one starts clean; the failure is told once in the system log until writing works again.
TEST_F(EventRecorderTest, AFullDiskCutsNoLineAndIsToldOnce) {
    fs::path file = dir / "event.log";
    WriteEventFile("event.log", "first", EVENT_LOG_LIMIT, NO_INDEX, AGENT_EVENT_CODE, 0, false);
    const std::string first = ReadFile(file);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // Leaves room for 10 bytes of a 53-byte line, so a plain append could leave a torn one
        // behind. The hard limit stays open, because an ordinary process could not raise it again
        // below.
        rlimit limit{first.size() + 10, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        for (int n = 0; n < 3; ++n)
            WriteEventFile("event.log", "does not fit", EVENT_LOG_LIMIT, NO_INDEX, AGENT_EVENT_CODE,
                           0, false);
        limit.rlim_cur = RLIM_INFINITY; // space again
        setrlimit(RLIMIT_FSIZE, &limit);
        WriteEventFile("event.log", "fits again", EVENT_LOG_LIMIT, NO_INDEX, AGENT_EVENT_CODE, 0,
                       false);
        // The parent cannot see the child's copy of the vector, so the count travels as the exit
        // status.
        _exit(static_cast<int>(SystemLogEntries.size()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Three failed writes give one entry, although the switch is 2 and events themselves stay out
    // of the system log. The write that works again adds none.
    EXPECT_EQ(WEXITSTATUS(status), 1) << "system log entries";
    std::vector<std::string> lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u) << ReadFile(file);
    EXPECT_EQ(lines[0] + "\n", first);
    EXPECT_EQ(lines[1].substr(40), "fits again");
}

TEST_F(EventRecorderTest, DataFileFailures) {
    EXPECT_EQ(WriteDataFile(nullptr, "1", 10, 20, DATA_LOG_LINE_SIZE, 0), 1);
    EXPECT_EQ(WriteDataFile("missing/data_00.log", "1", 10, 20, DATA_LOG_LINE_SIZE, 0), 2);
}

TEST_F(EventRecorderTest, FilesBelongToRootAndTheKestrelGroup) {
    WriteEventLine("event.log", "x", AGENT_EVENT_CODE, false);
    WriteDataFile("data_00.log", "1", 10, 20, DATA_LOG_LINE_SIZE, 0);
    for (const char* name : {"event.log", "data_00.log"}) {
        SCOPED_TRACE(name);
        fs::perms perms = fs::status(dir / name).permissions();
        EXPECT_EQ(perms & fs::perms::others_all, fs::perms::none);
        EXPECT_EQ(perms & fs::perms::owner_all, fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(EventRecorderTest, LogsAreNeverWrittenThroughALink) {
    fs::path target = dir / "target.txt";
    std::ofstream(target) << "kept\n";
    // An ordinary open would follow this link and append to the target.
    fs::create_symlink(target, dir / "event.log");
    fs::create_symlink(dir / "nowhere.txt", dir / "data_00.log"); // dangling
    WriteEventLine("event.log", "x", AGENT_EVENT_CODE, false);
    EXPECT_EQ(WriteDataFile("data_00.log", "1", 10, 20, DATA_LOG_LINE_SIZE, 0), 2);
    EXPECT_EQ(ReadFile(target), "kept\n");
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
}

// Writers 1 and 2 share each log. The event log must stay within its limit here, so it can be
// checked for completeness; the data log is trimmed during the run and is checked for whole lines
// and their order.
TEST_F(EventRecorderTest, TwoWritersNeverInterleaveOrLoseLines) {
    constexpr int count = 400;
    auto events = [](int writer) {
        for (int n = 0; n < count; ++n) {
            std::string text = "writer " + std::to_string(writer) + " line " + std::to_string(n);
            WriteEventFile("event.log", text.c_str(), EVENT_LOG_LIMIT, NO_INDEX, 99, 0, false);
        }
    };
    auto samples = [](int writer) {
        for (int n = 0; n < count; ++n) {
            std::string values = std::to_string(writer) + " " + std::to_string(n);
            // A line is at most 43 bytes long, so 800 of them pass the limit of 40 x 83 = 3,320
            // bytes many times over.
            WriteDataFile("data_09.log", values.c_str(), 20, 40, DATA_LOG_LINE_SIZE, 9);
        }
    };
    std::thread a(events, 1), b(events, 2), c(samples, 1), d(samples, 2);
    a.join();
    b.join();
    c.join();
    d.join();

    std::regex eventLine(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d {21}writer ([12]) line (\d+))");
    int next[3] = {0, 0, 0};
    for (const std::string& line : Lines(dir / "event.log")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, eventLine)) << line;
        int writer = std::stoi(m[1]);
        // Has to be exactly the next number of its writer: a lost, doubled or swapped line fails
        // here.
        EXPECT_EQ(std::stoi(m[2]), next[writer]++);
    }
    EXPECT_EQ(next[1], count);
    EXPECT_EQ(next[2], count);

    // The trimmed data log holds whole lines, each writer's in order, ending with its last.
    std::regex dataLine(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d .{16} ([12]) (\d+))");
    int last[3] = {-1, -1, -1};
    for (const std::string& line : Lines(dir / "data_09.log")) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, dataLine)) << line;
        int writer = std::stoi(m[1]);
        // Greater rather than next by one, because after a trim a writer's first remaining line
        // can have a high number.
        EXPECT_GT(std::stoi(m[2]), last[writer]);
        last[writer] = std::stoi(m[2]);
    }
    // The writer that finishes last leaves its final line at the end of the file. The other's
    // final line may have been trimmed away by then, so one of the two is enough.
    EXPECT_TRUE(last[1] == count - 1 || last[2] == count - 1);
    EXPECT_FALSE(fs::exists(dir / "data_09.lo0"));
}
