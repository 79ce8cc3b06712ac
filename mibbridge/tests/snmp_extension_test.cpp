// The library's exports called directly, over a block the test makes: the not-connected
// images, the answers of the table walk, the values of the two device types, alarms and traps,
// and the debug switches.
#include "device_records.h"
#include "extension_rig.h"

#include "common/debug_print.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace mib_test;

namespace {

constexpr const char* NOT_CONNECTED = "Not connected!";
// Compared in full, and its 37 characters are also checked as the served Length.
constexpr const char* INCOMPATIBLE = "Not connected - incompatible version!";

// One rig serves the whole suite, because the library's state belongs to the process. Each test
// calls Init itself, directly or through Serve, and TearDown closes the library again, so a test
// starts with no worker running and no block left from the one before.
class Mibbridge : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { rig = new ExtensionRig; }
    static void TearDownTestSuite() {
        delete rig;
        rig = nullptr;
    }
    void SetUp() override { ASSERT_EQ(rig->loadError, ""); }
    void TearDown() override {
        // The library lets go first, so its worker is stopped and the block unmapped before the
        // rig takes the block away.
        rig->Close();
        rig->StopBlock();
    }

    // Serves the record: a running block, Init, and the first refresh seen.
    void Serve(void (*fill)(SM_DEV&)) {
        // The block is filled before Init, so the worker's first refresh finds a complete record.
        // The wait is on the name because the not-connected image reads "" there: only a served
        // record can give "Server room" or "Lab rack".
        rig->StartBlock();
        fill(rig->Device());
        rig->Init();
        ASSERT_TRUE(WaitUntil([&] {
            return rig->Get({1, 1, 5, 0}).Text() == rig->Device().Name;
        })) << rig->Model();
    }
    // Sets the status word and waits for the refresh that shows it.
    void SetStatus(WORD status) {
        rig->Device().UPSShutStatus.StatusWord = status;
        // RFC 1628 output sources: 5 is battery, 3 is normal. The source shows only whether
        // ST_ON_BATTERY is set. After a change that leaves this bit alone, such as dropping
        // ST_OVERLOAD, the wait can end on the earlier image, so the tests then wait for a trap
        // with TakeTraps before they read the alarm table.
        const std::int32_t source = (status & ST_ON_BATTERY) ? 5 : 3;
        ASSERT_TRUE(WaitUntil([&] { return rig->Get({1, 4, 1, 0}).Number() == source; }));
    }
    // Collects traps until count have come (or the wait ends).
    std::vector<std::int32_t> TakeTraps(std::size_t count) {
        std::vector<std::int32_t> traps;
        // Each poll empties the queue, so the result may hold more than count codes. The tests
        // compare the whole list, which makes a surplus trap in the same poll fail as surely as a
        // missing one.
        WaitUntil([&] {
            for (std::int32_t code : rig->Traps()) traps.push_back(code);
            return traps.size() >= count;
        });
        return traps;
    }

    // Static because the test framework builds a new fixture object for each test, while the
    // loaded library has to outlive them all.
    static ExtensionRig* rig;
};
ExtensionRig* Mibbridge::rig = nullptr;

// A file that cannot be opened reads as "", so callers can poll before it exists.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST_F(Mibbridge, InitHandsOutTheViewAndATrapEvent) {
    rig->Init();
    EXPECT_EQ(OidText(rig->view), ".1.3.6.1.2.1.33");
    EXPECT_GE(rig->trapEvent, 0);
}

