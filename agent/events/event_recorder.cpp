#include "agent/events/event_recorder.h"

#include "common/config/device_type.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/text_format.h"
#include "platform/file_access.h"
#include "platform/object_access.h"
#include "platform/system_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

std::atomic<WORD> EventDevice{NO_INDEX};
std::atomic<WORD> CurrentGroup{NO_INDEX};

namespace {

constexpr int NAME_FIELD_WIDTH = 16;

// Appends and rotations of the agent's files run one at a time, whichever thread records.
std::mutex RecorderLock;

// When each device's last data sample was due, on its DataLogRate grid; 0 before the first.
std::uint32_t LastSample[SM_DEV_COUNT] = {};

std::string FixedText(const char* text, size_t size) {
    return {text, strnlen(text, size)};
}

std::string DeviceName(unsigned device) {
    const SM_DEV* dev = device < SM_DEV_COUNT ? SMDevices[device] : nullptr;
    return dev ? FixedText(dev->Name, sizeof dev->Name) : "";
}

// The agent's own events carry no name; a group event the group's name.
std::string EventName(WORD device, unsigned code, WORD group) {
    if (code == AGENT_EVENT_CODE) return "";
    if (device >= SM_DEV_COUNT)
        return group < MAX_GROUP ? FixedText(INI.Group[group].Name, sizeof INI.Group[group].Name)
                                 : "";
    return DeviceName(device);
}

// "dd.mm.yyyy hh:mm:ss " and the name cut or padded to 16 characters, in local time.
std::string DateTimeName(const std::string& name) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FormatText("%02u.%02u.%04u %02u:%02u:%02u %s", unsigned(local.tm_mday),
                      unsigned(local.tm_mon + 1), unsigned(local.tm_year + 1900),
                      unsigned(local.tm_hour), unsigned(local.tm_min), unsigned(local.tm_sec),
                      FormatText("%-16.16s", name.c_str()).c_str());
}

std::string EventText(const std::string& head, const char* text, unsigned code, bool cbxSystem) {
    if (code >= FIRST_UNNUMBERED_CODE) return FormatText("%s    %s\n", head.c_str(), text);
    if (cbxSystem) return FormatText("%s %02u %s %s\n", head.c_str(), code, "SystemCBX", text);
    return FormatText("%s %02u %s\n", head.c_str(), code, text);
}

std::string PathOf(const char* fileName) {
    return DataFolder() + fileName;
}

// event.log -> event.lo0
std::string BackupOf(std::string path) {
    path.back() = '0';
    return path;
}

constexpr unsigned LOG_FILE_MODE = 0660; // root and the kestrel group

bool WritingFails = false; // told in the system log; under RecorderLock

// The first failure is told once, until writing works again.
void NoteWriteResult(const std::string& path, int error) {
    if (error == 0 || WritingFails) {
        WritingFails = error != 0;
        return;
    }
    WritingFails = true;
    std::string text = FormatText("Cannot write %s: %s", path.c_str(), std::strerror(error));
    WriteSystemLog(EVENT_SOURCE, SYSTEM_LOG_ERROR, text.c_str());
}

// Appends text to path as a whole line or not at all, creating it for root and the kestrel
// group when missing and never through a symbolic link. The file's length afterwards, or -1
// when nothing was written.
long long AppendLine(const std::string& path, const std::string& text) {
    long long length = 0;
    int error = AppendToFile(path, text.data(), text.size(), LOG_FILE_MODE, KESTREL_GROUP, &length);
    NoteWriteResult(path, error);
    return error == 0 ? length : -1;
}

// Moves the file to its backup, replacing an older backup. False leaves both as they were.
bool MoveToBackup(const std::string& path, const std::string& backup) {
    std::remove(backup.c_str());
    return std::rename(path.c_str(), backup.c_str()) == 0;
}

// Moves in's read position past the rest of a line cut at start (start 0 cuts nothing).
void SkipPartialLine(std::FILE* in, long long start) {
    if (start <= 0) return;
    fseeko(in, start - 1, SEEK_SET);
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
    }
}

// False when a byte could not be read or written.
bool CopyRest(std::FILE* in, std::FILE* out) {
    char buffer[8192];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, n, out) != n) return false;
    return !std::ferror(in) && std::fflush(out) == 0;
}

// The file for writing from its start, never through a symbolic link put in its place.
std::FILE* OpenNoFollow(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (fd >= 0 && !file) ::close(fd);
    return file;
}

// Keeps only the lines of the last keptBytes of the file, through the backup file. A step that
// fails puts the old file back, so no sample is lost to it.
int TrimDataFile(const std::string& path, long long length, long long keptBytes) {
    std::string backup = BackupOf(path);
    if (!MoveToBackup(path, backup)) return 0;
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    int result = 0;
    if (CreateRestrictedFile(path) != 0 || !(out = OpenNoFollow(path)))
        result = 3;
    else if (!(in = std::fopen(backup.c_str(), "r")))
        result = 4;
    if (result != 0) {
        if (out) std::fclose(out);
        std::rename(backup.c_str(), path.c_str());
        return result;
    }
    SkipPartialLine(in, length - keptBytes);
    bool copied = CopyRest(in, out);
    std::fclose(in);
    if (std::fclose(out) != 0) copied = false;
    // A short copy (a full disk) would lose the lines it should keep: the old file goes back.
    if (!copied) {
        std::rename(backup.c_str(), path.c_str());
        return 3;
    }
    std::remove(backup.c_str());
    return 0;
}

WORD KnownOrZero(WORD value) {
    return value == VALUE_NOT_AVAILABLE ? 0 : value;
}

