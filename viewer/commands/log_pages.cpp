// The event-log and data-log pages: the agent's files in a grid, clear, export and print.
#include "common/folders.h"
#include "gui/animations.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/widget_hint.h"
#include "viewer/commands/log_dialogs.h"
#include "viewer/commands/log_files.h"
#include "viewer/commands/log_print.h"
#include "viewer/devices/device_combo.h"
#include "viewer/main_window.h"
#include "viewer/page_layouts.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QTableWidget>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int BAR_SLIDE_MS = 400;
constexpr int TEXT_NOT_OPENED = 710, TEXT_CLEAR = 712, TEXT_OVERWRITE = 713, TEXT_NOT_WRITTEN = 714,
              TEXT_NOT_CLEARED = 761, TEXT_NOT_PRINTED = 762;
// These text numbers head the grid, the printout and the export alike, in the order of the event
// fields.
const int EVENT_TITLES[] = {705, 706, 707, 708, 709};
// Date, time and the 15 sample values: 17 titles, which must keep the order of DataRow and of the
// export.
const int DATA_TITLES[] = {705, 706, 718, 719, 720, 721, 722, 723, 724,
                           725, 726, 865, 866, 867, 868, 869, 870};
const int EVENT_WIDTHS[] = {100, 100, 140, 50, 340};

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePtr OpenLog(const std::string& path) {
    return FilePtr(std::fopen(path.c_str(), "rb"), std::fclose);
}

template <std::size_t N> std::vector<std::string> Titles(const int (&numbers)[N]) {
    std::vector<std::string> titles;
    for (int slot : numbers) titles.push_back(UiText(slot).toStdString());
    return titles;
}

