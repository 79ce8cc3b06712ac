// The HTML status pages from device records the tests fill: the values of each page kind,
// the escaping of outside texts, and the page files: what is rewritten when, what a planted
// symlink or a missing template does, and whether every page parses as HTML5.
#include "agent/network/html_pages.h"

#include "agent/network/html_placeholders.h"
#include "agent/tests/line_rig.h"
#include "common/block/shared_memory.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the pages at three levels: the strings that PagePlaceholders and the helpers give, the
// files that RefreshHtmlPages and WriteHtmlPage leave in a folder, and the pages of a running
// agent on a simulated line. HtmlPagesTest holds what the first two share: fresh settings, a
// private block and a temporary folder. Tests fill device records directly and then look at
// strings, file texts or inode numbers. The refresh times are plain numbers handed in by the
// tests, so pacing is checked without waiting.
template <std::size_t N> void Set(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks at the entry itself, not at a symlink's target, and gives 0 when there is none. The tests
// read a changed number as a rewritten page, which holds only while a page is replaced by a new
// file and not written in place.
ino_t Inode(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// What html_check.py tells about a page: its facts, or the parse error.
std::string CheckPage(const fs::path& page) {
    // The path stands between single quotes in a shell command, so it must not contain one.
    // Joining stderr to stdout brings the parse error into the returned text.
    std::string command = "/usr/bin/python3 " KESTREL_SOURCE_DIR "/agent/tests/html_check.py '" +
                          page.string() + "' 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // A non-zero exit of the script is passed on as a FAILED prefix, which the tests search
        // for.
        if (::pclose(pipe) != 0) return "FAILED " + output;
    }
    return output;
}

// A fact is one line of name, space and value: "h1 Kelta" gives "Kelta" for "h1". The space is
// part of the match, so a longer name that starts the same is not taken. A missing fact returns a
// text that shows up in the failed comparison.
std::string Fact(const std::string& facts, const std::string& name) {
    std::istringstream lines(facts);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    return "(no " + name + ")";
}

// A private block with a configured binary UPS as device 0 on mains; the pages go to a
// folder of the test's own (named without a closing '/').
class HtmlPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        INI = INI_STRUCTURE{};
        block = std::make_unique<TSharedMemory>(SM_MODE_PRIVATE);
        ASSERT_TRUE(block->IsOk());
        std::string pattern = "/tmp/kestrel-html-XXXXXX";
        // mkdtemp puts the real name over the X characters in place, so it needs the string's own
        // writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Only named here, not created: the first refresh has to make the folder.
        out = root / "www";
        INI.Network.HTTP = 1;
        Set(INI.Network.HTTPPath, out.c_str());
        // The page code remembers between calls what it wrote and when, so without this reset one
        // test's refresh could hold back pages in the next.
        ResetHtmlPages();
        SetHtmlDataFolder("");
        Configure(0, "UPS1");
    }
    void TearDown() override {
        ResetHtmlPages();
        SetHtmlDataFolder("");
        block.reset();
        // With an error code remove_all does not throw, so a failed clean-up cannot break the
        // teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Gives the base values that a case then changes in part. The index counts from 0 and the page
    // names from 1, so k = 2 belongs to ups_03.htm.
    static SM_DEV& Configure(int k, const char* name) {
        SM_DEV& d = *SMDevices[k];
        Set(d.Name, name);
        d.DeviceType = DEVTYPE_KELTA;
        d.Connection = CONN_SERIAL;
        d.Vin1 = 230;
        d.Load1 = 40;
        d.UPSShutStatus.Batcap = 100;
        d.UPSShutStatus.Battime = 45;
        Set(d.CommText, "OK");
        return d;
    }
    fs::path Page(const char* name) const { return out / name; }
    // A copy of the shipped templates and images that the test may change.
    fs::path OwnData() {
        fs::path data = root / "data";
        fs::copy(fs::path(KESTREL_SOURCE_DIR) / "data/html", data);
        // From here on templates and images come from the copy, so a test can move one away
        // without touching the source tree.
        SetHtmlDataFolder(data.string());
        return data;
    }

    std::unique_ptr<TSharedMemory> block;
    fs::path root, out;
};

