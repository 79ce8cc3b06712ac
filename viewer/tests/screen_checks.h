// What the device screen tests read off the window: block fills, label colours, status bits
// set in a record by offset, and the picture of a screen in a known state, kept beside the
// test output in the build tree.
#pragma once

#include "gui/flow_block.h"
#include "gui/window_grab.h"
#include "viewer/main_window.h"

#include <QLabel>
#include <QString>
#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace viewer_test {

using BITS = std::initializer_list<std::pair<int, int>>; // byte.bit by record offset

inline void SetBits(SM_DEV& dev, BITS bits) {
    for (auto [offset, bit] : bits) reinterpret_cast<BYTE*>(&dev)[offset] |= BYTE(1u << bit);
}
inline QRgb Fill(const TMainVantor& w, const char* name) {
    return w.Control<FlowBlock>(name)->Color().rgba();
}
inline QRgb LabelColor(const TMainVantor& w, const char* name) {
    return w.Control<QLabel>(name)->palette().color(QPalette::WindowText).rgba();
}
// Shown within its screen (the screen itself may be faded out).
inline bool ShownOn(const TMainVantor& w, const char* screen, const char* name) {
    return w.Control(name)->isVisibleTo(w.Control(screen));
}

inline void KeepScreenShot(QWidget* window, const char* name) {
    std::filesystem::path dir = std::filesystem::path(KESTREL_BINARY_DIR) / "viewer" / "screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(SaveGrab(window, QString::fromStdString((dir / name).string() + ".png"))) << name;
}

} // namespace viewer_test
