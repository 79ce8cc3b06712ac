/*
 * Converts the settings between the lists the program works with and one fixed binary record, and
 * moves that record to and from disk. Loading reads the record, takes each server's password from
 * the record's old field or else from the sealed store, and hands over the result only once it is
 * complete. Saving runs the other way: the lists go into a zeroed record, the passwords into the
 * store, and the store is written before the record. An empty first text marks the end of a list,
 * so entries have to stay packed from index 0.
 */
#include "vmtether/hyperv_conf.h"

#include "common/config/email_password.h"
#include "common/folders.h"
#include "platform/atomic_file.h"
#include "vmtether/password_store.h"
#include "vmtether/utf16_text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Stops at the first zero unit; a field filled to the end without one gives all 100 units and is
// not read past.
std::u16string FieldUnits(const HYPERV_TEXT& field) {
    std::u16string units;
    for (const LE16& unit : field.Units) {
        if (unit == 0) break;
        units += static_cast<char16_t>(unit);
    }
    return units;
}

std::string FieldText(const HYPERV_TEXT& field) {
    return Utf8FromUtf16(FieldUnits(field));
}

// Writes only the text's own units, so the field must be zero beforehand: the terminator and the
// tail come from the memset in BuildSettingsRecord. A text of 120 units keeps 99, or 98 when unit
// 98 is a high surrogate.
void PutText(HYPERV_TEXT& field, const std::string& text) {
    std::u16string units = Utf16FromUtf8(text);
    std::size_t size = std::min<std::size_t>(units.size(), HYPERV_TEXT_UNITS - 1);
    // Never leave half a surrogate pair at the cut.
    if (size < units.size() && size > 0 && units[size - 1] >= 0xD800 && units[size - 1] <= 0xDBFF)
        --size;
    for (std::size_t i = 0; i < size; ++i) field.Units[i] = units[i];
}

TVmsData ReadVm(const HYPERV_VM& entry) {
    return {FieldText(entry.VmsName), FieldText(entry.VmsLookupName), entry.Running, entry.Delay,
            FieldText(entry.HostName)};
}

void PutVm(HYPERV_VM& entry, const TVmsData& vm) {
    PutText(entry.VmsName, vm.VmsName);
    PutText(entry.VmsLookupName, vm.VmsLookupName);
    entry.Running = vm.Running;
    entry.Delay = vm.Delay;
    PutText(entry.HostName, vm.HostName);
}

// The first entry with an empty name ends the list, and whatever lies behind it is ignored.
std::vector<TVmsData> ReadVms(const HYPERV_VM (&entries)[HYPERV_ENTRIES]) {
    std::vector<TVmsData> vms;
    for (const HYPERV_VM& entry : entries) {
        if (entry.VmsName.Units[0] == 0) break;
        vms.push_back(ReadVm(entry));
    }
    return vms;
}

// The three errors that mean "not permitted" become the single code 5; other values, 0 included,
// pass through.
int SaveError(int error) {
    return error == EACCES || error == EPERM || error == EROFS ? 5 : error;
}

} // namespace

std::string SettingsFilePath() {
    return DataFolder() + "vmtether.conf";
}
std::string SecretsFilePath() {
    return DataFolder() + "vmtether.secrets";
}

// Each pair of units gives one character: 0x44, 0x41 becomes (4 << 4) | 1 = 0x41, the letter A. A
// pair that decodes to zero also ends the text.
std::u16string DecodePassword(const HYPERV_TEXT& field) {
    std::u16string password;
    for (int i = 0; i + 1 < HYPERV_TEXT_UNITS; i += 2) {
        std::uint16_t a = field.Units[i], b = field.Units[i + 1];
        if (a == 0 || a == 10) break;
        auto c = static_cast<char16_t>(static_cast<std::uint16_t>((a - 0x40) << 4) |
                                       static_cast<std::uint16_t>(b - 0x40));
        if (c == 0) break;
        password += c;
    }
    return password;
}

