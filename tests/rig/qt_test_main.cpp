// The main of the window programs' test programs: windows offscreen, one QApplication set up
// as the programs set theirs, animations instant so that tests see end states at once.
#include "gui/animations.h"
#include "gui/gui_application.h"
#include "tests/rig/system_bus_guard.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    PointSystemBusAtNothing();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareGuiApplication();
    SetAnimationsInstant(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