TEST_F(Mibbridge, WithoutABlockEveryObjectReadsTheNotConnectedImage) {
    rig->Init();
    ASSERT_TRUE(WaitUntil([&] { return rig->Model() == NOT_CONNECTED; })) << rig->Model();
    EXPECT_EQ(rig->Get({1, 1, 1, 0}).Text(), "");
    EXPECT_EQ(rig->Get({1, 4, 1, 0}).Number(), 0);
    // Row 16 of the alarm table's description column. The not-connected image holds an OID even in
    // this row, whereas a served table leaves the rows after its last alarm with an OID of Length
    // 0.
    ANSWER descr = rig->Get({1, 6, 2, 1, 2, 16});
    EXPECT_EQ(OidText(descr.Binding.Value.Oid), ".1.3.6.1.2.1.33.1.6.3.1");
    EXPECT_EQ(OidText(rig->Get({1, 7, 1, 0}).Binding.Value.Oid), ".1.3.6.1.2.1.33.1.7.7.1");
    // The library waits for the agent's block; it never makes one.
    int fd = ShmOpen(SharedMemoryName());
    EXPECT_LT(fd, 0);
    ShmClose(fd);
}

// Blocks the library must not use: the model tells the manager why nothing is served.
TEST_F(Mibbridge, AForeignBlockIsRefusedAsIncompatible) {
    struct CASE {
        const char* Name;
        std::size_t Size;
        std::int64_t BlockSize;
        mode_t Mode;
    };
    // Each case departs from a usable block in one respect only, so a refusal can be put down to
    // that respect: the object's real size, the size its header states, or its permissions.
    const CASE cases[] = {
        {"shorter object", 4096, SM_BLOCK_SIZE, 0600},
        {"another BlockSize", SM_BLOCK_SIZE, 40000, 0600},
        {"open to all users", SM_BLOCK_SIZE, SM_BLOCK_SIZE, 0666},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        int fd = ShmCreate(SharedMemoryName(), c.Size);
        ASSERT_GE(fd, 0);
        // fchmod sets the mode exactly, whatever mode the object was created with; the umask does
        // not apply to it.
        ASSERT_EQ(::fchmod(fd, c.Mode), 0);
        auto* header = static_cast<SM_HEADER*>(ShmMap(fd, c.Size));
        ASSERT_NE(header, nullptr);
        header->BlockSize = c.BlockSize;
        // Running and a fresh heartbeat make the block look alive. Without them the model could
        // read "Not connected!" and the case would not show why the block was refused.
        header->Running = 1;
        header->Heartbeat = static_cast<DWORD>(std::time(nullptr));
        rig->Init();
        EXPECT_TRUE(WaitUntil([&] { return rig->Model() == INCOMPATIBLE; })) << rig->Model();
        EXPECT_EQ(rig->Get({1, 1, 2, 0}).Binding.Value.Length, 37u);
        // The library is closed before the object is removed, so the next case's Init starts
        // afresh and opens the new object under the same name.
        rig->Close();
        ShmUnmap(header, c.Size);
        ShmClose(fd);
        ShmRemove(SharedMemoryName());
    }
}

TEST_F(Mibbridge, AStaleHeartbeatTakesTheAgentForGone) {
    Serve(FillMorva);
    EXPECT_EQ(rig->Model(), "10 kVA");
    // Running stays set here, so only the age of the last beat can end the service. The wait below
    // has to outlast those five seconds.
    rig->StopHeartbeat();
    // Five seconds after the last beat the library clears Running itself.
    EXPECT_TRUE(WaitUntil([&] { return rig->Model() == NOT_CONNECTED; })) << rig->Model();
    EXPECT_EQ(ReadFlag(rig->Header().Running), 0);
    EXPECT_EQ(rig->Get({1, 1, 5, 0}).Text(), "");
}

