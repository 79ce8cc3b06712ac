/*
 * Checks the Hyper-V client against simulated hosts that differ in version, language, account and
 * behaviour. One fixture serves the whole suite; tests pick a host by its index, connect, list the
 * machines and read them, and compare the results with the fixture's request log. As the log is
 * shared and grows, the tests search it for a text instead of counting lines. The last tests go
 * below the client, to the connection itself and to the escaping of query texts.
 */
#include "vmtether/hyper_v.h"
#include "vmtether/tests/test_folders.h"

#include "tests/rig/wsman_fixture.h"

#include <gtest/gtest.h>

namespace {

// Hosts described by language and version; each serves the namespace its version has.
struct HostCase {
    const char* version;
    // The Windows language identifier the host reports, which decides the expected caption.
    int language;
    const char* nameSpace;
    const char* caption;
};
// Only builds 7600 and 7601 of 6.1 expect the older namespace: the earlier 6.0.6002 and the bare
// "10" both expect v2. 1033 and 2057 are two kinds of English and share one caption.
const HostCase HOST_CASES[] = {
    {"6.1.7600", 1033, "root\\virtualization", "Virtual Machine"},
    {"6.1.7601", 1031, "root\\virtualization", "Virtueller Computer"},
    {"6.3.9600", 3082, "root\\virtualization\\v2", "Maquina Virtual"},
    {"10.0.14393", 2057, "root\\virtualization\\v2", "Virtual Machine"},
    {"6.0.6002", 1036, "root\\virtualization\\v2", "Ordinateur Virtuel"},
    {"10", 1040, "root\\virtualization\\v2", "Macchina virtuale"},
};

std::string HostJson(const std::string& address, const std::string& version, int language,
                     std::string nameSpace, const std::string& extra = "") {
    // A single backslash would start an escape in the JSON, so slashes are sent instead. Each pass
    // removes one backslash, which ends the loop.
    for (std::size_t at; (at = nameSpace.find('\\')) != std::string::npos;) nameSpace[at] = '/';
    // Each host gets the same two machines: SQL in state 2, and WEB in state 3 with a name holding
    // a quote and a backslash, it's\x once the JSON is read.
    return "{\"address\": \"" + address + "\", \"user\": \"admin\", \"password\": \"pw\", " +
           "\"version\": \"" + version + "\", \"language\": " + std::to_string(language) +
           ", \"namespace\": \"" + nameSpace + "\", \"machines\": [{\"name\": \"0A1B\", " +
           "\"element\": \"SQL\", \"state\": 2}, {\"name\": \"it's\\\\x\", \"element\": \"WEB\", " +
           "\"state\": 3}]" + extra + "}";
}

class HyperVTest : public ::testing::Test {
  protected:
    // The order in which hosts are added here fixes the indexes CORP, SILENT and UNTRUSTED: the
    // six cases take 0 to 5, these three 6, 7 and 8.
    static void SetUpTestSuite() {
        std::string hosts;
        for (const HostCase& c : HOST_CASES)
            hosts += HostJson("127.0.0.2", c.version, c.language, c.nameSpace) + ",";
        hosts += "{\"address\": \"127.0.0.3\", \"user\": \"CORP\\\\ops\", \"password\": \"pw\", "
                 "\"machines\": []},";
        hosts += "{\"address\": \"127.0.0.3\", \"silent\": true},";
        hosts += HostJson("127.0.0.3", "10.0.14393", 1033, "root/virtualization/v2",
                          ", \"untrusted\": true");
        // Created once for the suite, so every test must check Ready() itself before it uses a
        // host.
        fixture = new WsmanFixture(TestFolder("wsman"), "{\"hosts\": [" + hosts + "]}");
        ::setenv("SSL_CERT_FILE", fixture->TrustedCertificate().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete fixture;
        fixture = nullptr;
    }
    // at() throws for an index the fixture has no host for, instead of reading past the list.
    static std::string Host(std::size_t i) { return fixture->Hosts().at(i); }
    static constexpr std::size_t CORP = std::size(HOST_CASES), SILENT = CORP + 1,
                                 UNTRUSTED = CORP + 2;
    static WsmanFixture* fixture;
};
WsmanFixture* HyperVTest::fixture = nullptr;

TEST_F(HyperVTest, NamespaceAndCaptionFollowTheHostsVersionAndLanguage) {
    ASSERT_TRUE(fixture->Ready());
    for (std::size_t i = 0; i < std::size(HOST_CASES); ++i) {
        const HostCase& c = HOST_CASES[i];
        TServerData server{Host(i), "", "admin", "pw", 0};
        CHyperV host;
        ASSERT_EQ(host.Connect(&server), 0) << c.version;
        EXPECT_EQ(host.OsVersion(), c.version);
        EXPECT_EQ(host.LanguageId(), c.language);
        EXPECT_EQ(host.NameSpace(), c.nameSpace);
        auto names = host.EnumVirtualMachines(&server);
        ASSERT_TRUE(names) << c.version;
        EXPECT_EQ(names->Count(), 2u) << c.version; // the host's own system is no machine
        std::string path = c.nameSpace;
        // The log writes the namespace with slashes, so the expected text is converted before the
        // search.
        for (char& ch : path)
            if (ch == '\\') ch = '/';
        // The logged query proves which caption was sent; a count of 2 alone would not show it.
        std::string query = "Enumerate\t" + path +
                            " select * from Msvm_ComputerSystem where Caption='" + c.caption + "'";
        EXPECT_NE(fixture->Log().find(query), std::string::npos) << query;
        host.Disconnect();
    }
}

TEST_F(HyperVTest, MachinesAreReadByNameWithTheirStateAndQuotesEscaped) {
    ASSERT_TRUE(fixture->Ready());
    // Host 3 is the 10.0.14393 case, with the v2 namespace and the English caption.
    TServerData server{Host(3), "", "admin", "pw", 0};
    CHyperV host;
    ASSERT_EQ(host.Connect(&server), 0);
    auto names = host.EnumVirtualMachines(&server);
    ASSERT_TRUE(names);
    std::vector<std::pair<std::string, bool>> seen;
    // The enumeration gives the machines' Name values, which GetVirtualMachine looks up; the
    // display name comes from the object it returns.
    for (std::string name; names->Next(name);) {
        auto machine = host.GetVirtualMachine(name, &server);
        ASSERT_TRUE(machine) << name;
        std::string display;
        machine->GetElementName(display);
        seen.emplace_back(display, machine->IsRunning());
    }
    // State 2 counts as running and state 3 does not.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"SQL", true}, {"WEB", false}}));
    // In the query it's\x has to appear as it\'s\\x; unescaped, the quote would end the WQL string
    // early.
    EXPECT_NE(fixture->Log().find("Name='it\\'s\\\\x'"), std::string::npos);
    // An unknown name gives null rather than an empty machine.
    EXPECT_FALSE(host.GetVirtualMachine("NONE", &server));
}

TEST_F(HyperVTest, ADomainAccountLogsInAsDomainBackslashUserAndMayHaveNoMachines) {
    ASSERT_TRUE(fixture->Ready());
    TServerData server{Host(CORP), "CORP", "ops", "pw", 0};
    CHyperV host;
    ASSERT_EQ(host.Connect(&server), 0);
    auto names = host.EnumVirtualMachines(&server);
    ASSERT_TRUE(names); // an empty list, not null
    EXPECT_EQ(names->Count(), 0u);
    // The same user and password without the domain must fail, which shows that the host compares
    // the whole CORP\ops.
    TServerData withoutDomain{Host(CORP), "", "ops", "pw", 0};
    EXPECT_EQ(CHyperV().Connect(&withoutDomain), -1);
}

TEST_F(HyperVTest, RefusedUnreachableAndLocalHostsDoNotConnect) {
    ASSERT_TRUE(fixture->Ready());
    struct Case {
        const char* what;
        TServerData server;
    } cases[] = {
        {"wrong password", {Host(0), "", "admin", "wrong", 0}},
        {"untrusted certificate", {Host(UNTRUSTED), "", "admin", "pw", 0}},
        {"closed port", {"127.0.0.3:1", "", "admin", "pw", 0}},
        {"local host", {Host(0), "", "admin", "pw", 1}},
        {"silent host", {Host(SILENT), "", "admin", "pw", 0}},
    };
    for (const Case& c : cases) {
        // The short timeout limits how long the silent host holds up the test.
        CHyperV host(std::chrono::seconds(2)); // nothing comes from these
        EXPECT_EQ(host.Connect(&c.server), -1) << c.what;
        // After a failed Connect the enumeration gives null, unlike the empty list of a host
        // without machines.
        EXPECT_FALSE(host.EnumVirtualMachines(&c.server)) << c.what;
    }
    // Shows that the wrong password reached a host and was denied there, not lost on the way.
    EXPECT_NE(fixture->Log().find("Denied\tadmin"), std::string::npos);
    EXPECT_EQ(CHyperV().Connect(nullptr), -1);
}

TEST_F(HyperVTest, TheConnectionTellsAnUntrustedCertificateFromASilentHost) {
    ASSERT_TRUE(fixture->Ready());
    WmiConnection untrusted(std::chrono::seconds(5));
    // CHyperV reports both failures as -1; the difference is visible only at this level.
    EXPECT_EQ(untrusted.ConnectServer(Host(UNTRUSTED), "root\\cimv2", "admin", "pw"),
              WMI_E_CERTIFICATE);
    WmiConnection silent(std::chrono::seconds(1));
    EXPECT_EQ(silent.ConnectServer(Host(SILENT), "root\\cimv2", "admin", "pw"),
              WMI_E_CANNOT_CONNECT);
    std::vector<WMI_OBJECT> objects;
    // A failed ConnectServer leaves the object unconnected, so a query is refused with an error of
    // its own.
    EXPECT_EQ(silent.ExecQuery("select * from Win32_OperatingSystem", objects),
              WMI_E_NOT_CONNECTED);
    WmiConnection bad;
    // A host name containing a path is rejected as an argument, not reported as unreachable.
    EXPECT_EQ(bad.ConnectServer("host/../x", "root\\cimv2", "", ""), WMI_E_INVALID_ARGUMENT);
}

TEST(WqlEscape, QuoteAndBackslashAreEscaped) {
    // The C++ literals double each backslash: the results are it\'s and a\\b.
    EXPECT_EQ(WqlEscape("it's"), "it\\'s");
    EXPECT_EQ(WqlEscape("a\\b"), "a\\\\b");
    EXPECT_EQ(WqlEscape("plain"), "plain");
}

} // namespace