int LoadSettings(HYPERV_SETTINGS& settings, const std::string& path, const std::string& secrets) {
    // The record is over 200,000 bytes, so it lives on the heap rather than the stack.
    auto record = std::make_unique<HYPERV_CONF>();
    std::ifstream file(path, std::ios::binary);
    if (!file) return 1;
    file.read(reinterpret_cast<char*>(record.get()), sizeof(HYPERV_CONF));
    // Only a short file fails here; bytes beyond the record are ignored.
    if (file.gcount() != static_cast<std::streamsize>(sizeof(HYPERV_CONF))) return 1;
    PASSWORDS store = LoadPasswords(secrets, MachineKeyFile());
    // Filled apart from the caller's settings, which therefore stay unchanged on either early
    // return.
    HYPERV_SETTINGS loaded;
    for (const HYPERV_SERVER& entry : record->Servers) {
        if (entry.ServerName.Units[0] == 0) break;
        TServerData server{FieldText(entry.ServerName), FieldText(entry.DomainName),
                           FieldText(entry.UserName), "", entry.IsLocal != 0 ? 1 : 0};
        // A password still in the record wins over the store; the next save moves it into the
        // store, as the record's field is then written zero.
        if (entry.Password.Units[0] != 0) {
            server.Password = Utf8FromUtf16(DecodePassword(entry.Password));
        } else if (auto found = store.find(server.ServerName); found != store.end()) {
            server.Password = found->second;
        }
        loaded.Servers.push_back(std::move(server));
    }
    loaded.Vms = ReadVms(record->Vms);
    loaded.DependentVms = ReadVms(record->DependentVms);
    loaded.LoopCounter = record->LoopCounter;
    loaded.SleepDelay = record->SleepDelay;
    loaded.TestScript = record->TestScript != 0;
    settings = std::move(loaded);
    return 0;
}

void BuildSettingsRecord(const HYPERV_SETTINGS& settings, HYPERV_CONF& record) {
    // Zeroing everything first terminates the texts, ends lists shorter than 100 entries and
    // leaves the password fields blank.
    std::memset(&record, 0, sizeof record);
    for (std::size_t i = 0; i < settings.Servers.size() && i < HYPERV_ENTRIES; ++i) {
        const TServerData& server = settings.Servers[i];
        PutText(record.Servers[i].ServerName, server.ServerName);
        PutText(record.Servers[i].UserName, server.UserName);
        PutText(record.Servers[i].DomainName, server.DomainName);
        record.Servers[i].IsLocal = server.IsLocal ? 1 : 0;
    }
    for (std::size_t i = 0; i < settings.Vms.size() && i < HYPERV_ENTRIES; ++i)
        PutVm(record.Vms[i], settings.Vms[i]);
    for (std::size_t i = 0; i < settings.DependentVms.size() && i < HYPERV_ENTRIES; ++i)
        PutVm(record.DependentVms[i], settings.DependentVms[i]);
    record.LoopCounter = settings.LoopCounter;
    record.SleepDelay = settings.SleepDelay;
    record.TestScript = settings.TestScript ? 1 : 0;
}

int SaveSettings(const HYPERV_SETTINGS& settings, const std::string& path,
                 const std::string& secrets) {
    auto record = std::make_unique<HYPERV_CONF>();
    BuildSettingsRecord(settings, *record);
    PASSWORDS passwords;
    // Keyed by server name: of two servers with the same name, the later one's password is kept
    // for both. The limit matches the servers the record can hold.
    for (std::size_t i = 0; i < settings.Servers.size() && i < HYPERV_ENTRIES; ++i)
        passwords[settings.Servers[i].ServerName] = settings.Servers[i].Password;
    // The store goes first, so when it fails the settings file is left as it was.
    if (int error = SavePasswords(secrets, passwords, MachineKeyFile())) return SaveError(error);
    // The file names accounts: only root reads it.
    std::string bytes(reinterpret_cast<const char*>(record.get()), sizeof(HYPERV_CONF));
    return SaveError(WriteFileAtomically(path, bytes, 0600));
}