// The length is passed along because the view has no terminating zero. Bytes that are not valid
// UTF-8 become replacement characters.
QString Field(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void SetupGrid(QTableWidget* grid, std::span<const int> titles) {
    grid->setColumnCount(static_cast<int>(titles.size()));
    QStringList labels;
    for (int slot : titles) labels << UiText(slot);
    grid->setHorizontalHeaderLabels(labels);
    // One empty row is the grid's resting state; the handlers return to it before loading.
    grid->setRowCount(1);
}

// Fills the grid's rows from the file's records, one empty row after the last.
template <typename Row> void FillGrid(QTableWidget* grid, std::FILE* file, Row row) {
    // The records are collected first, so the row count is known and set once; setItem ignores
    // cells outside the table. Repainting is off while the cells are filled, and the table takes
    // ownership of the items.
    std::vector<std::vector<QString>> rows;
    for (std::string line; ReadLogLine(file, line);)
        if (line.size() > SHORT_LINE) rows.push_back(row(line));
    grid->setUpdatesEnabled(false);
    grid->setRowCount(static_cast<int>(rows.size()) + 1);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    grid->setUpdatesEnabled(true);
}

std::vector<QString> EventRow(std::string_view line) {
    EVENT_FIELDS f = EventFields(line);
    // "---" marks a line whose code column holds text. EventFields also leaves the code empty when
    // the line ends before that column, so lines under 40 bytes show an empty cell instead.
    bool numeric = !f.Code.empty() || line.size() < 40;
    return {Field(f.Date), Field(f.Time), Field(f.Device), numeric ? Field(f.Code) : "---",
            Field(f.Text)};
}

std::vector<QString> DataRow(std::string_view line) {
    // The plain substr calls rely on the caller having skipped lines of SHORT_LINE bytes or fewer;
    // they would throw on a line shorter than the start of the time column.
    std::vector<QString> row = {Field(line.substr(0, 10)), Field(line.substr(11, 8))};
    for (std::string_view value : DataValues(line)) row.push_back(Field(value));
    return row;
}

// The same fields as EventRow, but a missing code is printed as an empty cell, not as "---".
std::vector<QString> EventPrintRow(std::string_view line) {
    EVENT_FIELDS f = EventFields(line);
    return {Field(f.Date), Field(f.Time), Field(f.Device), Field(f.Code), Field(f.Text)};
}

LOG_PRINT_STYLE EventPrintStyle() {
    LOG_PRINT_STYLE style;
    style.Title = [](int page, const QString& time) {
        return QString("Eventlog records     Page: %1     %2").arg(page).arg(time);
    };
    // Each column starts where the one before ends, and the last has -1 in place of an end. The
    // columns, the titles and the cells of Row belong together by position, so a change to one
    // needs the same change in the other two.
    style.Columns = {{0, 550}, {550, 1050}, {1050, 1900}, {1900, 2100}, {2100, -1}};
    for (int slot : EVENT_TITLES) style.ColumnTitles.push_back(UiText(slot));
    style.Row = EventPrintRow;
    return style;
}

// Builds the 17 columns in the order of DataRow: date and time, six narrow ones with fixed short
// names, three loads, five output values and the temperature.
LOG_PRINT_STYLE DataPrintStyle(const QString& device) {
    LOG_PRINT_STYLE style;
    style.Title = [device](int page, const QString& time) {
        return QString("Datalog %1 records     Page: %2     %3").arg(device).arg(page).arg(time);
    };
    style.Columns = {{0, 350}, {350, 700}};
    style.ColumnTitles = {UiText(705), UiText(706)};
    const char* names[] = {"Vin1", "Vin2", "Vin3", "Vbat", "Bat%", "BatT"};
    for (int j = 0; j < 6; ++j) {
        // The six columns are 200 wide: the first runs from 700 to 900, the last from 1700 to
        // 1900, where the next group begins.
        style.Columns.push_back({700 + 200 * j, 900 + 200 * j});
        style.ColumnTitles.push_back(names[j]);
    }
    for (int k = 0; k < 3; ++k) {
        // Three columns of 250 from 1900 to 2650. Their titles 724 to 726 are the same texts the
        // grid uses.
        style.Columns.push_back({1900 + 250 * k, 2150 + 250 * k});
        style.ColumnTitles.push_back(UiText(724 + k));
    }
    for (int l = 0; l < 5; ++l) {
        // Five columns of 250 from 2650 to 3900, where the open last column takes over.
        style.Columns.push_back({2650 + 250 * l, 2900 + 250 * l});
        style.ColumnTitles.push_back(UiText(865 + l));
    }
    style.Columns.push_back({3900, -1});
    style.ColumnTitles.push_back("Tmp");
    style.Row = [](std::string_view line) {
        std::vector<QString> row = DataRow(line);
        return row;
    };
    return style;
}

// The chosen item's device name: its text after the first "-" and the blank behind it.
QString ItemDeviceName(const QString& item) {
    // Only the first dash separates, so a name may hold dashes of its own: "03 - East-2" has it at
    // 3, and the text from 5 on is "East-2". Text without a dash is returned whole.
    int dash = item.indexOf('-');
    return dash < 0 ? item : item.mid(dash + 2);
}

} // namespace

