// The event-log and data-log pages on logs from the agent's own writers, plus lines the
// writers never make: grid, clear, export (read back with Python's csv module) and print
// (read back with pdftotext and pdfinfo).
#include "viewer_rig.h"

#include "common/folders.h"
#include "gui/gui_texts.h"
#include "viewer/commands/log_dialogs.h"

#include <QComboBox>
#include <QPrinter>
#include <QTableWidget>
#include <cstdio>
#include <sys/stat.h>

// The agent's own log writers (agent/events/event_recorder.h, whose NO_INDEX the viewer's state
// also defines).
int WriteEventFile(const char* fileName, const char* text, long long limit, WORD device,
                   unsigned code, WORD group, bool cbxSystem);
// Declared by hand, so the signature must stay the same as the agent's definition, or the link
// fails.
int WriteDataFile(const char* fileName, const char* values, long long kept, long long maximum,
                  int lineSize, int device);

namespace viewer_test {
namespace {

constexpr long EVENT_LOG_LIMIT = 1000000;
constexpr int DATA_LOG_LINE_SIZE = 83;
// Events with this code show a blank ID column instead of a number.
constexpr unsigned AGENT_EVENT_CODE = 99;

// Returns what the command writes to standard output. A command that cannot start gives an empty
// string, and the exit status is not looked at, so callers notice a failure by the missing text.
std::string Shell(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The export's rows as Python's csv module reads them: fields joined by '|', rows by '\n'.
std::string CsvRows(const fs::path& file) {
    // The path stands in single quotes for the shell and must not contain one itself. Bytes that
    // are not valid UTF-8 are replaced, so a name cut inside a letter does not stop the reading.
    return Shell("python3 -c \"import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='', "
                 "encoding='utf-8', errors='replace'), delimiter=';'): print('|'.join(r))\" '" +
                 file.string() + "'");
}

// Writes the grid in the form of CsvRows, for a direct comparison. Each cell is followed by '|',
// the last one too, because the exported rows end with a separator and so read back with an empty
// last field.
std::string GridRows(QTableWidget* grid, bool eventCodes) {
    std::string rows;
    // The last row of the grid is an empty one below the data and is left out.
    for (int r = 0; r + 1 < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            QTableWidgetItem* item = grid->item(r, c);
            QString text = item ? item->text() : "";
            // The grid marks a line without an ID by "---", while the export leaves the field
            // empty.
            if (eventCodes && c == 3 && text == "---") text.clear();
            rows += text.toStdString() + "|";
        }
        rows += "\n";
    }
    return rows;
}

// Adds text past the agent's writers, for lines they would not produce. The text must bring its
// own line break.
void AppendRaw(const std::string& name, const std::string& text) {
    std::ofstream(DataFolder() + name, std::ios::binary | std::ios::app) << text;
}

// Sets up an agent block with an event log and answers the save dialog in place of a user.
class LogPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.MakeAgentBlock();
        std::strcpy(rig.Header().EventLogFile, "event.log");
        saveAs = (TestRoot() / "export.csv").string();
        // An export left by an earlier test would raise the overwrite question.
        fs::remove(saveAs);
        // Reads saveAs at the moment of the click, so a test can change the path between two
        // exports.
        LogDialogs().SaveFile = [this](QWidget*, const QString&) {
            return QString::fromStdString(saveAs);
        };
    }
    // The dialog hooks are global and hold a pointer to this test, so they must not outlive it.
    void TearDown() override { LogDialogs() = LOG_DIALOGS{}; }

    void Event(int device, const char* name, unsigned code, const char* text) {
        // The writer gets only the device's index, so the name has to be in the block first. A
        // negative device stands for the agent itself: no name is set and NO_INDEX is passed.
        if (device >= 0)
            std::snprintf(rig.Dev(device).Name, sizeof rig.Dev(device).Name, "%s", name);
        ASSERT_EQ(WriteEventFile("event.log", text, EVENT_LOG_LIMIT, device < 0 ? NO_INDEX : device,
                                 code, NO_INDEX, false),
                  0);
    }
    QTableWidget* OpenEventLog() {
        TMainVantor& w = rig.Open();
        rig.Click("ImageEventlogNoSelect");
        return w.Control<QTableWidget>("StringGridEventlog");
    }

