// The shipped library exports the six functions the agent binds, and nothing else.
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(PortlinkExports, SixFunctionsOnly) {
    // -D reads the dynamic symbol table, and --defined-only leaves out symbols the library merely
    // imports.
    std::string command = std::string("nm -D --defined-only '") + PORTLINK_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[400] = {};
        // Each line holds address, type and name. The address is skipped unassigned, so two
        // conversions make a match; 399 leaves room for the closing zero.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    std::set<std::string> expected = {"USB_COM_Init",   "USB_COM_Close", "Send_USB_Packet",
                                      "Get_USB_Packet", "SetUSBRequest", "GetUSBOpened"};
    EXPECT_EQ(names, expected);
}
