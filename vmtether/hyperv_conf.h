// "vmtether.conf": the configurator's settings, one fixed record of 202,012 bytes with
// UTF-16LE texts of 100 units. Passwords never go into it: they are sealed in
// "vmtether.secrets" beside it, one per server name.
#pragma once

#include "common/little_endian.h"
#include "vmtether/hyper_v.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr int HYPERV_TEXT_UNITS = 100; // at most 99 units of text and a zero
constexpr int HYPERV_ENTRIES = 100;
constexpr int HYPERV_PASSWORD_CHARS = 49;

#pragma pack(push, 1)
struct HYPERV_TEXT {
    LE16 Units[HYPERV_TEXT_UNITS];
};

struct HYPERV_SERVER {
    HYPERV_TEXT ServerName;
    HYPERV_TEXT UserName;
    HYPERV_TEXT DomainName;
    HYPERV_TEXT Password; // read in the old two-units form, always written zero
    LittleEndian<std::int32_t> IsLocal;
};

struct HYPERV_VM {
    HYPERV_TEXT VmsName;
    HYPERV_TEXT VmsLookupName;
    LittleEndian<std::int32_t> Running;
    LittleEndian<std::int32_t> Delay;
    HYPERV_TEXT HostName;
};

struct HYPERV_CONF {
    HYPERV_SERVER Servers[HYPERV_ENTRIES];
    HYPERV_VM Vms[HYPERV_ENTRIES];
    HYPERV_VM DependentVms[HYPERV_ENTRIES];
    LittleEndian<std::int32_t> LoopCounter;
    LittleEndian<std::int32_t> SleepDelay;
    LittleEndian<std::int32_t> TestScript;
};
#pragma pack(pop)

static_assert(sizeof(HYPERV_SERVER) == 804);
static_assert(offsetof(HYPERV_SERVER, UserName) == 200);
static_assert(offsetof(HYPERV_SERVER, DomainName) == 400);
static_assert(offsetof(HYPERV_SERVER, Password) == 600);
static_assert(offsetof(HYPERV_SERVER, IsLocal) == 800);
static_assert(sizeof(HYPERV_VM) == 608);
static_assert(offsetof(HYPERV_VM, Running) == 400);
static_assert(offsetof(HYPERV_VM, Delay) == 404);
static_assert(offsetof(HYPERV_VM, HostName) == 408);
static_assert(sizeof(HYPERV_CONF) == 202012);
static_assert(offsetof(HYPERV_CONF, Vms) == 80400);
static_assert(offsetof(HYPERV_CONF, DependentVms) == 141200);
static_assert(offsetof(HYPERV_CONF, LoopCounter) == 202000);
static_assert(offsetof(HYPERV_CONF, SleepDelay) == 202004);
static_assert(offsetof(HYPERV_CONF, TestScript) == 202008);

// What the window shows and the record keeps.
struct HYPERV_SETTINGS {
    std::vector<TServerData> Servers;
    std::vector<TVmsData> Vms;
    std::vector<TVmsData> DependentVms; // in shutdown order
    int LoopCounter = 3;
    int SleepDelay = 15;
    bool TestScript = true;
};

std::string SettingsFilePath(); // DataFolder() + "vmtether.conf"
std::string SecretsFilePath();  // DataFolder() + "vmtether.secrets"

// The old password form: pairs of units 0x40 + high and 0x40 + low nibble, ended by a zero
// unit or a line feed.
std::u16string DecodePassword(const HYPERV_TEXT& field);

// 0 and settings filled; non-zero when the file is missing or shorter than the record.
int LoadSettings(HYPERV_SETTINGS& settings, const std::string& path = SettingsFilePath(),
                 const std::string& secrets = SecretsFilePath());
// The record of settings, with every password field zero (lists and texts cut to the record).
void BuildSettingsRecord(const HYPERV_SETTINGS& settings, HYPERV_CONF& record);
// Writes both files whole, mode 0600. 0; 5 access denied; else the errno of the failed write.
int SaveSettings(const HYPERV_SETTINGS& settings, const std::string& path = SettingsFilePath(),
                 const std::string& secrets = SecretsFilePath());
