/*
 * Saves a grab of a window holding one coloured block, loads the file again and compares size and
 * colour.
 */
#include "gui/window_grab.h"

#include "gui/flow_block.h"
#include "gui/state_colors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(WindowGrabTest, SavesWhatTheWindowShowsAsPng) {
    QWidget window;
    window.resize(120, 80);
    auto* block = new FlowBlock(&window);
    block->setGeometry(10, 10, 30, 30);
    block->SetColor(ArgbColor(COLOR_ALARM));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("window.png"));
    ASSERT_TRUE(SaveGrab(&window, path));
    const QImage saved(path);
    ASSERT_EQ(saved.size(), QSize(120, 80));
    // Inside the block, which covers 10 to 39 in both directions.
    EXPECT_EQ(saved.pixel(20, 20), COLOR_ALARM);

    // The folder "missing" was not created, so the file cannot be written.
    EXPECT_FALSE(SaveGrab(&window, dir.filePath(QStringLiteral("missing/window.png"))));
}
