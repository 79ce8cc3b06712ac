// Shared pieces of the configuration store tests: one data folder per test program, a
// fixture that starts each test with an empty folder and a cleared record, and file helpers.
#pragma once

#include "common/config/admin_check.h"
#include "common/config/ini_reader.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/folders.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace ini_test {

namespace fs = std::filesystem;

// DataFolder() keeps the first value it sees, so the variable is set once, before any test.
class DataFolderEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        char pattern[] = "/tmp/kestrel-ini-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("ALLUSERSPROFILE", root_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }

  private:
    std::string root_;
};

inline testing::Environment* const DataFolderSetUp =
    testing::AddGlobalTestEnvironment(new DataFolderEnvironment);

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The regular files of a folder (those ending in `suffix`) by name.
using FileSet = std::map<std::string, std::string>;
inline FileSet ReadFolder(const fs::path& dir, const std::string& suffix = "") {
    FileSet files;
    for (const auto& item : fs::directory_iterator(dir)) {
        std::string name = item.path().filename();
        if (item.is_regular_file() && name.ends_with(suffix)) files[name] = ReadFile(item.path());
    }
    return files;
}

inline void CopyText(char* field, std::size_t size, const char* text) {
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}
#define SET_TEXT(field, text) ::ini_test::CopyText(field, sizeof(field), text)

inline void ClearRecords() {
    std::memset(&INI, 0, sizeof INI);
    std::memset(&INICopy, 0, sizeof INICopy);
}

// A test in an empty data folder with a cleared record, as the editor (which decodes and
// encodes schedules and keeps the snapshot).
struct IniFolderTest : testing::Test {
    fs::path dir;

    void SetUp() override {
        const char* root = std::getenv("ALLUSERSPROFILE");
        ASSERT_TRUE(root && DataFolder().rfind(root, 0) == 0) << DataFolder();
        dir = DataFolder();
        fs::remove_all(dir);
        fs::create_directories(dir);
        ClearRecords();
        SetIniProgram(IniProgram::Confex);
        SetAdministratorCheckSkipped(false);
        Debug.Console = false;
    }
    void TearDown() override {
        Debug.Console = false;
        fs::remove_all(dir);
    }

    std::string Read(const std::string& name) const { return ReadFile(dir / name); }
    void Write(const std::string& name, const std::string& text) const {
        WriteFile(dir / name, text);
    }
};

} // namespace ini_test

namespace ini_test {

// A small configuration that shows the writers' renumbering and defaults: devices at entries
// 0 and 2, e-mail recipients at 1 and 3, groups at 1 and 4 with members 0, 5, 0, 7 and events
// at 3 and 10, an unused schedule entry with data, and empty fields the writer fills in.
inline void BuildSampleRecord() {
    ClearRecords();
    INI_SYSTEM& system = INI.System;
    SET_TEXT(system.Name, "Server room");
    SET_TEXT(system.Location, "Building 2");
    SET_TEXT(system.Contact, "Operations");
    system.EventLog = 2;
    system.DataLog = 1;
    system.DataLogRate = 60;
    system.DataLogMin = 24;
    system.DataLogMax = 48;
    system.DelayOfAlarm = 3;
    system.EnabledGroups = 1;
    system.PasswordProtection = 294;
    system.Tooltip = 1;
    INI.Serial.Baudrate = 2400;
    INI.Serial.Bits = 8;
    INI.Serial.Stop = 1;
    INI.Network.CheckRate = 5;
    INI.Network.Server = 1;
    INI.Network.Port = 33000;
    INI.Network.DelayApplication = 10;
    SET_TEXT(INI.Network.HTTPPath, "/var/www/kestrel");
    INI.EmailConfig.Allowed = 1;
    SET_TEXT(INI.EmailConfig.Server, "smtp.example.com");
    INI.EmailConfig.Crypto = 1;
    SET_TEXT(INI.Email[1].Name, "Ops");
    SET_TEXT(INI.Email[1].EmailAddress, "ops@example.com");
    SET_TEXT(INI.Email[3].Name, "Night shift");
    SET_TEXT(INI.Email[3].EmailAddress, "night@example.com");
    SET_TEXT(INI.Email[5].EmailAddress, "nobody@example.com");
    SET_TEXT(INI.SMS[0].Name, "Duty phone");
    SET_TEXT(INI.SMS[0].TelNumber, "+15550100");
    SET_TEXT(INI.Schedule[0].Data, "ABC");
    INI.Schedule[2] = {{}, 1600000000, 3, 2, 3, 5, 0};
    SET_TEXT(INI.Mess[2].Name, "WORKSTATION7");
    INI.MessConfigType = 1;

    INI_UPS& local = INI.UPS[0];
    SET_TEXT(local.Name, "UPS 1");
    SET_TEXT(local.Type, "MORVA1234567");
    SET_TEXT(local.Port, "COM1");
    local.SystemShutdown = 1;
    local.SystemShutDelayAllow = 1;
    local.SystemShutdownDelay = 5;
    local.UPSShutdown = 1;
    local.UPSShutdownDelay = 120;
    INI_UPS& remote = INI.UPS[2];
    SET_TEXT(remote.Name, "Remote UPS");
    remote.Connection = 3;
    SET_TEXT(remote.IPAddress, "192.0.2.10");
    remote.Device = 1;
    remote.Password = 294;

    INI.Jobs[0].Log = 1;
    SET_TEXT(INI.Jobs[0].Message, "Power failure");
    INI.Jobs[6].Shutdown = 1;
    INI.Jobs[6].ShutdownDelay = 30;
    INI.JobsSTS[3].Log = 1;
    INI.JobsCBX[0].Email = 1;
    SET_TEXT(INI.JobsDBX[35].File, "/usr/local/bin/notify");
    SET_TEXT(INI.JobsDBX[35].FileParameter, "--dbx");

    INI_GROUP& pair = INI.Group[1];
    SET_TEXT(pair.Name, "Pair A");
    pair.UPS[1] = 5;
    pair.UPS[3] = 7;
    pair.AllowedSystemShutdown = 1;
    pair.RedundancyLevel = 1;
    pair.Event[3].Type[0] = 1;
    pair.Event[3].Type[1] = 2;
    pair.Event[3].Priority[0] = 1;
    pair.Event[3].Job.Log = 1;
    SET_TEXT(pair.Event[3].Job.Message, "Group on battery");
    pair.Event[10].Type[0] = 4;
    pair.Event[10].Job.Shutdown = 1;
    pair.Event[20].Priority[0] = 9; // no Type1: not in use
    SET_TEXT(INI.Group[4].Name, "Pair B");
    INI.Group[4].UPS[0] = 1;
    INI.Group[4].UPS[1] = 3;

    INI_SENSOR& sensor = INI.Sensor[0];
    SET_TEXT(sensor.Name, "Rack temperature");
    sensor.SensorType = 1;
    sensor.IndexSensor = 1;
    sensor.HumThrUp = 80;
    sensor.HumThrDown = 20;
    sensor.TempThrUp = 550;
    sensor.TempThrDown = 250;
    SET_TEXT(INI.Modular[0].Name, "CBX 1");
    INI.Modular[0].BPUIndex[0] = 1;
    INI.Modular[0].BPUIndex[1] = 2;
}

} // namespace ini_test
