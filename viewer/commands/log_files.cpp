/*
 * Cuts log lines into fields by fixed byte columns and writes them out as semicolon-separated
 * text. ReadLogLine feeds both the counting and the export; Export is the shared frame, and the
 * event and data variants differ only in the function that formats one line. The fields are views
 * into the line, so they are valid only as long as that line is unchanged.
 */
#include "viewer/commands/log_files.h"

#include <memory>

namespace {

// One separating byte lies between the event columns: the date takes bytes 0-9, the time 11-18,
// the name 20-35, the code 37-38, and the text starts at 40. Sample values start at 36.
constexpr std::size_t DATE_AT = 0, DATE_SIZE = 10;
constexpr std::size_t TIME_AT = 11, TIME_SIZE = 8;
constexpr std::size_t NAME_AT = 20, NAME_SIZE = 16;
constexpr std::size_t CODE_AT = 37, CODE_SIZE = 2;
constexpr std::size_t TEXT_AT = 40;
constexpr std::size_t VALUES_AT = 36;

std::string_view Part(std::string_view line, std::size_t at,
                      std::size_t size = std::string_view::npos) {
    // substr throws when the start lies beyond the end, so a line that is too short gives an empty
    // field instead. A size that reaches past the end is cut by substr itself.
    return at < line.size() ? line.substr(at, size) : std::string_view{};
}

// A code column holds digits or blanks; a character past the end counts as one, as the line
// break did.
bool NumericCode(std::string_view line) {
    // Looks at bytes 37 to 39, the code and the byte after it. ':' follows '9' in ASCII, so
    // letters fail the test; the unsigned cast makes bytes from 0x80 up fail too.
    for (std::size_t i = CODE_AT; i < CODE_AT + 3; ++i)
        if (i < line.size() && static_cast<unsigned char>(line[i]) >= ':') return false;
    return true;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePtr Open(const std::string& path, const char* mode) {
    return FilePtr(std::fopen(path.c_str(), mode), std::fclose);
}

void WriteField(std::string& out, std::string_view field) {
    out += CsvField(field);
    out += ';';
}

std::string HeaderLine(const std::vector<std::string>& titles) {
    std::string line;
    for (const std::string& title : titles) WriteField(line, title);
    return line + '\n';
}

void EventExportLine(std::string& out, std::string_view line) {
    EVENT_FIELDS f = EventFields(line);
    for (std::string_view field : {f.Date, f.Time, f.Device, f.Code, f.Text})
        WriteField(out, field);
    out += '\n';
}

void DataExportLine(std::string& out, std::string_view line) {
    WriteField(out, Part(line, DATE_AT, DATE_SIZE));
    WriteField(out, Part(line, TIME_AT, TIME_SIZE));
    for (std::string_view value : DataValues(line)) WriteField(out, value);
    out += '\n';
}

template <typename WriteLine>
EXPORT_RESULT Export(const std::string& log, const std::string& exportPath,
                     const std::vector<std::string>& titles, WriteLine writeLine) {
    // The log is opened first, so a log that cannot be read does not create or empty the export
    // file.
    FilePtr in = Open(log, "rb");
    if (!in) return EXPORT_RESULT::LogNotOpened;
    std::FILE* out = std::fopen(exportPath.c_str(), "wb");
    if (!out) return EXPORT_RESULT::ExportNotWritten;
    std::string text = HeaderLine(titles);
    for (std::string line; ReadLogLine(in.get(), line);)
        if (line.size() > SHORT_LINE) writeLine(text, line);
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose stands first so that it runs even after a failed write. Its result counts because
    // buffered data may only reach the disk then, for instance when the disk is full.
    written = std::fclose(out) == 0 && written;
    return written ? EXPORT_RESULT::Written : EXPORT_RESULT::ExportNotWritten;
}

} // namespace

bool ReadLogLine(std::FILE* file, std::string& line) {
    line.clear();
    // c is an int so that the byte 0xFF is not taken for the end of the file.
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    // Empty lines inside the file count as lines: "a", an empty line and "b" give three true
    // results, then false. Only nothing at all before the end gives false.
    return !line.empty();
}

int CountFileLines(std::FILE* file) {
    int lines = 0;
    for (std::string line; ReadLogLine(file, line);) ++lines;
    std::rewind(file);
    return lines;
}

EVENT_FIELDS EventFields(std::string_view line) {
    // Without a numeric code the text already begins in the code column, so it is taken from byte
    // 37 instead of 40.
    bool numeric = NumericCode(line);
    return {Part(line, DATE_AT, DATE_SIZE), Part(line, TIME_AT, TIME_SIZE),
            Part(line, NAME_AT, NAME_SIZE), numeric ? Part(line, CODE_AT, CODE_SIZE) : "",
            Part(line, numeric ? TEXT_AT : CODE_AT)};
}

std::vector<std::string_view> DataValues(std::string_view line) {
    std::vector<std::string_view> values;
    std::string_view rest = Part(line, VALUES_AT);
    while (values.size() < DATA_VALUES) {
        std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        // The last value has no blank behind it; the minimum then takes the rest of the line.
        std::size_t end = std::min(rest.find(' '), rest.size());
        values.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // Pads with empty views, so callers can rely on 15 entries: "230  229" gives two values and 13
    // empty ones.
    values.resize(DATA_VALUES);
    return values;
}

std::string CsvField(std::string_view field) {
    if (field.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(field);
    std::string quoted = "\"";
    for (char c : field) {
        // An inner quote is written twice: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

EXPORT_RESULT ExportEventLog(const std::string& log, const std::string& exportPath,
                             const std::vector<std::string>& titles) {
    return Export(log, exportPath, titles, EventExportLine);
}

EXPORT_RESULT ExportDataLog(const std::string& log, const std::string& exportPath,
                            const std::vector<std::string>& titles) {
    return Export(log, exportPath, titles, DataExportLine);
}
