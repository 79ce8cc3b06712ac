// The built libmibbridge.so loaded into the test, over a block the test makes under an
// instance name of its own.
#pragma once

#include "block_rig.h"

#include "mibbridge/extension_library.h"

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace mib_test {

namespace fs = std::filesystem;

// 1.3.6.1.2.1.33 followed by the components given.
inline SNMP_EXT_OID UpsOid(std::initializer_list<std::uint32_t> tail) {
    // Zero-initialising sets Length to 0, so each append stores an id and counts it. The seven
    // prefix ids come first: UpsOid({1, 1, 2, 0}) has Length 11. The tail must fit in what is left
    // of Ids.
    SNMP_EXT_OID oid{};
    for (std::uint32_t id : {1u, 3u, 6u, 1u, 2u, 1u, 33u}) oid.Ids[oid.Length++] = id;
    for (std::uint32_t id : tail) oid.Ids[oid.Length++] = id;
    return oid;
}

// Every id gets a dot before it, so the text starts with a dot, and an OID of Length 0 gives "".
inline std::string OidText(const SNMP_EXT_OID& oid) {
    std::string text;
    for (std::uint32_t i = 0; i < oid.Length; ++i)
        text.append(".").append(std::to_string(oid.Ids[i]));
    return text;
}

// Status starts at -1, so a query that never wrote it cannot pass for success (0). Text goes by
// Length, because a served string need not end in a terminator.
struct ANSWER {
    std::int32_t Status = -1;
    SNMP_EXT_VARBIND Binding{};
    std::string Text() const { return std::string(Binding.Value.String, Binding.Value.Length); }
    std::int32_t Number() const { return Binding.Value.Number; }
};

// Process-wide: the library keeps one state per process, as in its host.
class ExtensionRig : public BlockRig {
  public:
    ExtensionRig() {
        root = fs::temp_directory_path() / ("kestrel-mib-" + std::to_string(::getpid()));
        fs::create_directories(root / "Kestrel");
        ::setenv("ALLUSERSPROFILE", root.c_str(), 1);
        ::setenv("KESTREL_INSTANCE", ("mibtest-" + std::to_string(::getpid())).c_str(), 1);
        // Runs after the instance name is set, so that it clears a leftover of the test's own
        // block.
        ShmRemove(SharedMemoryName());
        // The error is kept for SetUp to assert on, since a constructor cannot hold a fatal
        // assertion.
        loadError = LoadExtension(MIBBRIDGE_LIBRARY, extension);
    }
    // Close must precede the unload, because the worker runs the library's code. After a failed
    // load Close may be null. After a normal run TearDown has already called it, so here it runs a
    // second time.
    ~ExtensionRig() {
        StopBlock();
        if (extension.Close) extension.Close();
        UnloadExtension(extension);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Init (the worker starts); Close stops it and unmaps the block.
    void Init() {
        trapEvent = -1;
        extension.Init(SnmpExtensionTicks(), &trapEvent, &view);
    }
    void Close() { extension.Close(); }

    ANSWER Query(BYTE type, const SNMP_EXT_OID& name, SNMP_EXT_VALUE value = {}) {
        ANSWER answer;
        answer.Binding.Name = name;
        answer.Binding.Value = value;
        std::int32_t index = -1;
        // The library answers in the same binding: GETNEXT also replaces its name.
        extension.Query(type, &answer.Binding, 1, &answer.Status, &index);
        return answer;
    }
    ANSWER Get(std::initializer_list<std::uint32_t> tail) {
        return Query(SNMP_EXT_GET, UpsOid(tail));
    }
    ANSWER GetNext(std::initializer_list<std::uint32_t> tail) {
        return Query(SNMP_EXT_GETNEXT, UpsOid(tail));
    }
    std::int32_t SetNumber(std::initializer_list<std::uint32_t> tail, std::int32_t number) {
        SNMP_EXT_VALUE value{};
        value.Type = SNMP_EXT_INTEGER;
        value.Number = number;
        return Query(SNMP_EXT_SET, UpsOid(tail), value).Status;
    }
    std::string Model() { return Get({1, 1, 2, 0}).Text(); }

    // The specific codes of the traps waiting now, oldest first.
    std::vector<std::int32_t> Traps() {
        // Drains the queue until Trap returns 0, so a second call sees only newer traps. Generic 6
        // is SNMP's enterpriseSpecific, which makes the specific code the one that counts.
        std::vector<std::int32_t> codes;
        SNMP_EXT_OID enterprise{};
        std::int32_t generic = 0, specific = 0;
        std::uint32_t stamp = 0, bindings = 0;
        while (extension.Trap(&enterprise, &generic, &specific, &stamp, &bindings)) {
            EXPECT_EQ(OidText(enterprise), ".1.3.6.1.2.1.33.2");
            EXPECT_EQ(generic, 6);
            EXPECT_EQ(bindings, 0u);
            codes.push_back(specific);
        }
        return codes;
    }

    fs::path root;
    std::string loadError;
    SNMP_EXTENSION extension;
    int trapEvent = -1;
    SNMP_EXT_OID view{};
};

} // namespace mib_test
