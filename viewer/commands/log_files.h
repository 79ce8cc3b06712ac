// The agent's event.log and data_NN.log as the log pages read them: lines by byte columns,
// their fields, and the semicolon-separated export of a whole file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Lines this long or shorter hold no record and are skipped.
constexpr std::size_t SHORT_LINE = 35;

// The next whole line of the file without its line break (a last line without one is taken
// as it is); false at the end.
bool ReadLogLine(std::FILE* file, std::string& line);
// The number of lines, the file left at its start.
int CountFileLines(std::FILE* file);

// An event line's fields as raw bytes: date, time, the 16-byte device name, the two code
// characters (empty when the line has no numeric code), and the text.
struct EVENT_FIELDS {
    std::string_view Date, Time, Device, Code, Text;
};
EVENT_FIELDS EventFields(std::string_view line);

// The 15 values of a sample line (Vin1-3, Vbat, Batcap, Battime, Load1-3, Vout1-3, Fin, Fout,
// temperature) taken whole by blanks; the ones the line lacks are empty.
constexpr int DATA_VALUES = 15;
std::vector<std::string_view> DataValues(std::string_view line);

// A field as CSV writes it: quoted (inner quotes doubled) when it holds ';', '"' or a line
// break, else as it is.
std::string CsvField(std::string_view field);

enum class EXPORT_RESULT { Written, LogNotOpened, ExportNotWritten };
// The export of the log: the header line of the titles, then one line per record, every field
// followed by ';'. The export path is used whole.
EXPORT_RESULT ExportEventLog(const std::string& log, const std::string& exportPath,
                             const std::vector<std::string>& titles);
EXPORT_RESULT ExportDataLog(const std::string& log, const std::string& exportPath,
                            const std::vector<std::string>& titles);