// Fill runs on top of what Configure set for device 0. Mark is an index into the result of
// PagePlaceholders(0), and Name also becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct VALUE_CASE {
    const char* Name;
    std::function<void(SM_DEV&)> Fill;
    int Mark;
    const char* Value;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the type;
// otherwise a failure shows the parameter as raw bytes.
void PrintTo(const VALUE_CASE& c, std::ostream* os) {
    *os << c.Name;
}

// Limits are tested from both sides: a Battime of 30 is still red and 31 yellow, 120 still yellow
// and 121 green. The load bar scales to 110, so 55 gives 50. The mark of a status bit is not a
// fixed offset: bits 0 and 1 are at bit + 5, but bits 12 and 15 at bit + 4. Parts of the page are
// hidden by wrapping them in an HTML comment, so one mark holds the opening, a later one the
// closing, and an empty mark leaves the part visible.
const VALUE_CASE VALUE_CASES[] = {
    {"vin_230_bar", [](SM_DEV& d) { d.Vin1 = 230; }, 22, "53"},
    {"vin_100_bar", [](SM_DEV& d) { d.Vin1 = 100; }, 22, "1"},
    {"vin_400_bar", [](SM_DEV& d) { d.Vin1 = 400; }, 22, "100"},
    {"vin3_value", [](SM_DEV& d) { d.Vin3 = 231; }, 27, "231"},
    {"load_bar", [](SM_DEV& d) { d.Load2 = 55; }, 37, "50"},
    {"battime_30_alarm", [](SM_DEV& d) { d.UPSShutStatus.Battime = 30; }, 45, "FF000F"},
    {"battime_31_warning", [](SM_DEV& d) { d.UPSShutStatus.Battime = 31; }, 45, "FFFF00"},
    {"battime_120_warning", [](SM_DEV& d) { d.UPSShutStatus.Battime = 120; }, 45, "FFFF00"},
    {"battime_121_good", [](SM_DEV& d) { d.UPSShutStatus.Battime = 121; }, 45, "00FF00"},
    {"battime_unknown_good", [](SM_DEV& d) { d.UPSShutStatus.Battime = 0xFFFF; }, 45, "00FF00"},
    {"battime_unknown_text", [](SM_DEV& d) { d.UPSShutStatus.Battime = 0xFFFF; }, 46, "?"},
    {"batcap_lost_text", [](SM_DEV& d) { d.UPSShutStatus.Batcap = 255; }, 42, "?"},
    {"batcap_lost_bar", [](SM_DEV& d) { d.UPSShutStatus.Batcap = 255; }, 44, "0"},
    {"batcap_bar", [](SM_DEV& d) { d.UPSShutStatus.Batcap = 254; }, 44, "100"},
    {"fout_tenths", [](SM_DEV& d) { d.Fout = 499; }, 47, "49.9"},
    {"fbypass_tenths", [](SM_DEV& d) { d.Fbypass = 500; }, 48, "50.0"},
    {"status_bit_0_alarm", [](SM_DEV& d) { d.UPSShutStatus.StatusWord = 0x0001; }, 5, "FF000F"},
    {"status_bit_1_clear", [](SM_DEV& d) { d.UPSShutStatus.StatusWord = 0x0001; }, 6, "808080"},
    {"status_bit_12_good", [](SM_DEV& d) { d.UPSShutStatus.StatusWord = 0x1000; }, 16, "00FF00"},
    {"status_bit_15_alarm", [](SM_DEV& d) { d.UPSShutStatus.StatusWord = 0x8000; }, 19, "FF000F"},
    {"single_phase_hides", [](SM_DEV& d) { d.DeviceType = DEVTYPE_KELTA; }, 23, "<!--"},
    {"binary_single_phase",
     [](SM_DEV& d) {
         d.DeviceType = DEVTYPE_MORVA;
         d.NominalCode = 1000;
     },
     30, "-->"},
    {"binary_three_phase",
     [](SM_DEV& d) {
         d.DeviceType = DEVTYPE_MORVA_LONG;
         // Together with the long type this gives three phases, so mark 30 stays empty where the
         // case before closes a comment.
         d.NominalCode = 3000;
     },
     30, ""},
    {"kavor_three_phase",
     [](SM_DEV& d) {
         d.DeviceType = DEVTYPE_KAVOR;
         // These two fields hold characters, so the digit is '3' and not the number 3.
         d.UPSType = '3';
         d.IOConf = '3';
     },
     51, ""},
    {"kavor_single_output",
     [](SM_DEV& d) {
         d.DeviceType = DEVTYPE_KAVOR;
         d.UPSType = '4';
         d.IOConf = '1';
     },
     56, "-->"},
    {"link_snmp",
     [](SM_DEV& d) {
         // The link text is a letter for the kind, the address and the device number, joined by
         // commas. A kind without such a text, like the modem below, shows a question mark.
         d.Connection = CONN_SNMP;
         Set(d.IPAddress, "10.0.0.5");
         d.Device = 3;
     },
     3, "S,10.0.0.5,3"},
    {"link_agent",
     [](SM_DEV& d) {
         d.Connection = CONN_TCPIP2;
         Set(d.IPAddress, "10.0.0.6");
         d.Device = 1;
     },
     3, "T,10.0.0.6,1"},
    {"link_modem", [](SM_DEV& d) { d.Connection = CONN_MODEM; }, 3, "?"},
    {"comm_line",
     [](SM_DEV& d) {
         // The code is shown in hex, and "OK" is the CommText left by Configure. There is no
         // padding: a status of 0 reads "[0]" in the footer checked further down.
         d.CommStatus = 0xC8;
         Set(d.AnswerTimeText, "12:00:01");
     },
     57, "[C8] OK [12:00:01]"},
    {"name_escaped", [](SM_DEV& d) { Set(d.Name, "<b>&\"'"); }, 0, "&lt;b&gt;&amp;&quot;&#39;"},
};

// HtmlPagesTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DeviceValuesTest : public HtmlPagesTest, public ::testing::WithParamInterface<VALUE_CASE> {};

struct TEXT_CASE {
    const char* Name;
    std::string Raw;
    const char* Html;
};

void PrintTo(const TEXT_CASE& c, std::ostream* os) {
    *os << c.Name;
}

// Bytes that form no valid UTF-8 are replaced one by one with U+FFFD (EF BF BD): the cut sequence
// E2 82 gives two marks and the surrogate ED A0 80 three. The noncharacter EF BF BE is well
// formed, so it gives a single mark. In the control case the literal is split before "b", because
// a hex escape would otherwise take that letter as another digit.
const TEXT_CASE TEXT_CASES[] = {
    {"markup", "<script>&\"'", "&lt;script&gt;&amp;&quot;&#39;"},
    {"utf8_kept", "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x94\x8B",
     "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x94\x8B"},
    {"latin1_byte", "Caf\xE9", "Caf\xEF\xBF\xBD"},
    {"cut_sequence", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"control",
     std::string("a\x01\x7F"
                 "b"),
     "a\xEF\xBF\xBD\xEF\xBF\xBD"
     "b"},
    {"noncharacter", "\xEF\xBF\xBE", "\xEF\xBF\xBD"},
};

class HtmlTextTest : public ::testing::TestWithParam<TEXT_CASE> {};

} // namespace

TEST_P(DeviceValuesTest, MarkTakesItsValue) {
    const VALUE_CASE& c = GetParam();
    c.Fill(*SMDevices[0]);
    std::vector<std::string> values = PagePlaceholders(0);
    // Must stop the test on a mismatch, since the next line indexes the list without a check of
    // its own.
    ASSERT_EQ(values.size(), 58u);
    EXPECT_EQ(values[c.Mark], c.Value);
}

