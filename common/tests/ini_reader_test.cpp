/*
 * Writes small configuration files into the test's data folder, loads them with LoadINI and checks
 * the global record INI by field or as a block of bytes. EdgeCases runs a table whose rows hold
 * their files and a check function. The other tests vary what surrounds the load: absent files,
 * the program set through SetIniProgram, and a second load over a filled record. A load is
 * expected to clear INI first, so a zero in a check means that nothing was stored there.
 */
#include "common/config/ini_reader.h"

#include "ini_test_support.h"

#include <functional>
#include <vector>

using namespace ini_test;

namespace {

struct FileText {
    const char* Name;
    std::string Text;
};

struct ReaderCase {
    const char* What;
    std::vector<FileText> Files; // kestrel.ini "[System]\n" is added when not given
    std::function<void(const INI_STRUCTURE&)> Check;
};

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

const ReaderCase ReaderCases[] = {
    {"numbers keep their low 8 or 16 bits",
     {{"kestrel.ini", "[System]\nLanguage=300\nDataLog=65537\n[Network]\nPort=70000\n"}},
     [](const INI_STRUCTURE& ini) {
         // Numbers are cut, not capped: 300 - 256 = 44, 65537 - 65536 = 1 and 70000 - 65536 =
         // 4464.
         EXPECT_EQ(ini.System.Language, 44);
         EXPECT_EQ(ini.System.DataLog, 1);
         EXPECT_EQ(ini.Network.Port, 4464);
     }},
    {"numbers end at the first other character; letters give 0; -1 gives 65535",
     {{"kestrel.ini", "[Network]\nPort=33000x\nRemoteDevice=abc\n[UPS_00]\nName=a\n"
                      "Device=-1\nConnection=  +7\n"}},
     [](const INI_STRUCTURE& ini) {
         // 33000 is above 32767, so the row also shows that a 16-bit field is unsigned. For
         // Connection the leading blanks and the plus sign are passed over.
         EXPECT_EQ(ini.Network.Port, 33000);
         EXPECT_EQ(ini.Network.RemoteDevice, 0);
         EXPECT_EQ(ini.UPS[0].Device, 65535);
         EXPECT_EQ(ini.UPS[0].Connection, 7);
     }},
    {"a text longer than its field keeps its first N-1 characters",
     {{"kestrel.ini", "[UPS_03]\nName=\"" + Repeat('n', 40) + "\"\nType=\"" + Repeat('t', 31) +
                          "\"\n[EmailConfig]\nPassword=" + Repeat('p', 200) + "\n"}},
     [](const INI_STRUCTURE& ini) {
         // Name is given 40 characters and keeps 31, leaving the last byte for the terminator;
         // Type is given exactly 31 and loses none.
         EXPECT_EQ(std::string(ini.UPS[3].Name), Repeat('n', 31));
         EXPECT_EQ(std::string(ini.UPS[3].Type), Repeat('t', 31));
         EXPECT_EQ(std::string(ini.EmailConfig.Password), Repeat('p', 161));
     }},
    {"the key is all text before '=': a blank before it makes another key",
     {{"kestrel.ini", "[UPS_03]\nName =Dev\nSerial=Dev\nType=\"Dev\" more\nPort=\"Dev\n"}},
     [](const INI_STRUCTURE& ini) {
         // The key read here is "Name " with its blank, which matches no known key, so the field
         // stays empty.
         EXPECT_STREQ(ini.UPS[3].Name, "");
         EXPECT_STREQ(ini.UPS[3].Serial, "Dev");
         EXPECT_STREQ(ini.UPS[3].Type, "Dev");
         EXPECT_STREQ(ini.UPS[3].Port, "Dev");
     }},
    {"blanks stay in values; CR LF and LF line ends read alike",
     {{"kestrel.ini", "[System]\r\nName=\"  a b \"\r\nLocation=x=y ;z\nContact=\r\n"}},
     [](const INI_STRUCTURE& ini) {
         EXPECT_STREQ(ini.System.Name, "  a b ");
         // Only the first '=' splits the line, and ';' starts a comment only at the line's
         // beginning.
         EXPECT_STREQ(ini.System.Location, "x=y ;z");
         EXPECT_STREQ(ini.System.Contact, "");
     }},
    {"lines beginning with a blank or ';' and lines without '=' are skipped",
     {{"kestrel.ini", "[Network]\n Port=5\n;Port=6\nPort\n\nCheckRate=3\n"}},
     [](const INI_STRUCTURE& ini) {
         EXPECT_EQ(ini.Network.Port, 0);
         EXPECT_EQ(ini.Network.CheckRate, 3);
     }},
    {"an empty key changes nothing",
     {{"kestrel.ini", "[System]\n=5\n=\"x\"\n"}},
     [](const INI_STRUCTURE& ini) { EXPECT_EQ(ini.System.Name[0], 0); }},
    {"a header without ']' is skipped and the section before stays current",
     {{"kestrel.ini", "[Network]\n[System\nPort=5\n"}},
     [](const INI_STRUCTURE& ini) { EXPECT_EQ(ini.Network.Port, 5); }},
    {"an unknown header makes its keys skipped, not stored into the section before",
     {{"kestrel.ini", "[Network]\nPort=5\n[Bogus]\nPort=6\n[network]\nPort=7\n[UPS_32]\n"
                      "Name=x\n"}},
     [](const INI_STRUCTURE& ini) {
         // Port would end as 6 or 7 if [Bogus] left [Network] current or if names were compared
         // without regard to case.
         EXPECT_EQ(ini.Network.Port, 5);
         for (const INI_UPS& ups : ini.UPS) EXPECT_EQ(ups.Name[0], 0);
     }},
    {"text after ']' is ignored",
     {{"kestrel.ini", "[Network] comment\nPort=5\n"}},
     [](const INI_STRUCTURE& ini) { EXPECT_EQ(ini.Network.Port, 5); }},
    {"[Schedule_16]..[Schedule_19] change nothing",
     {{"kestrel.ini", "[Schedule_16]\nData=\"5F5E10000003020305\"\n[Schedule_19]\nData=1\n"}},
     [](const INI_STRUCTURE& ini) {
         // The section table runs to Schedule_19, so these headers are known names. Comparing the
         // whole record shows that their Data reaches no neighbouring field either.
         INI_STRUCTURE empty{};
         EXPECT_EQ(std::memcmp(&ini, &empty, sizeof ini), 0);
     }},
    {"a line longer than 298 characters is read in pieces, each taken as a line",
     {{"kestrel.ini",
       "[Network]\n;" + Repeat('x', 297) + "Port=9\n;" + Repeat('x', 296) + "Server=1\n"}},
     [](const INI_STRUCTURE& ini) {
         // The first ';' line has 298 characters, so the piece ends just before "Port=9", which is
         // then read as a line of its own. The second has one 'x' less: its piece takes the 'S' as
         // well and leaves "erver=1", an unknown key.
         EXPECT_EQ(ini.Network.Port, 9);
         EXPECT_EQ(ini.Network.Server, 0);
     }},
    {"[System] holds two [Network] fields; [MessConfig] Type",
     {{"kestrel.ini", "[System]\nDelayApplication=4\nNodemon=1\n[MessConfig]\nType=1\n"}},
     [](const INI_STRUCTURE& ini) {
         EXPECT_EQ(ini.Network.DelayApplication, 4);
         EXPECT_EQ(ini.Network.Nodemon, 1);
         EXPECT_EQ(ini.MessConfigType, 1);
     }},
    {"job keys before the first header store nothing, also right after kestrel.ini",
     {{"kestrel.ini", "[UPS_05]\nName=x\n"}, {"jobs.ini", "Log=1\nFile=a\n[Job_01]\nLog=2\n"}},
     [](const INI_STRUCTURE& ini) {
         EXPECT_STREQ(ini.UPS[5].Name, "x");
         for (int job = 0; job < MAX_JOBS; ++job) {
             // A section carried over from kestrel.ini, or preset to the first slot, would let
             // Log=1 land in a job; only the Log=2 below [Job_01] may arrive.
             EXPECT_EQ(ini.Jobs[job].Log, job == 1 ? 2 : 0) << job;
             EXPECT_STREQ(ini.Jobs[job].File, "");
         }
     }},
    {"Shutdown is kept for Job_00 and even jobs from Job_06 in jobs.ini and jobsDBX.ini only",
     {{"jobs.ini", "[Job_00]\nShutdown=1\n[Job_02]\nShutdown=1\n[Job_06]\nShutdown=1\n"
                   "[Job_07]\nShutdown=1\n[Job_28]\nShutdown=1\n"},
      {"jobsDBX.ini", "[Job_05]\nShutdown=1\n[Job_08]\nShutdown=1\n[Job_35]\nShutdown=1\n"},
      {"jobsSTS.ini", "[Job_00]\nShutdown=1\n[Job_06]\nShutdown=1\nShutdownDelay=9\n"},
      {"jobsCBX.ini", "[Job_00]\nShutdown=1\n[Job_06]\nShutdown=1\n"}},
     [](const INI_STRUCTURE& ini) {
         EXPECT_EQ(ini.Jobs[0].Shutdown, 1);
         EXPECT_EQ(ini.Jobs[2].Shutdown, 0);
         EXPECT_EQ(ini.Jobs[6].Shutdown, 1);
         EXPECT_EQ(ini.Jobs[7].Shutdown, 0);
         EXPECT_EQ(ini.Jobs[28].Shutdown, 1);
         EXPECT_EQ(ini.JobsDBX[5].Shutdown, 0);
         EXPECT_EQ(ini.JobsDBX[8].Shutdown, 1);
         EXPECT_EQ(ini.JobsDBX[35].Shutdown, 0);
         EXPECT_EQ(ini.JobsSTS[0].Shutdown, 0);
         EXPECT_EQ(ini.JobsSTS[6].Shutdown, 0);
         EXPECT_EQ(ini.JobsSTS[6].ShutdownDelay, 9);
         EXPECT_EQ(ini.JobsCBX[0].Shutdown, 0);
         EXPECT_EQ(ini.JobsCBX[6].Shutdown, 0);
     }},
    {"fields holding 0-255 keep the low 8 bits; job sections past the file's count are unknown",
     {{"jobs.ini", "[Job_29]\nLog=300\nLogDelay=300\n[Job_30]\nLog=1\n"},
      {"jobsCBX.ini", "[Job_11]\nEmail=257\n[Job_12]\nEmail=1\n"},
      {"modular.ini", "[Mod_09]\nName=\"CBX\"\nBPUIndex4=513\n[Mod_10]\nName=x\n"}},
     [](const INI_STRUCTURE& ini) {
         // The same 300 becomes 44 in Log and stays 300 in LogDelay, because the limit belongs to
         // the key and not to the file.
         EXPECT_EQ(ini.Jobs[29].Log, 44);
         EXPECT_EQ(ini.Jobs[29].LogDelay, 300);
         EXPECT_EQ(ini.JobsCBX[11].Email, 1);
         EXPECT_STREQ(ini.Modular[9].Name, "CBX");
         // BPUIndex4 counts from 1 and lands at index 3; 513 - 2 * 256 = 1.
         EXPECT_EQ(ini.Modular[9].BPUIndex[3], 1);
     }},
    {"group files fill the group of their number; events wherever they come",
     {{"group_00.ini", "[Common]\nName=\"G0\"\n[Event_40]\nType1=2\n[UPS]\nUPS_07=3\n"},
      {"group_03.ini", "[UPS]\n[Event_20]\nType6=1\nPriority1=260\nMessage=\"m\"\n"
                       "[Event_39]\n[Event_40]\nFileParameter=p\n[Event_64]\nType1=1\n"}},
     [](const INI_STRUCTURE& ini) {
         EXPECT_STREQ(ini.Group[0].Name, "G0");
         EXPECT_EQ(ini.Group[0].Event[40].Type[0], 2);
         EXPECT_EQ(ini.Group[0].UPS[7], 3);
         EXPECT_EQ(ini.Group[3].Event[20].Type[5], 1);
         EXPECT_EQ(ini.Group[3].Event[20].Priority[0], 4);
         EXPECT_STREQ(ini.Group[3].Event[20].Job.Message, "m");
         EXPECT_STREQ(ini.Group[3].Event[40].Job.FileParameter, "p");
         EXPECT_EQ(ini.Group[3].Event[63].Type[0], 0);
         // Group 3 is filled although group_01.ini and group_02.ini do not exist, so a gap in the
         // numbers does not end the reading.
         EXPECT_EQ(ini.Group[1].Name[0], 0);
     }},
    {"sensor.ini fills its entries",
     {{"sensor.ini", "[Sensor_31]\nName=\"S\"\nTempThrUp=450\nDgOutputSensor=2\n"}},
     [](const INI_STRUCTURE& ini) {
         EXPECT_STREQ(ini.Sensor[31].Name, "S");
         EXPECT_EQ(ini.Sensor[31].TempThrUp, 450);
         EXPECT_EQ(ini.Sensor[31].DgOutputSensor, 2);
     }},
};

struct ReaderTest : IniFolderTest {};

} // namespace