// Sets up both log pages once: pictures, hints, grid columns and click handlers. The grids get
// their column count here, which the later loading relies on.
void TMainVantor::ConnectLogPages() {
    auto click = [this](const char* name, auto handler) {
        connect(Control<PictureButton>(name), &PictureButton::clicked, this, handler);
    };
    const struct {
        const char* Name;
        const char* Picture;
        int Hint;
    } pictures[] = {
        {"ImageClearEventlog", "cmd_clear", 845}, {"ImageExportEventlog", "cmd_export", 846},
        {"ImagePrintEventlog", "cmd_print", 847}, {"ImageReturnEventlog", "cmd_return", 848},
        {"ImageCancelDatalog", "cmd_clear", 845}, {"ImageExportDatalog", "cmd_export", 846},
        {"ImagePrintDatalog", "cmd_print", 847},  {"ImageReturnDatalog", "cmd_return", 848}};
    for (const auto& p : pictures) {
        Control<PictureButton>(p.Name)->SetPicture(RenderPicture(p.Picture, {64, 64}));
        SetWidgetHint(Control(p.Name), UiText(p.Hint));
        Control(p.Name)->setAccessibleName(UiText(p.Hint));
    }
    Control<QLabel>("LabelEventlog")->setText(UiText(715));
    Control<QLabel>("LabelDatalog")->setText(UiText(717));
    auto* events = Control<QTableWidget>("StringGridEventlog");
    SetupGrid(events, EVENT_TITLES);
    for (int c = 0; c < 5; ++c) events->setColumnWidth(c, EVENT_WIDTHS[c]);
    // The text column takes whatever width is left, so its 340 is only a starting value.
    events->horizontalHeader()->setStretchLastSection(true);
    auto* samples = Control<QTableWidget>("StringGridDatalog");
    SetupGrid(samples, DATA_TITLES);
    // All 17 columns in view: the values are four digits at most.
    samples->setColumnWidth(0, 82);
    samples->setColumnWidth(1, 64);
    // Together with the first two columns this makes 82 + 64 + 15 * 40 = 746 pixels.
    for (int c = 2; c < samples->columnCount(); ++c) samples->setColumnWidth(c, 40);
    // Each log can be opened from two buttons, and both lead to the same handler.
    for (const char* name : {"ImageEventLog", "ImageEventlogNoSelect"})
        click(name, &TMainVantor::ImageEventLogClick);
    for (const char* name : {"ImageDataLog", "ImageDatalogNoSelect"})
        click(name, &TMainVantor::ImageDataLogClick);
    click("ImageReturnEventlog", [this] { Control("PanelEventlog")->hide(); });
    click("ImageReturnDatalog", [this] { Control("PanelDatalog")->hide(); });
    click("ImageClearEventlog", &TMainVantor::ImageClearEventlogClick);
    click("ImageCancelDatalog", &TMainVantor::ImageCancelDatalogClick);
    click("ImageExportEventlog", &TMainVantor::ImageExportEventlogClick);
    click("ImageExportDatalog", &TMainVantor::ImageExportDatalogClick);
    click("ImagePrintEventlog", &TMainVantor::ImagePrintEventlogClick);
    click("ImagePrintDatalog", &TMainVantor::ImagePrintDatalogClick);
    connect(Control<QComboBox>("ComboBoxSelectedDevice"), &QComboBox::currentIndexChanged, this,
            &TMainVantor::ComboBoxSelectedDeviceChange);
}

// Closes both command bars, whichever is open, because the log pages can be reached from either.
void TMainVantor::SlideBarsOut() {
    for (const char* name : {"PanelCommand", "PanelCommandNoSelect"}) {
        QWidget* bar = Control(name);
        SlideTo(bar, {BAR_CLOSED_X, bar->y()}, BAR_SLIDE_MS);
    }
    CommandBarOpen = NoSelectBarOpen = false;
}

// The page is hidden while the message shows. The context tells the message panel's buttons what
// to do afterwards, so it is set before the panel appears.
void TMainVantor::ShowLogMessage(int context, const char* page, int text) {
    MessageContext = context;
    Control(page)->hide();
    ShowMessagePanel(UiText(text));
}

void TMainVantor::ImageEventLogClick() {
    SlideBarsOut();
    auto* grid = Control<QTableWidget>("StringGridEventlog");
    grid->setRowCount(1);
    // True means failure: the message is already on show, so the page must not be opened over it
    // and CurrentPage stays.
    if (LoadEventLog()) return;
    // Selects the empty row that FillGrid leaves after the last record.
    grid->selectRow(grid->rowCount() - 1);
    Control("PanelEventlog")->show();
    Control("PanelEventlog")->raise();
    ReturnPage = CurrentPage;
    CurrentPage = PAGE_EVENTLOG;
}

// True when the file cannot be read; Close of its message leaves the page below as it is.
bool TMainVantor::LoadEventLog() {
    FilePtr file = OpenLog(DataFolder() + "event.log");
    if (!file) {
        ShowLogMessage(MSG_STAY, "PanelEventlog", TEXT_NOT_OPENED);
        return true;
    }
    FillGrid(Control<QTableWidget>("StringGridEventlog"), file.get(), EventRow);
    return false;
}

void TMainVantor::ImageClearEventlogClick() {
    // Only asks; nothing is emptied here. The context carries the request to the confirm step.
    MessageContext = MSG_CLEAR_EVENTLOG;
    Control("PanelEventlog")->hide();
    ShowMessagePanel(UiText(TEXT_CLEAR), true);
}