TEST_F(Mibbridge, NamesOutsideTheTableAndWrongRequests) {
    Serve(FillMorva);
    SNMP_EXT_VALUE text{};
    text.Type = SNMP_EXT_OCTET_STRING;
    text.Length = 2;
    std::memcpy(text.String, "30", 2);
    struct CASE {
        const char* Name;
        BYTE Type;
        SNMP_EXT_OID Oid;
        SNMP_EXT_VALUE Value;
        std::int32_t Status;
        const char* Answered; // the binding's name afterwards
    };
    SNMP_EXT_VALUE none{};
    SNMP_EXT_VALUE number{};
    number.Type = SNMP_EXT_INTEGER;
    number.Number = 3;
    // The statuses are SNMPv1's: 2 is noSuchName, 3 badValue, 5 genErr. A SET of a read-only
    // object gets 2, just like an unknown name. Only a writable object given the wrong value type
    // gets 3.
    const CASE cases[] = {
        {"GET after the last object", SNMP_EXT_GET, UpsOid({1, 9, 11, 0}), none, 2,
         ".1.3.6.1.2.1.33.1.9.11.0"},
        {"GET of a group", SNMP_EXT_GET, UpsOid({1, 1}), none, 2, ".1.3.6.1.2.1.33.1.1"},
        {"GET of the view", SNMP_EXT_GET, UpsOid({}), none, 2, ".1.3.6.1.2.1.33"},
        {"GETNEXT of the view", SNMP_EXT_GETNEXT, UpsOid({}), none, 0, ".1.3.6.1.2.1.33.1.1.1.0"},
        {"GETNEXT inside an object's name", SNMP_EXT_GETNEXT, UpsOid({1, 1, 1, 0, 7}), none, 0,
         ".1.3.6.1.2.1.33.1.1.2.0"},
        {"GETNEXT from table to table", SNMP_EXT_GETNEXT, UpsOid({1, 3, 3, 1, 5, 3}), none, 0,
         ".1.3.6.1.2.1.33.1.4.1.0"},
        {"GETNEXT of the last object", SNMP_EXT_GETNEXT, UpsOid({1, 9, 10, 0}), none, 0,
         ".1.3.6.1.2.1.34"},
        {"GETNEXT after the last object", SNMP_EXT_GETNEXT, UpsOid({1, 9, 11, 0}), none, 0,
         ".1.3.6.1.2.1.34"},
        {"SET of a read-only object", SNMP_EXT_SET, UpsOid({1, 2, 1, 0}), number, 2,
         ".1.3.6.1.2.1.33.1.2.1.0"},
        {"SET of upsIdentName", SNMP_EXT_SET, UpsOid({1, 1, 5, 0}), text, 2,
         ".1.3.6.1.2.1.33.1.1.5.0"},
        {"SET of a countdown with a text", SNMP_EXT_SET, UpsOid({1, 8, 2, 0}), text, 3,
         ".1.3.6.1.2.1.33.1.8.2.0"},
        {"SET of an unknown name", SNMP_EXT_SET, UpsOid({1, 8, 6, 0}), number, 2,
         ".1.3.6.1.2.1.33.1.8.6.0"},
        {"an unknown request type", 0xA2, UpsOid({1, 1, 1, 0}), none, 5, ".1.3.6.1.2.1.33.1.1.1.0"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        ANSWER answer = rig->Query(c.Type, c.Oid, c.Value);
        EXPECT_EQ(answer.Status, c.Status);
        EXPECT_EQ(OidText(answer.Binding.Name), c.Answered);
    }
    EXPECT_EQ(rig->Get({1, 8, 2, 0}).Number(), 0); // nothing was stored
}

TEST_F(Mibbridge, TheErrorIndexNamesTheFirstFailingBinding) {
    Serve(FillMorva);
    // The second of three bindings fails. The index counts from 1, so bindings[1] is reported as
    // 2. The export still returns 1, because the request itself was handled, and the binding
    // before the failure keeps its answer.
    SNMP_EXT_VARBIND bindings[3] = {};
    bindings[0].Name = UpsOid({1, 1, 2, 0});
    bindings[1].Name = UpsOid({1, 9, 11, 0});
    bindings[2].Name = UpsOid({1, 1, 5, 0});
    std::int32_t status = -1, index = -1;
    EXPECT_EQ(rig->extension.Query(SNMP_EXT_GET, bindings, 3, &status, &index), 1);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(std::string(bindings[0].Value.String, bindings[0].Value.Length), "10 kVA");
}

// Oid only refers to the array its braces create, which lives as long as the case table
// initialised with it. Keep the cases in named local tables and do not let a copy outlive them.
struct VALUE_CASE {
    std::initializer_list<std::uint32_t> Oid;
    std::int32_t Number;
};

TEST_F(Mibbridge, ServesAThreePhaseMorva) {
    Serve(FillMorva);
    EXPECT_EQ(rig->Get({1, 1, 1, 0}).Text(), "Corvane");
    EXPECT_EQ(rig->Get({1, 1, 2, 0}).Text(), "10 kVA");
    EXPECT_EQ(rig->Get({1, 1, 3, 0}).Text(), "412");
    EXPECT_EQ(rig->Get({1, 1, 4, 0}).Text(), "Mibbridge : V 1.1");
    EXPECT_EQ(rig->Get({1, 1, 5, 0}).Text(), "Server room");
    // Several values are scaled to the MIB's tenths: Vbat 272 becomes 2720, Ibat 3 becomes 30,
    // Iin2 12 becomes 120 and Iout1 21 becomes 210. Frequencies and voltages of the lines pass
    // unchanged. The battery temperature is Temperature, 27, and not the 99 in BatteryTemperature.
    // All three line counts are 3, with NominalCode 3100.
    const VALUE_CASE cases[] = {
        {{1, 2, 1, 0}, 2},         {{1, 2, 3, 0}, 37},        {{1, 2, 4, 0}, 96},
        {{1, 2, 5, 0}, 2720},      {{1, 2, 6, 0}, 30},        {{1, 2, 7, 0}, 27},
        {{1, 3, 1, 0}, 4},         {{1, 3, 2, 0}, 3},         {{1, 3, 3, 1, 1, 3}, 3},
        {{1, 3, 3, 1, 2, 2}, 499}, {{1, 3, 3, 1, 3, 3}, 228}, {{1, 3, 3, 1, 4, 2}, 120},
        {{1, 4, 1, 0}, 3},         {{1, 4, 2, 0}, 500},       {{1, 4, 3, 0}, 3},
        {{1, 4, 4, 1, 2, 3}, 227}, {{1, 4, 4, 1, 3, 1}, 210}, {{1, 4, 4, 1, 5, 2}, 42},
        {{1, 5, 1, 0}, 501},       {{1, 5, 2, 0}, 3},         {{1, 5, 3, 1, 2, 1}, 226},
        {{1, 5, 3, 1, 3, 1}, 0},   {{1, 9, 1, 0}, 230},       {{1, 9, 10, 0}, 245},
    };
    for (const VALUE_CASE& c : cases) {
        ANSWER answer = rig->Get(c.Oid);
        EXPECT_EQ(answer.Status, 0) << OidText(answer.Binding.Name);
        EXPECT_EQ(answer.Number(), c.Number) << OidText(answer.Binding.Name);
    }
    // RFC 1628's types where an INTEGER would read as a wrong type.
    EXPECT_EQ(rig->Get({1, 3, 1, 0}).Binding.Value.Type, SNMP_EXT_COUNTER32);
    EXPECT_EQ(rig->Get({1, 6, 1, 0}).Binding.Value.Type, SNMP_EXT_GAUGE32);
    EXPECT_EQ(rig->Get({1, 6, 2, 1, 3, 1}).Binding.Value.Type, SNMP_EXT_TIMETICKS);
}

TEST_F(Mibbridge, ASinglePhaseKavorAndValuesTheDeviceDidNotGive) {
    Serve(FillKavor);
    // All sixteen bytes of the model text, though it has no terminator.
    EXPECT_EQ(rig->Get({1, 1, 2, 0}).Text(), "KAVOR 3000 ONLIN");
    // A missing value has to be caught before scaling, or Ibat's 65535 would become 655350. Vbat
    // 82 is served as it stands, while a MORVA's is multiplied by ten. The temperature is
    // BatteryTemperature, 24, not Temperature, 31. The rows of the absent phases read 0.
    const VALUE_CASE cases[] = {
        {{1, 2, 3, 0}, 0},                     // no runtime: 0, never 65535
        {{1, 2, 5, 0}, 82}, {{1, 2, 6, 0}, 0}, // no current: 0, never 655350
        {{1, 2, 7, 0}, 24}, {{1, 3, 2, 0}, 1},       {{1, 4, 3, 0}, 1},
        {{1, 5, 2, 0}, 1},  {{1, 3, 3, 1, 3, 2}, 0}, {{1, 4, 4, 1, 5, 3}, 0},
    };
    for (const VALUE_CASE& c : cases)
        EXPECT_EQ(rig->Get(c.Oid).Number(), c.Number) << OidText(UpsOid(c.Oid));
}

TEST_F(Mibbridge, IoConfAndNominalCodeChooseTheLineCounts) {
    struct CASE {
        BYTE Type;
        char IOConf;
        WORD NominalCode;
        std::int32_t Input, Output, Bypass;
    };
    // For a KAVOR the digit sets input and output lines: '2' is one in and three out, '3' the
    // reverse. A MORVA with '1' still has three input lines, so IOConf does not decide there; its
    // output goes from one line to three between NominalCode 2999 and 3000. In each case bypass
    // has as many lines as input.
    const CASE cases[] = {
        {DEVTYPE_KAVOR, '1', 0, 1, 1, 1},    {DEVTYPE_KAVOR, '2', 0, 1, 3, 1},
        {DEVTYPE_KAVOR, '3', 0, 3, 1, 3},    {DEVTYPE_KAVOR, '4', 0, 3, 3, 3},
        {DEVTYPE_MORVA, '1', 2999, 3, 1, 3}, {DEVTYPE_MORVA, '1', 3000, 3, 3, 3},
    };
    Serve(FillKavor);
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(1, c.IOConf) + " " + std::to_string(c.NominalCode));
        // A distinct frequency marks the refresh that carries the case.
        rig->Device().Fout = static_cast<WORD>(rig->Device().Fout + 1);
        rig->Device().DeviceType = c.Type;
        rig->Device().IOConf = c.IOConf;
        rig->Device().NominalCode = c.NominalCode;
        ASSERT_TRUE(WaitUntil([&] {
            return rig->Get({1, 4, 2, 0}).Number() == rig->Device().Fout;
        }));
        EXPECT_EQ(rig->Get({1, 3, 2, 0}).Number(), c.Input);
        EXPECT_EQ(rig->Get({1, 4, 3, 0}).Number(), c.Output);
        EXPECT_EQ(rig->Get({1, 5, 2, 0}).Number(), c.Bypass);
    }
}

