// cmake --install puts the agent, its library and the data where they belong; the installed
// agent finds its library and language file from its own folder.
#include "agent/tests/line_rig.h"

#include <cstdlib>

using namespace agent_test;

namespace {

const LINE_DEVICE KAVOR = {"21:1", "Kavor", "KAVOR1000000", 1};

// Installs the build tree under dest with the prefix /usr; "" when that worked.
std::string Install(const fs::path& dest, const fs::path& log) {
    std::string command = std::string("DESTDIR='") + dest.string() + "' '" + CMAKE_COMMAND +
                          "' --install '" + KESTREL_BINARY_DIR + "' --prefix /usr > '" +
                          log.string() + "' 2>&1";
    return std::system(command.c_str()) == 0 ? "" : ReadFile(log);
}

} // namespace

TEST(Install, InstalledAgentFindsItsLibraryAndDataInItsOwnFolder) {
    LineRig rig;
    fs::path dest = rig.box.root / "dest";
    ASSERT_EQ(Install(dest, rig.box.root / "install.log"), "");
    fs::path usr = dest / "usr";
    for (const char* file :
         {"bin/wardsvc", "bin/libportlink.so", "share/kestrel/lang/langnew_00.ini",
          "share/kestrel/config/kestrel.ini", "share/kestrel/systemd/warden.service",
          "lib/systemd/system/warden.service", "lib/udev/rules.d/60-kestrel-usb.rules"})
        EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
    std::string rules = ReadFile(usr / "lib/udev/rules.d/60-kestrel-usb.rules");
    for (const char* device :
         {"\"0a6d\", ATTRS{idProduct}==\"0005\"", "\"04b4\", ATTRS{idProduct}==\"5500\"",
          "\"0665\", ATTRS{idProduct}==\"5161\"", "\"0403\", ATTR{idProduct}==\"6015\""})
        EXPECT_NE(rules.find(std::string(device) + ", GROUP=\"kestrel\", MODE=\"0660\""),
                  std::string::npos)
            << device;

    std::string program = (usr / "bin/wardsvc").string();
    EXPECT_EQ(rig.box.Run({"-help"}, program), 3) << rig.AgentOutput();
    EXPECT_FALSE(rig.AgentOutput().empty());

    // A console run polls the simulator with the installed program.
    rig.program = program;
    ASSERT_EQ(rig.Start({KAVOR}), "");
    EXPECT_TRUE(WaitUntil([&] { return std::string(rig.Dev(0).CommText) == "OK"; }, 90s))
        << rig.AgentOutput();
    EXPECT_EQ(rig.StopAgent(), 0);

    // With the port USB it finds and binds the library beside it, which finds no adapter.
    {
        LineRig usb;
        fs::path ini = usb.box.DataFolder() / "kestrel.ini";
        std::string text = ReadFile(ini);
        ASSERT_TRUE(ReplaceSampleDevice(text, DeviceSections({KAVOR}, "USB")));
        std::ofstream(ini, std::ios::binary) << text;
        usb.agent = usb.box.Start({"-debug"}, program);
        EXPECT_TRUE(WaitUntil([&] {
            std::string output = usb.AgentOutput();
            return output.find("\nUSB initialize - DLL... ") != std::string::npos &&
                   output.find(" - USB adapter is not connected] ! ") != std::string::npos;
        })) << usb.AgentOutput();
        EXPECT_EQ(usb.StopAgent(), 0) << usb.AgentOutput();
    }
}