    ViewerRig rig;
    std::string saveAs;
};

// The log mixes normal lines with an agent event, letters where the ID belongs, a line too short
// to read, quotes and a separator inside the text, a cut name and a last line without a break.
TEST_F(LogPagesTest, EventLogGridAndExportHoldTheSameFields) {
    Event(0, "UPS-A", 5, "On battery");
    Event(-1, "", AGENT_EVENT_CODE, "Agent started");
    AppendRaw("event.log", "01.02.2021 10:11:12 UPS-A            XYZ letters at 37\nshort\n");
    Event(0, "UPS-A", 7, "Say \"hi\"; bye");
    // The name is cut at 16 bytes, inside the two bytes of the last letter.
    Event(0, "ABCDEFGHIJKLMNO\xc3\xa9xyz", 9, "cut name");
    AppendRaw("event.log", "01.02.2021 10:11:13 UPS-A            12 no line break");

    QTableWidget* grid = OpenEventLog();
    // Seven lines were written, but "short" gets no row; the six others and the empty last row
    // make seven again.
    ASSERT_EQ(grid->rowCount(), 7);
    auto cell = [&](int r, int c) { return grid->item(r, c) ? grid->item(r, c)->text() : ""; };
    EXPECT_EQ(cell(0, 2), "UPS-A           ");
    EXPECT_EQ(cell(0, 3), "05");
    EXPECT_EQ(cell(0, 4), "On battery");
    EXPECT_EQ(cell(1, 2), QString(16, ' '));
    EXPECT_EQ(cell(1, 3), "  ");
    EXPECT_EQ(cell(1, 4), "Agent started");
    EXPECT_EQ(cell(2, 0), "01.02.2021");
    // Date, time and the 16-byte name take up the first 37 characters, so "XYZ" stands where the
    // ID should. It is no number, and the text from there on becomes the description.
    EXPECT_EQ(cell(2, 3), "---");
    EXPECT_EQ(cell(2, 4), "XYZ letters at 37");
    EXPECT_EQ(cell(3, 4), "Say \"hi\"; bye");
    // Only the 15 whole letters are compared; what the half letter turns into is left open.
    EXPECT_TRUE(cell(4, 2).startsWith("ABCDEFGHIJKLMNO"));
    EXPECT_EQ(cell(4, 4), "cut name");
    EXPECT_EQ(cell(5, 4), "no line break");

    rig.Click("ImageExportEventlog");
    std::string rows = CsvRows(saveAs);
    std::string header = "Date|Time|Device|ID|Description|\n";
    EXPECT_EQ(rows, header + GridRows(grid, true));
}

TEST_F(LogPagesTest, ExportAsksBeforeOverwritingAndTellsAFailedWrite) {
    Event(0, "UPS-A", 5, "On battery");
    // OpenEventLog returns the grid, so the lambda opens the page and then hands over the window.
    TMainVantor& w = *[&] {
        OpenEventLog();
        return rig.window.get();
    }();
    std::ofstream(saveAs) << "keep";
    rig.Click("ImageExportEventlog");
    EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(713));
    rig.Click("ImageAbortMain");
    // Refusing must leave the old content alone and return to the log page.
    EXPECT_EQ(ReadText(saveAs), "keep");
    EXPECT_FALSE(w.Control("PanelEventlog")->isHidden());
    rig.Click("ImageExportEventlog");
    rig.Click("ImageConfirmMain");
    EXPECT_NE(ReadText(saveAs).find("On battery"), std::string::npos);

    // A name past 127 bytes is written whole, not cut into another path.
    fs::path deep = TestRoot() / std::string(120, 'd');
    // The folder name alone has 120 characters, so the whole path is longer than 127 bytes.
    fs::create_directories(deep);
    saveAs = (deep / "events.csv").string();
    rig.Click("ImageExportEventlog");
    EXPECT_TRUE(fs::exists(saveAs));
    // The file is new, so neither an error nor the overwrite question may appear.
    EXPECT_TRUE(w.Control("PanelError")->isHidden());

    // The folder does not exist and the export must not pass this over in silence.
    saveAs = (TestRoot() / "no-such-folder" / "events.csv").string();
    rig.Click("ImageExportEventlog");
    EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(714));
    rig.Click("ImageCloseMain");
    EXPECT_FALSE(w.Control("PanelEventlog")->isHidden());
}