// A value shown in tenths: unavailable stays 65535.
double Tenths(WORD value) {
    return value == VALUE_NOT_AVAILABLE ? value : value / 10.0;
}

// Battery voltage in volts: the binary families give volts, the others tenths of a volt.
unsigned BatteryVolts(const SM_DEV& dev) {
    bool volts = dev.DeviceType == DEVTYPE_MORVA || dev.DeviceType == DEVTYPE_MORVA_LONG;
    return volts || dev.Vbat == VALUE_NOT_AVAILABLE ? dev.Vbat : dev.Vbat / 10u;
}

std::string SampleValues(const SM_DEV& dev) {
    const UPS_SHUT_STATUS& shut = dev.UPSShutStatus;
    return FormatText("%4u %4u %4u %4u %4u %4u %4u %4u %4u %4u %4u %4u %2.1f %2.1f %4u", dev.Vin1,
                      dev.Vin2, dev.Vin3, BatteryVolts(dev), KnownOrZero(shut.Batcap),
                      KnownOrZero(shut.Battime), dev.Load1, dev.Load2, dev.Load3, dev.Vout1,
                      dev.Vout2, dev.Vout3, Tenths(dev.Fin), Tenths(dev.Fout), dev.Temperature);
}

// True when a sample is due at now; moves the device's grid point forward. After a gap
// longer than one step (lost link, hibernation) the grid jumps to the latest step, so the gap
// gives one sample, not a burst of catch-up lines; a clock set back restarts the grid.
bool SampleDue(std::uint32_t& last, std::uint32_t now, std::uint32_t rate) {
    if (last == 0 || now < last) {
        last = now;
        return true;
    }
    std::uint32_t elapsed = now - last;
    if (elapsed < rate) return false;
    last += elapsed / rate * rate;
    return true;
}

} // namespace

int LogEvent(const char* text, unsigned code, bool cbxSystem) {
    if (!SMHeader) return 2;
    if (INI.System.EventLog == EVENTLOG_OFF) return 1;
    return WriteEvent(nullptr, text, code, cbxSystem) == 1 ? 0 : 1;
}

int WriteEvent(const TSharedMemory* object, const char* text, unsigned code, bool cbxSystem) {
    // The block's EventLog and EventLogFile are copies for its readers: any writer of the
    // block could point them elsewhere, so the file and the mode are the configuration's.
    const SM_HEADER* header = object ? object->GetHeader() : SMHeader;
    if (header) {
        if (INI.System.EventLog == EVENTLOG_OFF) return 0;
        WriteEventLine(EVENT_LOG_FILE_NAME, text, code, cbxSystem);
    }
    if (INI.System.EventLog == EVENTLOG_FILE_AND_SYSTEM)
        ReportWindowsEvent(EVENT_SOURCE, SYSTEM_LOG_INFORMATION, text);
    return 1;
}

void WriteEventLine(const char* fileName, const char* text, unsigned code, bool cbxSystem) {
    if (!SMHeader || INI.System.EventLog == EVENTLOG_OFF) return;
    WriteEventFile(fileName, text, EVENT_LOG_LIMIT, EventDevice.load(), code, CurrentGroup.load(),
                   cbxSystem);
}

int WriteEventFile(const char* fileName, const char* text, long long limit, WORD device,
                   unsigned code, WORD group, bool cbxSystem) {
    if (!fileName) return 1;
    std::string line =
        EventText(DateTimeName(EventName(device, code, group)), text ? text : "", code, cbxSystem);
    std::string path = PathOf(fileName);
    std::lock_guard guard(RecorderLock);
    if (AppendLine(path, line) > limit) MoveToBackup(path, BackupOf(path));
    return 0;
}

void ReportWindowsEvent(const char* source, SYSTEM_LOG_LEVEL type, const char* text) {
    WriteSystemLog(source, type, text);
}

void SampleDataLog(int device, std::uint32_t now) {
    std::uint32_t rate = INI.System.DataLogRate;
    // A rate of 0 gives no grid and no line counts: nothing is sampled.
    if (device < 0 || device >= SM_DEV_COUNT || rate == 0 || !SMDevices[device]) return;
    if (!SampleDue(LastSample[device], now, rate)) return;
    if (Debug.Level > 3) DebugPrint(":D");
    // Hours kept and hours after which the file is trimmed; given the wrong way round, the
    // smaller still counts as kept and the larger as the limit.
    long long keptHours = std::min(INI.System.DataLogMin, INI.System.DataLogMax);
    long long maxHours = std::max(INI.System.DataLogMin, INI.System.DataLogMax);
    std::string name = FormatText("data_%02u.log", unsigned(device));
    WriteDataFile(name.c_str(), SampleValues(*SMDevices[device]).c_str(), keptHours * 3600 / rate,
                  maxHours * 3600 / rate, DATA_LOG_LINE_SIZE, device);
}

void ResetDataLogSamples() {
    std::fill(std::begin(LastSample), std::end(LastSample), 0);
}

int WriteDataFile(const char* fileName, const char* values, long long kept, long long maximum,
                  int lineSize, int device) {
    if (!fileName) return 1;
    std::string line = DateTimeName(device >= 0 ? DeviceName(unsigned(device)) : "") + " " +
                       (values ? values : "") + "\n";
    std::string path = PathOf(fileName);
    std::lock_guard guard(RecorderLock);
    long long length = AppendLine(path, line);
    if (length < 0) return 2;
    if (length <= maximum * lineSize) return 0;
    return TrimDataFile(path, length, kept * lineSize);
}
