/*
 * Checks which command line starts the editor, using a temporary folder tree in which dummy editor
 * files appear one after the other. A user without root rights gets pkexec in front of the same
 * path.
 */
#include "viewer/editor_launch.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(EditorCommand, BesideTheViewerOrInTheBuildTreeAndThroughPkexecForUsers) {
    // An array, because mkdtemp writes the final name into it.
    char pattern[] = "/tmp/kestrel-editor-XXXXXX";
    fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "viewer");
    fs::create_directories(root / "editor");
    std::string viewerFolder = (root / "viewer").string() + "/";

    EXPECT_TRUE(EditorCommand(viewerFolder, true).empty()) << "no editor, nothing to start";
    std::ofstream(root / "editor" / "confex") << "#";
    std::string built = (root / "editor" / "confex").string();
    EXPECT_EQ(EditorCommand(viewerFolder, true), std::vector<std::string>{built});
    EXPECT_EQ(EditorCommand(viewerFolder, false),
              (std::vector<std::string>{"/usr/bin/pkexec", built}));
    // Both files exist now, and the one beside the viewer must win.
    std::ofstream(root / "viewer" / "confex") << "#";
    std::string beside = (root / "viewer" / "confex").string();
    EXPECT_EQ(EditorCommand(viewerFolder, true), std::vector<std::string>{beside});
    fs::remove_all(root);
}

} // namespace
