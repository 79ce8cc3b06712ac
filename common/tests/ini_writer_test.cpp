/*
 * Saves the global record INI and compares the files, or the record read back by LoadINI, with
 * what was put in. A generated record that fills the keys from the key tables shows that nothing
 * is lost on the way; the hand-made sample shows renumbering and the exact bytes. The tests of
 * failing saves store a known state first and then try a changed one, so a file replaced by
 * mistake differs from the text kept in memory.
 */
#include "common/config/ini_writer.h"

#include "common/config/schedule_codec.h"
#include "ini_test_support.h"

#include <cerrno>
#include <functional>
#include <unistd.h>

using namespace ini_test;

namespace {

const fs::path GoldenDir = fs::path(KESTREL_SOURCE_DIR) / "common/tests/golden";
const fs::path SampleDir = fs::path(KESTREL_SOURCE_DIR) / "data/config";

// The reader stores Shutdown for these jobs alone, so BuildFullRecord must clear it for the others
// or the loaded record could not equal the saved one. In jobs.ini 0, 6 and 8 pass while 2 and 7 do
// not.
bool JobKindKeepsShutdown(int kind, unsigned job) {
    if (kind != INIFILE_JOBS && kind != INIFILE_JOBSDBX) return false;
    return job == 0 || (job >= 6 && job % 2 == 0);
}

// Texts at their field limits, of every byte the files can hold (no quote, CR or LF).
void FillText(char* field, std::size_t size, unsigned& seed) {
    static const std::string bytes = [] {
        std::string all;
        for (int c = ' '; c < 0x7F; ++c)
            if (c != '"') all += static_cast<char>(c);
        return all + "\xC3\xA9\xE2\x82\xAC";
    }();
    // The last byte stays as it was, which is 0 after ClearRecords. From one character to the next
    // the index grows by 8, and since 8 and the 99 bytes share no factor, 99 characters in a row
    // use each byte once.
    for (std::size_t i = 0; i + 1 < size; ++i) field[i] = bytes[(seed++ * 7 + i) % bytes.size()];
}

unsigned FillNumber(unsigned max, unsigned& seed) {
    ++seed;
    // The result lies in 1 to max and is never 0, since a zero can mark an entry as unused and
    // keep it out of the file. With max 255, seed 1 becomes 2 and gives 2; seed 2 becomes 3 and
    // gives 255.
    return seed % 3 == 0 ? max : 1 + (seed * 2654435761u) % max;
}

void FillEntry(const IniKeyGroup& keys, char* entry, unsigned& seed) {
    for (int i = 0; i < keys.Count; ++i) {
        const IniKey& key = keys.Keys[i];
        char* field = entry + key.Offset;
        switch (key.Type) {
        case IniFieldType::Text:
            FillText(field, key.Size, seed);
            break;
        case IniFieldType::Byte:
            *field = static_cast<char>(FillNumber(255, seed));
            break;
        case IniFieldType::Word:
        case IniFieldType::WordByte: {
            // WordByte is kept in a word, but the reader leaves only its low 8 bits, so larger
            // values would not survive the round trip.
            WORD word =
                static_cast<WORD>(FillNumber(key.Type == IniFieldType::Word ? 65535 : 255, seed));
            std::memcpy(field, &word, sizeof word);
        }
        }
    }
}

// Every entry of every file in use and every field set, as far as the files can carry it.
void BuildFullRecord() {
    ClearRecords();
    unsigned seed = 1;
    for (int kind = 0; kind < INIFILE_COUNT; ++kind) {
        unsigned files = kind == INIFILE_GROUP ? MAX_GROUP : 1;
        const IniFileKind& k = IniFileKinds[kind];
        for (unsigned file = 0; file < files; ++file)
            for (int r = 0; r < k.RangeCount; ++r)
                for (unsigned n = 0; n < k.Ranges[r].Entries; ++n)
                    FillEntry(KeyGroupOf(kind, k.Ranges[r]), k.Ranges[r].Entry(INI, file, n), seed);
    }
    const std::pair<int, INI_JOB*> jobs[] = {{INIFILE_JOBS, INI.Jobs},
                                             {INIFILE_JOBSSTS, INI.JobsSTS},
                                             {INIFILE_JOBSCBX, INI.JobsCBX},
                                             {INIFILE_JOBSDBX, INI.JobsDBX}};
    const unsigned counts[] = {MAX_JOBS, MAX_JOBS_STS, MAX_JOBS_CBX, MAX_JOBS_DBX};
    for (int i = 0; i < 4; ++i)
        for (unsigned job = 0; job < counts[i]; ++job)
            if (!JobKindKeepsShutdown(jobs[i].first, job)) jobs[i].second[job].Shutdown = 0;
    // The editor writes schedules from their numbers, not from Data, so the text FillEntry put
    // there is removed and the numbers are set instead. Times near 4000000000 need all 32 bits
    // unsigned.
    for (unsigned i = 0; i < MAX_SCHEDULE; ++i)
        INI.Schedule[i] = {{},
                           4000000000u - i,
                           static_cast<WORD>(65535 - i),
                           static_cast<BYTE>(1 + i),
                           static_cast<BYTE>(i),
                           255,
                           0};
}

std::string Captured(const std::function<void()>& run) {
    Debug.Console = true;
    testing::internal::CaptureStdout();
    run();
    Debug.Console = false;
    return testing::internal::GetCapturedStdout();
}

struct WriterTest : IniFolderTest {
    void Reset() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    FileSet SaveRecord(const std::function<void()>& build) {
        build();
        EXPECT_EQ(SaveINI(), 0);
        return ReadFolder(dir);
    }
};

} // namespace

