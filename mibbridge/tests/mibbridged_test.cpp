// mibbridged takes its library only from its own folder, and only with all four exports.
#include "agent/tests/agent_process.h"

using agent_test::AgentSandbox;
using agent_test::ReadFile;
namespace fs = std::filesystem;

TEST(Mibbridged, RefusesALibraryThatLacksAnExportOrIsMissing) {
    struct CASE {
        const char* Name;
        const char* Library; // copied beside the program as libmibbridge.so; null: none
        const char* Message;
    };
    const CASE cases[] = {
        {"an export missing", INCOMPLETE_EXTENSION, "lacks SnmpExtensionClose"},
        {"no library", nullptr, "cannot load"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        AgentSandbox box;
        fs::path folder = box.root / "bin";
        fs::create_directories(folder);
        fs::copy_file(MIBBRIDGED_PROGRAM, folder / "mibbridged");
        if (c.Library) fs::copy_file(c.Library, folder / "libmibbridge.so");
        // The built library sits beside the built program: a copy must not reach it.
        EXPECT_EQ(
            box.Run({"-x", (box.root / "no-agentx").string()}, (folder / "mibbridged").string()),
            3);
        EXPECT_NE(ReadFile(box.Output()).find(c.Message), std::string::npos)
            << ReadFile(box.Output());
    }
}