TEST_F(ReaderTest, EdgeCases) {
    for (const ReaderCase& c : ReaderCases) {
        SCOPED_TRACE(c.What);
        // SetUp empties the folder once per test, not per row; a jobs.ini left by an earlier row
        // would be loaded again.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Without kestrel.ini LoadINI returns 1. Writing the default first lets a row's own
        // kestrel.ini replace it.
        Write("kestrel.ini", "[System]\n");
        for (const FileText& file : c.Files) Write(file.Name, file.Text);
        ASSERT_EQ(LoadINI(), 0);
        c.Check(INI);
    }
}

TEST_F(ReaderTest, MissingFiles) {
    // SetUp has zeroed INI, so it is filled with other bytes to prove that the failing load does
    // the clearing.
    std::memset(&INI, 0xAB, sizeof INI);
    EXPECT_EQ(LoadINI(), 1);
    INI_STRUCTURE empty{};
    EXPECT_EQ(std::memcmp(&INI, &empty, sizeof INI), 0) << "a failed load leaves INI cleared";

    Write("kestrel.ini", "[System]\nName=\"only\"\n");
    EXPECT_EQ(LoadINI(), 0);
    std::strcpy(empty.System.Name, "only");
    EXPECT_EQ(std::memcmp(&INI, &empty, sizeof INI), 0) << "jobs, groups, sensors all empty";
    EXPECT_EQ(ReadINIFile(INIFILE_JOBS, (dir / "jobs.ini").string()), 1);
    EXPECT_EQ(ReadINIFile(INIFILE_JOBS, dir.string()), 1) << "a folder cannot be read";
}

