/*
 * Fills the configuration in INI, runs StartCommunication and checks what it writes to the shared
 * device records, the block header and the serial settings in INI. The fixture owns a private
 * block and clears INI before each test, because the start reads and changes process-wide state.
 * Some tests start repeatedly to compare settings, and two call CloseComm to check or end the
 * link.
 */
#include "agent/link/communication_start.h"

#include "agent/agent_threads.h"
#include "agent/link/polling.h"
#include "common/block/shared_memory.h"
#include "common/config/connection_kinds.h"
#include "common/config/device_type.h"
#include "common/config/ini_structure.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct CommunicationStartTest : ::testing::Test {
    TSharedMemory block{SM_MODE_PRIVATE}; // publishes the process-wide record pointers
    void SetUp() override {
        // A fatal assertion, because the tests write through the record pointers and these need a
        // usable block.
        ASSERT_TRUE(block.IsOk());
        std::memset(&INI, 0, sizeof INI);
        INI.Network.Port = 33000;
        INI.Network.CheckRate = 7;
        INI.System.EventLog = 2;
    }
    // Writes one configuration slot and returns it, so a test can set further fields in place. The
    // strings are copied without a length check, so they must fit their INI fields.
    static INI_UPS& Device(int i, const char* name, const char* type, WORD connection) {
        INI_UPS& ups = INI.UPS[i];
        std::strcpy(ups.Name, name);
        std::strcpy(ups.Type, type);
        ups.Connection = connection;
        return ups;
    }
    // Reads a record by raw byte offset, which ties the test to the memory layout rather than to a
    // field name.
    static BYTE Byte(int device, int offset) {
        return reinterpret_cast<const BYTE*>(SMDevices[device])[offset];
    }
};

} // namespace

TEST_F(CommunicationStartTest, FillsConfiguredRecordsAndClearsTheOthers) {
    // Slot 3 has no configured device, so this old name must be gone after the start.
    std::strcpy(SMDevices[3]->Name, "stale");
    INI_UPS& main = Device(0, "A name of 25 characters!", "MORVA1000LCD", CONN_SERIAL);
    // A path with no device behind it keeps the test off any real serial line.
    std::strcpy(main.Port, "/nonexistent/kestrel-line");
    std::strcpy(main.IPAddress, "10.0.0.1");
    main.Address = 4;
    main.Password = 0x1234;
    main.SystemShutdown = 1;
    main.SystemShutDelayAllow = 1;
    // Given in minutes and stored in seconds: 5 becomes the BatteryLife of 300 checked below. The
    // lead of 2 is carried over unchanged.
    main.SystemShutdownDelay = 5;
    main.SystemShutdownLead = 2;
    main.UPSShutdown = 1;
    main.UPSShutdownDelay = 120;
    main.RTGConnTime = 11;
    main.RTGTimeout = 12;
    INI_UPS& remote = Device(1, "CBX", "KAVOR5000000", CONN_TCPIP2);
    remote.SystemShutLeadAllow = 1;
    remote.UPSReboot = 1;
    remote.Device = 3;
    StartCommunication();

    const SM_DEV& a = *SMDevices[0];
    // The text fills the whole field, so the comparison takes its exact size; a C string
    // comparison would read on into the bytes that follow.
    EXPECT_EQ(std::string(a.Name, sizeof a.Name), "A name of 25 charact"); // cut, no terminator
    EXPECT_STREQ(a.PRTK, "MORVA1000LCD");
    EXPECT_STREQ(a.IPAddress, "10.0.0.1");
    EXPECT_EQ(a.DeviceType, DEVTYPE_MORVA);
    EXPECT_EQ(a.Address, 4);
    EXPECT_EQ(a.Password, 0x1234);
    EXPECT_EQ(a.UPSShutStatus.BatteryLife, 300);
    EXPECT_EQ(a.UPSShutStatus.ShutdownBattTime, 2);
    EXPECT_EQ(a.UPSShutStatus.RTGConnTime, 11);
    EXPECT_EQ(a.UPSShutStatus.RTGTimeout, 12);
    EXPECT_EQ(a.UPSShutStatus.ShutType, SHUTTYPE_DELAY_ALLOW);
    EXPECT_EQ(a.UPSShutStatus.ShutdownTime, -1);
    EXPECT_EQ(a.UPSShutdownDelay, 120);
    // An action that is not enabled is stored as -1: this device has no reboot set, and the second
    // one has no UPS shutdown and so no delay.
    EXPECT_EQ(a.UPSReboot, -1);
    EXPECT_EQ(Byte(0, 564), 1);
    EXPECT_EQ(Byte(0, 416), 0);
    for (const SENSOR_DATA& sensor : a.SensorData) EXPECT_EQ(sensor.State, SENSOR_ABSENT);

    const SM_DEV& b = *SMDevices[1];
    EXPECT_EQ(b.DeviceType, DEVTYPE_CBX);
    EXPECT_EQ(b.Connection, CONN_TCPIP2);
    EXPECT_EQ(b.Device, 3);
    EXPECT_EQ(Byte(1, 416), 8);
    EXPECT_EQ(b.UPSShutStatus.ShutType, SHUTTYPE_LEAD_ALLOW);
    EXPECT_EQ(b.UPSShutdownDelay, -1);
    EXPECT_EQ(b.UPSReboot, 1);
    EXPECT_EQ(SMDevices[3]->Name[0], '\0');

    const SM_HEADER& header = *SMHeader;
    EXPECT_EQ(header.Countdown, COUNTDOWN_NONE);
    EXPECT_EQ(header.SystemShutdownSet, 1);
    EXPECT_EQ(header.EventLog, 2);
    EXPECT_EQ(header.CheckRate, 7);
    EXPECT_EQ(header.UdpPassivePort, 33000);
    EXPECT_EQ(header.UdpActivePort, 33002);
    // The start copies the local device's port into the shared serial settings.
    EXPECT_STREQ(INI.Serial.Device, "/nonexistent/kestrel-line");
    EXPECT_TRUE(CommunicationStarted);
}