TEST_F(WriterTest, FullConfigurationRoundTrips) {
    BuildFullRecord();
    ASSERT_EQ(SaveINI(), 0);
    // Taken after the save, because saving can change INI itself; WriterDefaults shows the
    // defaults it fills in.
    INI_STRUCTURE saved = INI;
    FileSet files = ReadFolder(dir);
    EXPECT_EQ(files.size(), 7u + MAX_GROUP);

    ASSERT_EQ(LoadINI(), 0);
    EXPECT_EQ(std::memcmp(&INI, &saved, sizeof INI), 0);
    EXPECT_EQ(std::memcmp(&INICopy, &INI, sizeof INI), 0);
    ASSERT_EQ(SaveINI(), 0);
    EXPECT_EQ(ReadFolder(dir), files);
}

TEST_F(WriterTest, MatchesGoldenFiles) {
    BuildSampleRecord();
    ASSERT_EQ(SaveINI(), 0);
    FileSet golden = ReadFolder(GoldenDir, ".ini");
    ASSERT_EQ(golden.size(), 9u);
    FileSet written = ReadFolder(dir);
    for (const auto& [name, text] : golden) EXPECT_EQ(written[name], text) << name;
    // The loop's written[name] adds an empty text for an absent file, which then fails against the
    // golden text; the size check finds files beyond the golden ones.
    EXPECT_EQ(written.size(), golden.size());
}

TEST_F(WriterTest, WriterDefaults) {
    ASSERT_EQ(SaveKestrelINI(), 0);
    EXPECT_STREQ(INI.Serial.Device, "AUTO");
    EXPECT_EQ(INI.EmailConfig.Port, 25);
    EXPECT_EQ(INI.EmailConfig.Timeout, 5);
    EXPECT_STREQ(INI.EmailConfig.Subject, "") << "the subject default is only written";
    std::string text = Read("kestrel.ini");
    EXPECT_NE(text.find("[Serial]\r\nDevice=\"AUTO\"\r\n"), text.npos);
    EXPECT_NE(text.find("Subject=\"Kestrel\"\r\n"), text.npos);

    // A file without [Serial] loads an empty Device; saving writes "AUTO".
    Write("kestrel.ini", "[System]\n");
    ASSERT_EQ(LoadINI(), 0);
    EXPECT_STREQ(INI.Serial.Device, "");
    ASSERT_EQ(SaveKestrelINI(), 0);
    ASSERT_EQ(LoadINI(), 0);
    EXPECT_STREQ(INI.Serial.Device, "AUTO");
    EXPECT_STREQ(INI.EmailConfig.Subject, "Kestrel");
}