INSTANTIATE_TEST_SUITE_P(DevicePage, DeviceValuesTest, ::testing::ValuesIn(VALUE_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(HtmlTextTest, ReadsBackAsText) {
    EXPECT_EQ(HtmlText(GetParam().Raw), GetParam().Html);
}

INSTANTIATE_TEST_SUITE_P(OutsideTexts, HtmlTextTest, ::testing::ValuesIn(TEXT_CASES),
                         [](const auto& info) { return std::string(info.param.Name); });

// The bar is (value - low) * 100 / span, cut to a whole number and held within 1 to 100: (230 -
// 150) * 100 / 150 is 53. For 100 the difference is -50, which must end at 1; taken as unsigned it
// would wrap to a huge number and fill the bar.
TEST(PercentTest, SignedAndClamped) {
    EXPECT_EQ(Percent(230, 150, 150), 53);
    EXPECT_EQ(Percent(100, 150, 150), 1);
    EXPECT_EQ(Percent(150, 150, 150), 1);
    EXPECT_EQ(Percent(400, 150, 150), 100);
    EXPECT_EQ(Percent(0xFFFF, 0, 110), 100);
}

TEST_F(HtmlPagesTest, OverviewAndParameterValues) {
    SM_DEV& third = Configure(2, "Rack <2>");
    third.Connection = CONN_TCPIP;
    Set(third.IPAddress, "192.0.2.7");
    third.Device = 4;
    Set(third.CurrentStateText, "On battery");
    // The text of a serial link takes its port from the settings, not from the device record.
    Set(INI.UPS[0].Port, "/dev/ttyUSB0");
    std::vector<std::string> main = PagePlaceholders(PAGE_OVERVIEW);
    // Four leading marks, then a file name and a device name for each of 32 devices, then three
    // more: 4 + 2 * 32 + 3 = 71. Device 2 therefore stands at 8 and 9.
    ASSERT_EQ(main.size(), 71u);
    EXPECT_EQ(main[0] + main[1] + main[3], "<!---->"); // no web link
    EXPECT_EQ(main[2], "log2_02.png");
    EXPECT_EQ(main[4] + " " + main[5], "ups_01.htm UPS1");
    EXPECT_EQ(main[6] + " " + main[7], "undef.htm Undefined");
    EXPECT_EQ(main[8] + " " + main[9], "ups_03.htm Rack &lt;2&gt;");
    EXPECT_EQ(main[68] + main[69] + main[70], "<!---->");
    std::vector<std::string> param = PagePlaceholders(PAGE_PARAMETERS);
    // Two leading marks and three per device, 2 + 3 * 32 = 98, so device 2 starts at 2 + 3 * 2 =
    // 8.
    ASSERT_EQ(param.size(), 98u);
    EXPECT_EQ(param[0], "KESTREL - Version 6.3.0");
    EXPECT_EQ(param[2] + "|" + param[3] + "|" + param[4], "UPS1|L,/dev/ttyUSB0|");
    EXPECT_EQ(param[5] + "|" + param[6] + "|" + param[7], "Undefined||");
    EXPECT_EQ(param[8] + "|" + param[9] + "|" + param[10],
              "Rack &lt;2&gt;|T,192.0.2.7,4|On battery");
    Set(INI.System.Contact, "ops@example.org & co");
    std::vector<std::string> system = PagePlaceholders(PAGE_SYSTEM);
    ASSERT_EQ(system.size(), 5u);
    EXPECT_EQ(system[4], "ops@example.org &amp; co");
}

TEST_F(HtmlPagesTest, FirstRefreshWritesEveryPageAndEachParses) {
    // These texts would open a script, end the table or start a comment if they reached the page
    // unescaped.
    SM_DEV& hostile = *SMDevices[0];
    Set(hostile.Name, "<script>&\"'");
    Set(hostile.CommText, "</td></tr></table>\xFF");
    Set(hostile.CurrentStateText, "<!-- -->");
    Configure(2, "UPS3").DeviceType = DEVTYPE_MORVA;
    Set(INI.System.Name, "<img src=x>");
    EXPECT_EQ(RefreshHtmlPages(1000), 0);
    for (const char* name : {"ups_01.htm", "ups_03.htm", "main.htm", "param.htm", "kestrel.htm",
                             "undef.htm", "pointg.gif", "log2_02.png"})
        EXPECT_TRUE(fs::is_regular_file(Page(name))) << name;
    // Device 1 was never configured, so it gets no page of its own; the overview points such
    // devices to undef.htm.
    EXPECT_FALSE(fs::exists(Page("ups_02.htm")));
    for (const char* name : {"ups_01.htm", "ups_03.htm", "main.htm", "param.htm", "kestrel.htm"}) {
        std::string facts = CheckPage(Page(name));
        EXPECT_EQ(facts.find("FAILED"), std::string::npos) << name << ": " << facts;
        EXPECT_EQ(Fact(facts, "tags").find("script"), std::string::npos) << name;
    }
    std::string facts = CheckPage(Page("ups_01.htm"));
    // The parser gives back the very characters of the name, so it was escaped exactly once. Twice
    // would leave entities in the text.
    EXPECT_EQ(Fact(facts, "h1"), "<script>&\"'");
    EXPECT_EQ(Fact(facts, "footer"), "Communication: [0] </td></tr></table>\xEF\xBF\xBD []");
    struct stat info {};
    ASSERT_EQ(::stat(Page("ups_01.htm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(HtmlPagesTest, OnlyChangedRecordsAreRewritten) {
    Configure(2, "UPS3");
    ASSERT_EQ(RefreshHtmlPages(1000), 0);
    ino_t first = Inode(Page("ups_01.htm")), third = Inode(Page("ups_03.htm")),
          main = Inode(Page("main.htm"));
    // Five seconds on, a refresh is due again, so the same inodes show that unchanged records were
    // recognised and not that the call came too early.
    RefreshHtmlPages(1005);
    EXPECT_EQ(Inode(Page("ups_01.htm")), first);
    EXPECT_EQ(Inode(Page("main.htm")), main);

    SMDevices[0]->Vin1 = 100;
    RefreshHtmlPages(1007); // within 5 s of the last refresh
    EXPECT_EQ(Inode(Page("ups_01.htm")), first);
    RefreshHtmlPages(1010);
    EXPECT_NE(Inode(Page("ups_01.htm")), first);
    EXPECT_EQ(Inode(Page("ups_03.htm")), third);
    // The overview is rewritten along with the changed device, while the page of the untouched one
    // stays.
    EXPECT_NE(Inode(Page("main.htm")), main);
    EXPECT_NE(ReadFile(Page("ups_01.htm")).find("<td>100 V</td>"), std::string::npos);

    // A state outside the measurements, and a clock set back.
    first = Inode(Page("ups_01.htm"));
    SMDevices[0]->UPSShutStatus.StatusWord = 0x8000;
    // The time lies before the last refresh at 1010. Waiting for 1015 would freeze the pages after
    // a clock change, so an earlier time must count as due.
    RefreshHtmlPages(900);
    EXPECT_NE(Inode(Page("ups_01.htm")), first);
}

TEST_F(HtmlPagesTest, PlantedSymlinksLeaveTheirTargetsAlone) {
    fs::create_directories(out);
    fs::path victim = root / "victim", image = root / "image";
    std::ofstream(victim) << "keep";
    std::ofstream(image) << "keep";
    fs::create_symlink(victim, Page("ups_01.htm"));
    fs::create_symlink(image, Page("pointg.gif"));
    ASSERT_EQ(RefreshHtmlPages(1000), 0);
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_EQ(ReadFile(image), "keep");
    // symlink_status does not follow links. A plain is_regular_file on the path would also be true
    // for a link that still points to the victim.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Page("ups_01.htm"))));
    EXPECT_NE(ReadFile(Page("ups_01.htm")).find("UPS1"), std::string::npos);
}

TEST_F(HtmlPagesTest, MissingTemplateKeepsTheOldPageUntilItReturns) {
    fs::path data = OwnData();
    ASSERT_EQ(RefreshHtmlPages(1000), 0);
    std::string old = ReadFile(Page("ups_01.htm"));
    fs::rename(data / "upsdef.htm", root / "upsdef.htm");
    SMDevices[0]->Vin1 = 100;
    // Asks for the page directly to see the result code, as the refresh below is judged only by
    // the file it leaves.
    EXPECT_EQ(WriteHtmlPage(0), HTML_NO_TEMPLATE);
    RefreshHtmlPages(1005);
    EXPECT_EQ(ReadFile(Page("ups_01.htm")), old);
    fs::rename(root / "upsdef.htm", data / "upsdef.htm");
    RefreshHtmlPages(1010); // the record is unchanged since, but its page never got written
    EXPECT_NE(ReadFile(Page("ups_01.htm")).find("<td>100 V</td>"), std::string::npos);
}

TEST_F(HtmlPagesTest, FailedWriteIsRetried) {
    fs::create_directories(Page("main.htm")); // a folder where the page should go
    // The refresh still returns 0 and writes the other pages, though the overview cannot be put in
    // place.
    ASSERT_EQ(RefreshHtmlPages(1000), 0);
    EXPECT_TRUE(fs::is_regular_file(Page("ups_01.htm")));
    EXPECT_EQ(WriteHtmlPage(PAGE_OVERVIEW), HTML_NOT_WRITTEN);
    // remove takes only an empty folder, so this also relies on the failed write having left
    // nothing inside.
    fs::remove(Page("main.htm"));
    RefreshHtmlPages(1005); // nothing changed, but the overview is still owed
    EXPECT_TRUE(fs::is_regular_file(Page("main.htm")));
}

TEST_F(HtmlPagesTest, MissingImagesAreCopiedOnce) {
    fs::path data = OwnData();
    ASSERT_EQ(RefreshHtmlPages(1000), 0);
    EXPECT_EQ(ReadFile(Page("pointg.gif")), ReadFile(data / "pointg.gif"));
    // An existing target is left alone and counts as not copied, even when the source differs. A
    // missing source must not leave an empty target behind either.
    EXPECT_FALSE(CopyFileIfMissing((data / "log2_02.png").string(), Page("pointg.gif").string()));
    EXPECT_FALSE(CopyFileIfMissing((root / "none").string(), (root / "copy").string()));
    EXPECT_FALSE(fs::exists(root / "copy"));
}

TEST_F(HtmlPagesTest, NothingWhileHttpIsOff) {
    INI.Network.HTTP = 0;
    // 1 tells the caller that nothing was done, against 0 for a refresh that ran.
    EXPECT_EQ(RefreshHtmlPages(1000), 1);
    EXPECT_FALSE(fs::exists(Page("ups_01.htm")));
}

// The agent with HTTP on and an empty HTTPPath keeps its pages in the data folder's html/. The
// KELTA family carries the input voltage exactly (the binary one in steps of 2.3 V).
TEST(HtmlPagesAgentTest, PagesFollowTheDevice) {
    agent_test::LineRig rig;
    ASSERT_EQ(rig.Start({{"17:0", "Kelta", "KELTA1000000", 0}},
                        {{"Network/HTTP", "1"}, {"Network/HTTPPath", "\"\""}}),
              "");
    fs::path html = rig.box.DataFolder() / "html";
    // Waits up to 90 seconds, because the agent first has to poll the device and then reach its
    // next page refresh, both at its own pace.
    auto shows = [&](const std::string& text) {
        return agent_test::WaitUntil(
            [&] { return ReadFile(html / "ups_01.htm").find(text) != std::string::npos; },
            std::chrono::seconds(90));
    };
    ASSERT_TRUE(shows("<h1>Kelta</h1>")) << rig.AgentOutput();
    ASSERT_EQ(rig.Control("set 1 vin 100"), "ok");
    // The value and its bar are searched as one string, so they must come from the same row. 100 V
    // lies below the bar's start at 150, hence the width of 1%.
    EXPECT_TRUE(shows("<td>100 V</td><td class=\"bar\"><img src=\"pointg.gif\" style=\"width:1%\""))
        << ReadFile(html / "ups_01.htm");
    for (const char* name : {"ups_01.htm", "main.htm", "param.htm", "kestrel.htm"}) {
        std::string facts = CheckPage(html / name);
        EXPECT_EQ(facts.find("FAILED"), std::string::npos) << name << ": " << facts;
    }
    EXPECT_NE(ReadFile(html / "main.htm").find("<a href=\"ups_01.htm\">Kelta</a>"),
              std::string::npos);
}
