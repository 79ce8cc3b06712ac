/*
 * Runs SaveEditedConfiguration against a real temporary folder and examines both the written file
 * and the outcome. The fixture starts each test with a zeroed INICopy, a host name and no ini
 * file, so whatever the file holds comes from that test's save.
 */
#include "configui/save_road.h"

#include "common/admin_check.h"
#include "common/email_password.h"
#include "common/folders.h"
#include "common/ini_reader.h"
#include "common/ini_structure.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The data folder is read once per process: one folder for the whole program.
const fs::path& Root() {
    // Creates the folder and sets the environment on the first call only, so Root must be called
    // before anything reads the data folder.
    static const fs::path root = [] {
        fs::path made =
            fs::temp_directory_path() / ("kestrel-saveroad-" + std::to_string(getpid()));
        fs::create_directories(made / "Kestrel");
        ::setenv("ALLUSERSPROFILE", made.c_str(), 1);
        ::setenv("KESTREL_INSTALL_ROOT", (made / "root/").c_str(), 1);
        return made;
    }();
    // Built after root and therefore destroyed before it, so the path is still valid when the
    // folder is removed at program end.
    static const struct Cleanup {
        ~Cleanup() { fs::remove_all(root); }
    } cleanup;
    return root;
}

std::string ReadKestrelIni() {
    std::ifstream in(Root() / "Kestrel" / "kestrel.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SaveRoadTest : ::testing::Test {
    void SetUp() override {
        // Called for its side effect: it sets the environment before the code under test looks for
        // its folder.
        Root();
        fs::remove(Root() / "Kestrel" / "kestrel.ini");
        SetIniProgram(IniProgram::Guidra);
        // Lets the save get past the administrator test under an ordinary account; TearDown
        // switches the test on again.
        SetAdministratorCheckSkipped(true);
        std::memset(&INICopy, 0, sizeof INICopy);
        std::strcpy(INICopy.System.Name, "Saved host");
    }
    void TearDown() override { SetAdministratorCheckSkipped(false); }
};

} // namespace

TEST_F(SaveRoadTest, AnOlderSmtpPasswordIsSavedProtected) {
    // "old" in the older form: each byte plus its position.
    std::strcpy(INICopy.EmailConfig.Password, "omf");
    const SaveOutcome saved = SaveEditedConfiguration();
    ASSERT_EQ(saved.Error, 0);
    EXPECT_FALSE(saved.NotAdministrator);
    const std::string text = ReadKestrelIni();
    EXPECT_EQ(text.find("Password=\"omf\""), std::string::npos);
    EXPECT_NE(text.find("Password=\"01"), std::string::npos);
    // Reading the file back replaces INI, so the last check works on what was stored and not on
    // what the save left in memory.
    ASSERT_EQ(LoadINI(), 0);
    EXPECT_EQ(UnprotectEmailPassword(INI.EmailConfig.Password), "old");
}

TEST_F(SaveRoadTest, ATextAnIniFileCannotHoldWritesNothing) {
    std::strcpy(INICopy.System.Name, "a \"quoted\" host");
    const SaveOutcome saved = SaveEditedConfiguration();
    EXPECT_EQ(saved.Error, EINVAL);
    EXPECT_FALSE(saved.NotAdministrator);
    // SetUp removed the file, so its absence shows that the refusal came before any of it was
    // written.
    EXPECT_FALSE(fs::exists(Root() / "Kestrel" / "kestrel.ini"));
}