TEST_F(WriterTest, ListsAndGroupsAreRenumbered) {
    for (int g = 0; g < MAX_GROUP; ++g)
        SET_TEXT(INI.Group[g].Name, ("old " + std::to_string(g)).c_str());
    ASSERT_EQ(SaveGroupsINI(), 0);
    // The old files must exist first, or the check that only group_00.ini and group_01.ini remain
    // would prove nothing about deletion.
    ASSERT_TRUE(fs::exists(dir / "group_09.ini"));

    BuildSampleRecord();
    ASSERT_EQ(SaveINI(), 0);
    for (int n = 0; n < MAX_GROUP; ++n) EXPECT_EQ(fs::exists(dir / GroupFileName(n)), n < 2) << n;

    ASSERT_EQ(LoadINI(), 0);
    EXPECT_STREQ(INI.UPS[0].Name, "UPS 1");
    EXPECT_STREQ(INI.UPS[1].Name, "Remote UPS") << "the second device has index 1";
    EXPECT_EQ(INI.UPS[1].Connection, 3);
    EXPECT_EQ(INI.UPS[2].Name[0], 0);
    EXPECT_STREQ(INI.Email[0].Name, "Ops");
    EXPECT_STREQ(INI.Email[1].Name, "Night shift");
    EXPECT_EQ(INI.Email[2].EmailAddress[0], 0) << "an entry without a name is not saved";
    EXPECT_STREQ(INI.Mess[0].Name, "WORKSTATION7");
    EXPECT_EQ(INI.Schedule[0].Action_type, 2) << "the unused entry with data is dropped";
    EXPECT_EQ(INI.Schedule[0].Time, 1600000000u);
    EXPECT_EQ(INI.Schedule[1].Data[0], 0);

    const INI_GROUP& pair = INI.Group[0];
    EXPECT_STREQ(pair.Name, "Pair A");
    // The sample's members 0, 5, 0, 7 close up to 5, 7; the rest of the array must be 0.
    const WORD members[MAX_GROUP_UPS] = {5, 7};
    EXPECT_EQ(std::memcmp(pair.UPS, members, sizeof members), 0);
    EXPECT_EQ(pair.Event[0].Type[1], 2);
    EXPECT_STREQ(pair.Event[0].Job.Message, "Group on battery");
    EXPECT_EQ(pair.Event[1].Type[0], 4);
    EXPECT_EQ(pair.Event[1].Job.Shutdown, 1) << "group events keep Shutdown as it stands";
    EXPECT_EQ(pair.Event[2].Priority[0], 0);
    EXPECT_STREQ(INI.Group[1].Name, "Pair B");
    EXPECT_EQ(INI.Group[2].Name[0], 0);
}

TEST_F(WriterTest, EncodesSchedulesOnlyInTheEditor) {
    SetIniProgram(IniProgram::Guidra);
    // Data holds a text while Action_type is 0. Guidra writes the text as it stands; the editor
    // goes by the numbers, finds the entry unused and writes no section.
    INI.Schedule[0] = {"0000000A0001010100", 99, 0, 0, 0, 0, 0};
    ASSERT_EQ(SaveINI(), 0);
    EXPECT_NE(Read("kestrel.ini").find("[Schedule_00]\r\nData=\"0000000A0001010100\"\r\n"),
              std::string::npos);
    SetIniProgram(IniProgram::Confex);
    ASSERT_EQ(SaveINI(), 0);
    EXPECT_EQ(Read("kestrel.ini").find("[Schedule_"), std::string::npos);
}

namespace {

// The sample with a change in every file.
void BuildChangedRecord() {
    BuildSampleRecord();
    // Nine texts, one for each file the sample is saved to; groups 1 and 4 become group_00.ini and
    // group_01.ini.
    for (char* text : {INI.System.Name, INI.Jobs[0].Message, INI.JobsSTS[0].Message,
                       INI.Group[1].Name, INI.Group[4].Name, INI.Sensor[0].Name,
                       INI.Modular[0].Name, INI.JobsCBX[0].Message, INI.JobsDBX[0].Message})
        std::strcpy(text, "changed");
}

} // namespace

TEST_F(WriterTest, FailedFileLeavesEveryFileAsItWasAndIsReported) {
    struct Case {
        const char* Blocked;
        const char* Trace; // nullptr: the modular writer traces nothing
    };
    const Case cases[] = {
        {"kestrel.ini", "\n\rSaveKestrelINI fail "},
        {"jobs.ini", "\n\rSaveJobsINI fail "},
        {"jobsSTS.ini", "\n\rSaveJobsSTSINI fail "},
        {"group_00.ini", "\n\rSaveGroupsINI fail "},
        {"group_01.ini", "\n\rSaveGroupsINI fail "},
        {"sensor.ini", "\n\rSaveSensorINI fail "},
        {"modular.ini", nullptr},
        {"jobsCBX.ini", "\n\rSaveJobsCBXINI fail "},
        {"jobsDBX.ini", "\n\rSaveJobsDBXINI fail "},
    };
    FileSet changed = SaveRecord(BuildChangedRecord);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Blocked);
        Reset();
        FileSet old = SaveRecord(BuildSampleRecord);
        // A folder in the file's place: the rename over it fails, also for root.
        fs::remove(dir / c.Blocked);
        fs::create_directory(dir / c.Blocked);
        BuildChangedRecord();
        int result = 0;
        std::string trace = Captured([&] { result = SaveINI(); });
        EXPECT_EQ(result, EISDIR);
        if (c.Trace)
            EXPECT_NE(trace.find(c.Trace), trace.npos) << trace;
        else
            EXPECT_EQ(trace.find("fail"), trace.npos) << trace;
        FileSet now = ReadFolder(dir);
        // ReadFolder lists regular files only, so the blocking folder is missing from the 9 names
        // and 8 remain; a temporary file would raise the count.
        EXPECT_EQ(now.size(), old.size() - 1) << "no temporary file is left";
        for (const auto& [name, text] : now) {
            // If both texts were equal, finding the old one would not show that the file was left
            // alone.
            ASSERT_NE(changed[name], old[name]) << name << " would change";
            EXPECT_EQ(text, old[name]) << name;
        }
    }
}