TEST_F(Mibbridge, OtherDeviceTypesChangeOnlyIdentityAlarmsAndTests) {
    Serve(FillMorva);
    for (BYTE type : {DEVTYPE_KELTA, DEVTYPE_CBX}) {
        SCOPED_TRACE(int(type));
        rig->Device().DeviceType = type;
        // Would show as 100 or 1000 if these types refreshed the battery voltage. The reading
        // stays at 2720, so the measurements are left alone while the alarms follow the status
        // word.
        rig->Device().Vbat = 100;
        rig->Device().UPSShutStatus.StatusWord = ST_OVERLOAD;
        ASSERT_TRUE(WaitUntil([&] { return rig->Get({1, 6, 1, 0}).Number() == 1; }));
        EXPECT_EQ(rig->Get({1, 1, 2, 0}).Text(), "Server room"); // the name, not "%u kVA"
        EXPECT_EQ(rig->Get({1, 2, 5, 0}).Number(), 2720);        // kept from the MORVA
        EXPECT_EQ(rig->Get({1, 4, 1, 0}).Number(), 3);
        // Back to no alarms, so that the next type's wait for a count of 1 cannot be met by this
        // type's image.
        rig->Device().UPSShutStatus.StatusWord = 0;
        ASSERT_TRUE(WaitUntil([&] { return rig->Get({1, 6, 1, 0}).Number() == 0; }));
    }
}