// The agent's logs are root's folder's files, open to the kestrel group: emptied, not
// removed, so the agent keeps writing to the file it can.
void TMainVantor::ClearLog(const char* page, const std::string& path) {
    // Opening with O_TRUNC is what empties the file. O_CREAT is left out, so a log that does not
    // exist is not created.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // A missing log counts as cleared, since there is nothing left to empty. errno is looked at
    // only when open has failed; with a valid descriptor the result of close decides.
    if (fd >= 0 ? ::close(fd) == 0 : errno == ENOENT) {
        // The names are compared as strings, because comparing two character pointers would
        // compare addresses.
        auto* grid = Control<QTableWidget>(
            page == std::string("PanelEventlog") ? "StringGridEventlog" : "StringGridDatalog");
        grid->setRowCount(1);
        grid->clearContents();
        return;
    }
    // The grid keeps its rows here, as the file may still hold its records.
    ShowLogMessage(page == std::string("PanelEventlog") ? MSG_EXPORT_EVENTLOG : MSG_EXPORT_DATALOG,
                   page, TEXT_NOT_CLEARED);
}

// Asks for a file name and either writes at once or first asks about overwriting. The writer is a
// member without arguments, so it can run now or after the confirmation and finds the name in
// ExportFileName.
void TMainVantor::AskExport(int overwriteContext, void (TMainVantor::*writer)()) {
    QString folder = QString::fromStdString(DataFolder());
    QString name = LogDialogs().SaveFile(this, folder);
    // Cancelling leaves the earlier ExportFileName untouched.
    if (name.isEmpty()) return;
    ExportFileName = name;
    // A new file needs no question. For an existing one nothing is written yet: the context
    // records which export waits for the answer.
    if (!QFileInfo::exists(name)) return (this->*writer)();
    MessageContext = overwriteContext;
    Control(overwriteContext == MSG_OVERWRITE_EVENTLOG ? "PanelEventlog" : "PanelDatalog")->hide();
    ShowMessagePanel(UiText(TEXT_OVERWRITE), true);
}

void TMainVantor::ImageExportEventlogClick() {
    AskExport(MSG_OVERWRITE_EVENTLOG, &TMainVantor::ExportEventLog);
}

void TMainVantor::ExportEventLog() {
    // The leading colons pick the free function; the bare name would find this member function.
    switch (::ExportEventLog(DataFolder() + "event.log", ExportFileName.toStdString(),
                             Titles(EVENT_TITLES))) {
    case EXPORT_RESULT::Written:
        return;
    case EXPORT_RESULT::LogNotOpened:
        return ShowLogMessage(MSG_EXPORT_EVENTLOG, "PanelEventlog", TEXT_NOT_OPENED);
    case EXPORT_RESULT::ExportNotWritten:
        return ShowLogMessage(MSG_EXPORT_EVENTLOG, "PanelEventlog", TEXT_NOT_WRITTEN);
    }
}

void TMainVantor::ImagePrintEventlogClick() {
    FilePtr file = OpenLog(DataFolder() + "event.log");
    if (!file) return ShowLogMessage(MSG_PRINT_EVENTLOG, "PanelEventlog", TEXT_NOT_OPENED);
    // Rounds up, so one line more than a full page gives a second page. The count includes short
    // lines that the grid skips, and CountFileLines leaves the file at its start, ready for
    // PrintLog.
    int pages = (CountFileLines(file.get()) + PRINT_LINES_PER_PAGE - 1) / PRINT_LINES_PER_PAGE;
    QPrinter printer(QPrinter::HighResolution);
    // A cancelled dialog ends quietly; the page is still on show.
    if (!LogDialogs().Print(this, printer, pages)) return;
    if (!PrintLog(printer, file.get(), pages, EventPrintStyle()))
        ShowLogMessage(MSG_PRINT_EVENTLOG, "PanelEventlog", TEXT_NOT_PRINTED);
}

// Gives an empty path when no device is chosen, which the callers must test before opening
// anything. Device index 3 gives data_03.log in the data folder.
std::string TMainVantor::DataLogPath() const {
    WORD n = ChosenDevice(Control<QComboBox>("ComboBoxSelectedDevice"));
    if (n >= SM_DEV_COUNT) return {};
    char name[16];
    std::snprintf(name, sizeof name, "data_%02u.log", unsigned(n));
    return DataFolder() + name;
}