// Slot 0 is a local KAVOR14 device and slot 2 changes with each row, so a start that kept the
// first device's settings would fail. A check rate of 0 or 150 is replaced by 1 on a serial line
// and by 3 on a modem; 9 and 5 are kept.
TEST_F(CommunicationStartTest, PortSettingsComeFromTheLastLocalDevice) {
    struct Case {
        const char* type;
        WORD connection;
        BYTE checkRate;
        WORD baud;
        BYTE expectedRate;
    } cases[] = {
        {"KAVOR1200000", CONN_SERIAL, 0, 2400, 1}, {"KAVOR1100000", CONN_SERIAL, 150, 1200, 1},
        {"KAVOR1400000", CONN_MODEM, 0, 4800, 3},  {"KAVOR1900000", CONN_MODEM, 150, 9600, 3},
        {"MORVA1", CONN_SERIAL, 9, 9600, 9},       {"KELTA13X0000", CONN_MODEM, 5, 9600, 5},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not per row, so what the previous start wrote into INI must be
        // cleared here.
        std::memset(&INI, 0, sizeof INI);
        INI.Serial.CheckRate = c.checkRate;
        // Nonzero values make it visible that the start resets stop bits and parity to 0.
        INI.Serial.Stop = 2;
        INI.Serial.Parity = 1;
        Device(0, "first", "KAVOR1400000", CONN_SERIAL);
        Device(2, "last", c.type, c.connection);
        StartCommunication();
        EXPECT_EQ(INI.Serial.Baudrate, c.baud) << c.type;
        EXPECT_EQ(INI.Serial.CheckRate, c.expectedRate) << c.type;
        EXPECT_EQ(INI.Serial.Bits, 8);
        EXPECT_EQ(INI.Serial.Stop, 0);
        EXPECT_EQ(INI.Serial.Parity, 0);
        EXPECT_EQ(SMHeader->UdpActivePort, 0) << "no TCP/IP device";
    }
}

// The record holds the delay in 16 bits of seconds: a longer delay is the longest it can hold,
// never a short one wrapped around.
TEST_F(CommunicationStartTest, AShutdownDelayPastTheFieldIsTheLongestItHolds) {
    // 1092 minutes are 65520 seconds and still fit. 1093 minutes are 65580 seconds, which would
    // wrap to 44 in 16 bits, so the result must be 65535.
    struct Case {
        WORD minutes;
        WORD seconds;
    } cases[] = {{5, 300},      {546, 32760},  {1092, 65520},
                 {1093, 65535}, {1200, 65535}, {65535, 65535}};
    for (const Case& c : cases) {
        Device(0, "long", "KAVOR1400000", CONN_TCPIP2).SystemShutdownDelay = c.minutes;
        StartCommunication();
        // The cast compares the 16 bits as an unsigned number; read as signed, 65520 would be -16.
        EXPECT_EQ(WORD(SMDevices[0]->UPSShutStatus.BatteryLife), c.seconds) << c.minutes;
    }
}

// The client port is Port + 2; past 65535 there is none, and the port never wraps to 0 or 1.
TEST_F(CommunicationStartTest, NoClientPortPastTheLastPortFailsTheRemoteLink) {
    // 65534 + 2 is 65536, one past the last port, and would become 0 in 16 bits.
    INI.Network.Port = 65534;
    Device(0, "far", "KELTA1000000", CONN_TCPIP);
    StartCommunication();
    EXPECT_EQ(SMHeader->UdpActivePort, 0);
    // A client port of 0 also occurs when no TCP/IP device exists, so the failure has to show in
    // this flag and in the device's status.
    EXPECT_TRUE(NetworkLinkFailed);
    EXPECT_EQ(SMDevices[0]->CommStatus, COMM_GENERAL_ERROR);
    CloseComm();
}

// SetUp leaves EnabledGroups at 0, and the start then clears both settings in INI itself.
TEST_F(CommunicationStartTest, WithoutGroupsDeviceActionsAndSingleUpsRuleAreOff) {
    INI.System.DeviceActions = 1;
    INI.System.DisableShutdownForSingleUPS = 1;
    StartCommunication();
    EXPECT_EQ(INI.System.DeviceActions, 0);
    EXPECT_EQ(INI.System.DisableShutdownForSingleUPS, 0);
    INI.System.EnabledGroups = 1;
    // Has to be set again, because the first start overwrote it with 0.
    INI.System.DeviceActions = 1;
    StartCommunication();
    EXPECT_EQ(INI.System.DeviceActions, 1);
}

// Marks all records valid first, configured or not, and closes without a start in this test, so
// the clearing cannot depend on a device being in use.
TEST_F(CommunicationStartTest, CloseCommMarksEveryRecordInvalid) {
    for (SM_DEV* dev : SMDevices) dev->DataValid = 1;
    CloseComm();
    for (SM_DEV* dev : SMDevices) EXPECT_EQ(dev->DataValid, 0);
}