TEST_F(Mibbridge, OnBatteryWithOverloadListsTwoAlarmsAndRaisesItsTraps) {
    Serve(FillMorva);
    // Throws away traps already waiting, so the lists below hold only what this test causes.
    rig->Traps();
    SetStatus(ST_ON_BATTERY | ST_OVERLOAD);
    // Overload takes row 1 with id 1 and on-battery row 2 with id 3. The id belongs to the alarm,
    // not to the row, and differs from the last number of its description OID: id 1 goes with 8,
    // id 3 with 2.
    EXPECT_EQ(rig->Get({1, 6, 1, 0}).Number(), 2);
    EXPECT_EQ(rig->Get({1, 6, 2, 1, 1, 1}).Number(), 1);
    EXPECT_EQ(OidText(rig->Get({1, 6, 2, 1, 2, 1}).Binding.Value.Oid), ".1.3.6.1.2.1.33.1.6.3.8");
    EXPECT_EQ(rig->Get({1, 6, 2, 1, 1, 2}).Number(), 3);
    EXPECT_EQ(OidText(rig->Get({1, 6, 2, 1, 2, 2}).Binding.Value.Oid), ".1.3.6.1.2.1.33.1.6.3.2");
    EXPECT_GT(rig->Get({1, 6, 2, 1, 3, 2}).Number(), 0); // hundredths since Init
    // Entries after the last one are empty.
    EXPECT_EQ(rig->Get({1, 6, 2, 1, 1, 3}).Number(), 0);
    EXPECT_EQ(rig->Get({1, 6, 2, 1, 2, 3}).Binding.Value.Oid.Length, 0u);
    // Under 1.6.3 each alarm can also be read on its own: 1 while it is active, else 0. Here
    // on-battery (2) and overload (8) are active and low battery (3) is not.
    EXPECT_EQ(rig->Get({1, 6, 3, 2, 0}).Number(), 1);
    EXPECT_EQ(rig->Get({1, 6, 3, 8, 0}).Number(), 1);
    EXPECT_EQ(rig->Get({1, 6, 3, 3, 0}).Number(), 0);
    EXPECT_EQ(rig->Get({1, 4, 1, 0}).Number(), 5);
    // Both traps of the same refresh, in the order raised.
    EXPECT_EQ(TakeTraps(2), (std::vector<std::int32_t>{1, 3}));

    SetStatus(ST_ON_BATTERY);
    EXPECT_EQ(TakeTraps(1), (std::vector<std::int32_t>{4}));
    // With overload gone, on-battery moves up to row 1 and keeps id 3.
    EXPECT_EQ(rig->Get({1, 6, 2, 1, 1, 1}).Number(), 3);
    SetStatus(ST_ON_BATTERY | ST_LOW_BATTERY);
    // Still the same on-battery period: no second on-battery trap.
    EXPECT_EQ(TakeTraps(1), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(rig->Get({1, 2, 1, 0}).Number(), 3);
    // Clears two alarms at once, yet a single removal trap follows. It also ends the on-battery
    // period, so the next ST_ON_BATTERY raises trap 1 again.
    SetStatus(0);
    EXPECT_EQ(TakeTraps(1), (std::vector<std::int32_t>{4}));
    SetStatus(ST_ON_BATTERY);
    EXPECT_EQ(TakeTraps(2), (std::vector<std::int32_t>{1, 3}));
    // Leaves no alarm active and no trap waiting for the tests that follow.
    SetStatus(0);
    TakeTraps(1);
}

TEST_F(Mibbridge, UnnamedStatusBitIsNoAlarm) {
    Serve(FillMorva);
    // Two bits are set but one alarm is counted: the lost communication, with id 16 and
    // description 20. Neither bit changes the output source, so the waits go by the alarm count
    // instead of SetStatus.
    rig->Device().UPSShutStatus.StatusWord = ST_BYPASS_FEED | ST_COMM_LOST;
    ASSERT_TRUE(WaitUntil([&] { return rig->Get({1, 6, 1, 0}).Number() == 1; }));
    EXPECT_EQ(rig->Get({1, 6, 2, 1, 1, 1}).Number(), 16);
    EXPECT_EQ(OidText(rig->Get({1, 6, 2, 1, 2, 1}).Binding.Value.Oid), ".1.3.6.1.2.1.33.1.6.3.20");
    rig->Device().UPSShutStatus.StatusWord = 0;
    ASSERT_TRUE(WaitUntil([&] { return rig->Get({1, 6, 1, 0}).Number() == 0; }));
}

TEST_F(Mibbridge, AgentsBackAfterAGapAnnounceItsAlarmsAgain) {
    Serve(FillMorva);
    SetStatus(ST_ON_BATTERY);
    EXPECT_EQ(TakeTraps(2), (std::vector<std::int32_t>{1, 3}));
    // Only the flag changes; the record still says on battery. The list expected afterwards is
    // exactly {3}, so emptying the alarm count on disconnection must raise no removal trap.
    WriteFlag(rig->Header().Running, 0);
    ASSERT_TRUE(WaitUntil([&] { return rig->Model() == NOT_CONNECTED; }));
    WriteFlag(rig->Header().Running, 1);
    // The image emptied the alarm count; the bit's period goes on, so no new on-battery trap.
    EXPECT_EQ(TakeTraps(1), (std::vector<std::int32_t>{3}));
    SetStatus(0);
    TakeTraps(1);
}

TEST_F(Mibbridge, TheBlocksDebugLogSwitchesTheTraceFileOnForGood) {
    // Lies under the folder the rig put in ALLUSERSPROFILE. The check that it does not exist yet
    // needs every earlier test in this process to have left DebugLog off.
    const fs::path log = rig->root / "Kestrel/Mibbridge.LOG";
    Serve(FillMorva);
    EXPECT_FALSE(fs::exists(log));
    WriteFlag(rig->Header().DebugLog, 1);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(log) && fs::file_size(log) > 0; }));
    WriteFlag(rig->Header().DebugLog, 0);
    // Measured after the flag is cleared, so the growth checked below comes from writes made since
    // then.
    std::uintmax_t size = fs::file_size(log);
    rig->Get({1, 1, 2, 0});
    EXPECT_GT(fs::file_size(log), size);
    EXPECT_NE(ReadAll(log).find("\nResolveVarBind : .1.3.6.1.2.1.33.1.1.2.0 Matched correctly !"),
              std::string::npos);
}