// The file must be emptied in place. The unusual mode 0660 set beforehand proves it: a file
// deleted and made anew would get its rights from the process defaults.
TEST_F(LogPagesTest, ClearEmptiesTheFileAndKeepsIt) {
    Event(0, "UPS-A", 5, "On battery");
    ::chmod((DataFolder() + "event.log").c_str(), 0660);
    TMainVantor& w = *[&] {
        OpenEventLog();
        return rig.window.get();
    }();
    rig.Click("ImageClearEventlog");
    EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(712));
    rig.Click("ImageConfirmMain");
    ASSERT_TRUE(fs::exists(DataFolder() + "event.log"));
    // Nothing but the size tells the cleared log from the old one, since the name stays.
    EXPECT_EQ(fs::file_size(DataFolder() + "event.log"), 0u);
    struct stat st {};
    ::stat((DataFolder() + "event.log").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_FALSE(w.Control("PanelEventlog")->isHidden());
}

TEST_F(LogPagesTest, DataLogOfTheChosenEntryInGridAndExport) {
    // Slot 3 of the ini, counted from 0, leaves a gap after the first device. The list therefore
    // has two entries, the second numbered 04, and item 1 must lead to device 3 and its
    // data_03.log.
    rig.Append("[UPS_03]\nName=\"Fourth\"\nType=\"MORVA1000000\"\nConnection=0\n");
    std::snprintf(rig.Dev(3).Name, sizeof rig.Dev(3).Name, "Fourth");
    // Each 65535 is one character wider than the field it fills. Six of them push the last value
    // six places to the right, so fixed columns would read it wrongly.
    const char* values[] = {
        " 230  230  230  216  100   45   35   35   35  230  230  230 50.0 50.0   25",
        // Absent phases write 65535: the six later values are still taken.
        " 230 65535 65535  216  100   45   35 65535 65535  230 65535 65535 50.0 50.0   25"};
    for (const char* v : values)
        ASSERT_EQ(WriteDataFile("data_03.log", v, 10, 20, DATA_LOG_LINE_SIZE, 3), 0);
    TMainVantor& w = rig.Open();
    rig.Click("ImageDatalogNoSelect");
    auto* combo = w.Control<QComboBox>("ComboBoxSelectedDevice");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "01 - UPS 1");
    EXPECT_EQ(combo->itemText(1), "04 - Fourth");
    combo->setCurrentIndex(1);
    auto* grid = w.Control<QTableWidget>("StringGridDatalog");
    // Two lines and the empty last row.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_FALSE(grid->isHidden());
    // Date and time fill columns 0 and 1, so value n of the line, counted from 1, is in column n +
    // 1: the tenth, 230, in column 11 and the fifteenth, 25, in 16.
    EXPECT_EQ(grid->item(1, 3)->text(), "65535");
    EXPECT_EQ(grid->item(1, 11)->text(), "230");
    EXPECT_EQ(grid->item(1, 16)->text(), "25");

    rig.Click("ImageExportDatalog");
    std::string rows = CsvRows(saveAs);
    // The heading row of the export has no counterpart in the grid's items and is skipped.
    EXPECT_EQ(rows.substr(rows.find('\n') + 1), GridRows(grid, false));
}