TEST_F(WriterTest, FolderBelowARegularFileFailsAndChangesNothing) {
    fs::remove_all(dir);
    WriteFile(fs::path(dir).parent_path(), "not a folder");
    BuildSampleRecord();
    int result = 0;
    std::string trace = Captured([&] { result = SaveINI(); });
    EXPECT_EQ(result, ENOTDIR);
    EXPECT_NE(trace.find("\n\rSaveKestrelINI fail "), trace.npos) << trace;
    EXPECT_EQ(ReadFile(fs::path(dir).parent_path()), "not a folder");
    // The next SetUp has to create a folder at this path.
    fs::remove(fs::path(dir).parent_path());
}

TEST_F(WriterTest, RefusesTextsThatWouldBreakTheFile) {
    struct Case {
        const char* Field; // as traced
        std::function<void()> Spoil;
    };
    // The trace uses the number an entry gets in the file: the sample's device 2 is written as
    // UPS_01 and event 10 of its first group as Event_01. Sensors and jobs keep their index.
    const Case cases[] = {
        {"[UPS_00] Name ", [] { std::strcpy(INI.UPS[0].Name, "UPS \"1\""); }},
        {"[UPS_01] Port ", [] { std::strcpy(INI.UPS[2].Port, "COM1\n[System]"); }},
        {"[EmailConfig] Password ", [] { std::strcpy(INI.EmailConfig.Password, "ab\r"); }},
        {"[Event_01] Message ", [] { std::strcpy(INI.Group[1].Event[10].Job.Message, "a\nb"); }},
        {"[Sensor_31] Name ", [] { std::strcpy(INI.Sensor[31].Name, "\""); }},
        {"[Job_35] FileParameter ", [] { std::strcpy(INI.JobsDBX[35].FileParameter, "-x\r\n"); }},
    };
    FileSet old = SaveRecord(BuildSampleRecord);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        // Rebuilding clears the text spoilt by the row before and makes every file differ from
        // old, so a single write would be seen.
        BuildChangedRecord();
        c.Spoil();
        int result = 0;
        std::string trace = Captured([&] { result = SaveINI(); });
        EXPECT_EQ(result, EINVAL);
        EXPECT_NE(trace.find(c.Field), trace.npos) << trace;
        EXPECT_EQ(ReadFolder(dir), old) << "no file is written";
    }
    // Texts of entries that are not written do not matter.
    BuildSampleRecord();
    // Email 7 has no name and event 30 no type, so neither is written and the check passes over
    // their texts.
    std::strcpy(INI.Email[7].EmailAddress, "\"");
    std::strcpy(INI.Group[1].Event[30].Job.Message, "\n");
    EXPECT_EQ(SaveINI(), 0);
}

TEST_F(WriterTest, OnlyAnAdministratorSaves) {
    BuildSampleRecord();
    // Dropping root cannot be undone, so it happens in the child process of a death test, and
    // SaveINI's result comes back as the exit code. A failed setuid gives 99 and cannot be taken
    // for the refusal, 5.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(99);
            _exit(SaveINI());
        },
        testing::ExitedWithCode(5), "");
    // The child used the same folder, so an empty one shows that it wrote nothing.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(WriterTest, SampleConfigurationLoadsAndSavesUnchanged) {
    FileSet sample = ReadFolder(SampleDir, ".ini");
    ASSERT_EQ(sample.size(), 8u);
    for (const auto& [name, text] : sample) Write(name, text);
    ASSERT_EQ(LoadINI(), 0);
    EXPECT_STREQ(INI.UPS[0].Name, "UPS 1");
    EXPECT_EQ(std::strlen(INI.UPS[0].Type), 12u);
    EXPECT_EQ(INI.System.EventLog, 2);
    for (int job = 0; job <= 5; ++job) EXPECT_EQ(INI.Jobs[job].Log, 1) << job;
    EXPECT_NE(INI.Group[0].Name[0], 0);
    ASSERT_EQ(SaveINI(), 0);
    // The sample must come back byte for byte, so its files have to be kept in the writer's own
    // form: entries numbered without gaps, defaults filled in and CR LF line ends.
    EXPECT_EQ(ReadFolder(dir), sample);
}
