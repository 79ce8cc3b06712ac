/*
 * Checks how a command line is cut into arguments and which names resolve to a program that can be
 * run. The splitting rules are a table of lines and expected vectors, run through one
 * parameterised test. The path rules work on real files in the data folder: Make creates them and
 * notes their paths in made, and TearDown removes what is listed there.
 */
#include "agent/events/program_action.h"

#include "common/folders.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* Line;
    Args Expected;
    // GoogleTest finds this by argument-dependent lookup and prints the parameter with it; the
    // brackets keep an empty or blank line visible.
    friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << "[" << c.Line << "]"; }
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

// Files in the data folder of the test program, removed again.
class ProgramPathTest : public testing::Test {
  protected:
    void SetUp() override { fs::create_directories(DataFolder()); }
    void TearDown() override {
        for (const fs::path& path : made) fs::remove_all(path);
    }
    std::string Make(const std::string& name, const std::string& content, fs::perms perms) {
        fs::path path = fs::path(DataFolder()) / name;
        // The temporary stream closes at the end of this statement, so the content is written
        // before the permissions change and before ProgramPath looks at the file.
        std::ofstream(path) << content;
        fs::permissions(path, perms);
        made.push_back(path);
        return path.string();
    }
    std::vector<fs::path> made;
};

constexpr fs::perms RWX = fs::perms::owner_all;
constexpr fs::perms RW = fs::perms::owner_read | fs::perms::owner_write;

} // namespace

TEST_P(SplitTest, BlanksSeparateAndDoubleQuotesGroup) {
    EXPECT_EQ(SplitCommandLine(GetParam().Line), GetParam().Expected);
}

// Quotes may open in mid-word, so a"b c"d is the one argument ab cd. A backslash is an ordinary
// character and does not protect the quote after it: \"x y\" gives \x y\.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitTest,
    testing::Values(SplitCase{"", {}}, SplitCase{" \t ", {}}, SplitCase{"a b", {"a", "b"}},
                    SplitCase{"  a \t b  ", {"a", "b"}}, SplitCase{"\"a b\" c", {"a b", "c"}},
                    SplitCase{"a\"b c\"d", {"ab cd"}}, SplitCase{"\"\" x", {"", "x"}},
                    SplitCase{"\"unended x", {"unended x"}}, SplitCase{"'x y'", {"'x", "y'"}},
                    SplitCase{"a;b|c&&d>e", {"a;b|c&&d>e"}}, SplitCase{"\\\"x y\\\"", {"\\x y\\"}},
                    SplitCase{"$NAME \"$NAME at $SHUTTIME\"", {"$NAME", "$NAME at $SHUTTIME"}},
                    SplitCase{"`id` $(id) ~ *", {"`id`", "$(id)", "~", "*"}}));

TEST_F(ProgramPathTest, OnlyANonEmptyExecutableFileIsAProgram) {
    std::string script = Make("run.sh", "#!/bin/sh\n", RWX);
    EXPECT_EQ(ProgramPath("run.sh"), script); // relative: in the data folder
    EXPECT_EQ(ProgramPath(script), script);
    EXPECT_EQ(ProgramPath(Make("plain.sh", "#!/bin/sh\n", RW)), "");
    EXPECT_EQ(ProgramPath(Make("empty.sh", "", RWX)), "");
    EXPECT_EQ(ProgramPath("missing.sh"), "");
    EXPECT_EQ(ProgramPath(""), "");
    fs::path folder = fs::path(DataFolder()) / "folder";
    fs::create_directory(folder);
    // Not created through Make, so it has to be listed by hand to be removed.
    made.push_back(folder);
    EXPECT_EQ(ProgramPath(folder.string()), "");
    EXPECT_EQ(ProgramPath("folder"), "");
}