TEST_F(LogPagesTest, DataLogWithoutFileOrChoice) {
    TMainVantor& w = rig.Open();
    rig.Click("ImageDatalogNoSelect");
    // Nothing chosen: export and print write nothing and say nothing.
    rig.Click("ImageExportDatalog");
    EXPECT_FALSE(fs::exists(saveAs));
    EXPECT_TRUE(w.Control("PanelError")->isHidden());
    // A device is chosen now, but it has no log file: this time the viewer must say so.
    w.Control<QComboBox>("ComboBoxSelectedDevice")->setCurrentIndex(0);
    EXPECT_EQ(Text(w, "LabelErrorMain"), UiText(710));
    rig.Click("ImageCloseMain");
    EXPECT_FALSE(w.Control("PanelDatalog")->isHidden());
}

// Prints to a PDF and reads it back as text, so page breaks can be checked without a printer.
class LogPrintTest : public LogPagesTest {
  protected:
    // Prints the event log of lines 1..count to a PDF at dpi, pages from .. to (0: all).
    std::string Print(int count, int dpi, int from = 0, int to = 0) {
        for (int i = 1; i <= count; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Event number %03d", i);
            Event(0, "UPS-A", 5, text);
        }
        pdf = (TestRoot() / "print.pdf").string();
        // Without this a failed print would be hidden by the PDF of an earlier one.
        fs::remove(pdf);
        // Takes the place of the print dialog. It refers to the arguments of Print, so it is good
        // only while Print runs, which covers the click below.
        LogDialogs().Print = [&](QWidget*, QPrinter& printer, int) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            printer.setResolution(dpi);
            if (from) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(from, to);
            }
            return true;
        };
        OpenEventLog();
        rig.Click("ImagePrintEventlog");
        return Shell("pdftotext -layout '" + pdf + "' -");
    }
    // Returns 0 when pdfinfo finds no readable file. The 6 skips the word "Pages:", and stoi
    // passes over the blanks after it.
    int Pages() {
        std::string info = Shell("pdfinfo '" + pdf + "'");
        std::size_t at = info.find("Pages:");
        return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
    }
    std::string pdf;
};

// A page holds 35 lines, so 70 fill exactly two, with no empty third page.
TEST_F(LogPrintTest, SeventyLinesGiveTwoPages) {
    std::string text = Print(70, 600);
    EXPECT_EQ(Pages(), 2);
    EXPECT_NE(text.find("Event number 001"), std::string::npos);
    EXPECT_NE(text.find("Event number 070"), std::string::npos);
    EXPECT_NE(text.find("Page: 2"), std::string::npos);
}

TEST_F(LogPrintTest, PageTwoAloneIsOneSheetOfItsLines) {
    std::string text = Print(70, 600, 2, 2);
    EXPECT_EQ(Pages(), 1);
    EXPECT_EQ(text.find("Event number 035"), std::string::npos);
    EXPECT_NE(text.find("Event number 036"), std::string::npos);
    EXPECT_NE(text.find("Event number 070"), std::string::npos);
}

// 35 lines are one full page. Row heights that did not follow the resolution would push some onto
// a second sheet or off the first.
TEST_F(LogPrintTest, EachPageHoldsItsRowsAtAnyResolution) {
    for (int dpi : {300, 1200}) {
        SCOPED_TRACE(dpi);
        std::string text = Print(35, dpi);
        EXPECT_EQ(Pages(), 1);
        EXPECT_NE(text.find("Event number 001"), std::string::npos);
        EXPECT_NE(text.find("Event number 035"), std::string::npos);
        // With the old log kept, the second pass would print 70 lines on two pages. The window
        // goes too, so that the next pass opens a new one.
        fs::remove(DataFolder() + "event.log");
        rig.window.reset();
    }
}

} // namespace
} // namespace viewer_test
