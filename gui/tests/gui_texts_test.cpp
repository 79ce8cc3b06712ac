/*
 * Loads a small language file and reads it back through UiText, covering filled, preset and
 * out-of-range slots.
 */
#include "gui/gui_texts.h"

#include "common/language_texts.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

TEST(GuiTextsTest, SlotsArriveAsUnicodeAndUnknownNumbersAsEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("langnew_00.ini")).toStdString();
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // loaded.
    std::ofstream(path) << "[Vantor]\nString000=\"Température °C\"\nString001=\"Ölstand\"\n";
    ASSERT_EQ(AllocTexts(), 0);
    ASSERT_EQ(LoadTextsFile(path, TEXTS_VANTOR), 0);

    EXPECT_EQ(UiText(0), QStringLiteral("Température °C"));
    EXPECT_EQ(UiText(1), QStringLiteral("Ölstand"));
    EXPECT_EQ(UiText(2), QStringLiteral("Text 002")); // preset of a slot the file leaves out
    EXPECT_EQ(UiText(-1), QString());
    // Valid slots end at TEXT_SLOTS - 1, so this is the first number past them.
    EXPECT_EQ(UiText(TEXT_SLOTS), QString());
    FreeText();
}