TEST_F(Mibbridge, TheBlocksDebugModeSwitchesTheConsoleTraceOnForGood) {
    const fs::path console = rig->root / "stderr.txt";
    // Flushes first, so that text still buffered goes to the real stderr and not into the file
    // that takes over descriptor 2.
    std::fflush(stderr);
    int saved = ::dup(2);
    int file = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    Serve(FillMorva);
    rig->Get({1, 1, 2, 0});
    // Kept in a variable and checked at the end: a fatal assertion here would return with stderr
    // still pointing at the file. The same goes for tracing below.
    bool silentBefore = fs::file_size(console) == 0;
    WriteFlag(rig->Header().DebugMode, 1);
    bool tracing = WaitUntil([&] { return ReadAll(console).find("...") != std::string::npos; });
    WriteFlag(rig->Header().DebugMode, 0);
    rig->Get({1, 1, 2, 0});
    // Pushes out the last trace text before descriptor 2 is given back, or it would miss the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_TRUE(silentBefore);
    EXPECT_TRUE(tracing);
    // 160 is 0xA0, the tag of an SNMP GET request, and the rig sends one binding per query.
    EXPECT_NE(ReadAll(console).find("\n\nSnmpExtensionQuery - RQType: 160 NumOfVars: 1"),
              std::string::npos);
}
