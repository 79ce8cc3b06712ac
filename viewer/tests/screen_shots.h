// Where the screen tests keep their pictures: a grab of the window in a known state, beside the
// test output in the build tree.
#pragma once

#include "gui/window_grab.h"

#include <QString>
#include <filesystem>
#include <gtest/gtest.h>

namespace viewer_test {

inline void KeepScreenShot(QWidget* window, const char* name) {
    std::filesystem::path dir = std::filesystem::path(KESTREL_BINARY_DIR) / "viewer" / "screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(SaveGrab(window, QString::fromStdString((dir / name).string() + ".png"))) << name;
}

} // namespace viewer_test