TEST_F(ReaderTest, ProgramVariants) {
    // The first eight hex digits, 5f5e1000, are 1600000000 and the last two, 05, are the day;
    // lower-case digits are accepted.
    Write("kestrel.ini", "[Schedule_00]\nData=\"5f5e10000003020305\"\n");
    struct Variant {
        IniProgram Program;
        // Decodes: the load turns Data into the numeric schedule fields. Snapshot: the load copies
        // INI to INICopy.
        bool Decodes, Snapshot;
    };
    const Variant variants[] = {
        {IniProgram::Confex, true, true},    {IniProgram::Guidra, false, true},
        {IniProgram::Vantor, true, true},    {IniProgram::Vmtether, false, true},
        {IniProgram::Wardusr, false, false}, {IniProgram::Wardsvc, true, false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(static_cast<int>(v.Program));
        SetIniProgram(v.Program);
        // A copy left by the variant before could equal the new INI and pass for a snapshot made
        // by this load.
        std::memset(&INICopy, 0, sizeof INICopy);
        ASSERT_EQ(LoadINI(), 0);
        EXPECT_EQ(INI.Schedule[0].Time, v.Decodes ? 1600000000u : 0u);
        EXPECT_EQ(INI.Schedule[0].Day, v.Decodes ? 5 : 0);
        EXPECT_STREQ(INI.Schedule[0].Data, "5f5e10000003020305");
        EXPECT_EQ(std::memcmp(&INICopy, &INI, sizeof INI) == 0, v.Snapshot);
    }
}

TEST_F(ReaderTest, ReloadStartsFromAClearedRecord) {
    Write("kestrel.ini", "[System]\nName=\"first\"\nLanguage=3\n");
    ASSERT_EQ(LoadINI(), 0);
    Write("kestrel.ini", "[System]\nName=\"2nd\"\n");
    ASSERT_EQ(LoadINI(), 0);
    EXPECT_STREQ(INI.System.Name, "2nd");
    // Index 4 held the 't' of "first" and lies beyond the terminator of "2nd" at index 3, so only
    // clearing the record makes it 0.
    EXPECT_EQ(INI.System.Name[4], 0) << "no rest of the longer text";
    EXPECT_EQ(INI.System.Language, 0);
}