void TMainVantor::ImageDataLogClick() {
    SlideBarsOut();
    Control<QTableWidget>("StringGridDatalog")->setRowCount(1);
    FillDeviceCombo(Control<QComboBox>("ComboBoxSelectedDevice"));
    // Hidden after the combo is filled, since a change of its index runs
    // ComboBoxSelectedDeviceChange, which can show the grid. It appears once a device with records
    // is chosen.
    Control("StringGridDatalog")->hide();
    Control("PanelDatalog")->show();
    Control("PanelDatalog")->raise();
    ReturnPage = CurrentPage;
    CurrentPage = PAGE_DATALOG;
}

// Resets the grid before loading, because LoadDataLog leaves it alone when no device is chosen or
// the file cannot be opened; the samples of the previous device would otherwise stay on show.
void TMainVantor::ComboBoxSelectedDeviceChange() {
    auto* grid = Control<QTableWidget>("StringGridDatalog");
    grid->setRowCount(1);
    grid->clearContents();
    LoadDataLog();
    // FillGrid makes one row more than there are records, so two rows mean at least one sample. An
    // empty or unread log leaves one row, and the grid stays hidden.
    grid->setVisible(grid->rowCount() >= 2);
    grid->selectRow(grid->rowCount() - 1);
}

void TMainVantor::LoadDataLog() {
    std::string path = DataLogPath();
    if (path.empty()) return;
    FilePtr file = OpenLog(path);
    if (!file) return ShowLogMessage(MSG_LOAD_DATALOG, "PanelDatalog", TEXT_NOT_OPENED);
    FillGrid(Control<QTableWidget>("StringGridDatalog"), file.get(), DataRow);
}

void TMainVantor::ImageCancelDatalogClick() {
    MessageContext = MSG_CLEAR_DATALOG;
    Control("PanelDatalog")->hide();
    ShowMessagePanel(UiText(TEXT_CLEAR), true);
}

void TMainVantor::ImageExportDatalogClick() {
    // The writer works out the log's path itself, so it is the device chosen at the time of
    // writing that counts, also after an overwrite question.
    AskExport(MSG_OVERWRITE_DATALOG, &TMainVantor::ExportDataLog);
}

// With no device chosen nothing is written, as print does nothing then.
void TMainVantor::ExportDataLog() {
    std::string path = DataLogPath();
    if (path.empty()) return;
    switch (::ExportDataLog(path, ExportFileName.toStdString(), Titles(DATA_TITLES))) {
    case EXPORT_RESULT::Written:
        return;
    case EXPORT_RESULT::LogNotOpened:
        return ShowLogMessage(MSG_EXPORT_DATALOG, "PanelDatalog", TEXT_NOT_OPENED);
    case EXPORT_RESULT::ExportNotWritten:
        return ShowLogMessage(MSG_EXPORT_DATALOG, "PanelDatalog", TEXT_NOT_WRITTEN);
    }
}

void TMainVantor::ImagePrintDatalogClick() {
    std::string path = DataLogPath();
    if (path.empty()) return;
    FilePtr file = OpenLog(path);
    if (!file) return ShowLogMessage(MSG_PRINT_DATALOG, "PanelDatalog", TEXT_NOT_OPENED);
    // The same rounding up as for the event log, and again the file is back at its start for
    // PrintLog.
    int pages = (CountFileLines(file.get()) + PRINT_LINES_PER_PAGE - 1) / PRINT_LINES_PER_PAGE;
    QPrinter printer(QPrinter::HighResolution);
    if (!LogDialogs().Print(this, printer, pages)) return;
    // The page title gets the name alone, without the part before the dash in the combo's item.
    QString device = ItemDeviceName(Control<QComboBox>("ComboBoxSelectedDevice")->currentText());
    if (!PrintLog(printer, file.get(), pages, DataPrintStyle(device)))
        ShowLogMessage(MSG_PRINT_DATALOG, "PanelDatalog", TEXT_NOT_PRINTED);
}
