/*
 * Checks both routes from screen name to font family. QFontInfo reports the family Qt actually
 * matched, so the substitute fonts must be installed.
 */
#include "gui/fonts.h"

#include <QFontInfo>
#include <gtest/gtest.h>

TEST(FontsTest, ScreenNamesResolveToInstalledFamiliesAtPixelSizes) {
    struct Case {
        const char* Name;
        const char* Family;
    };
    const Case cases[] = {
        {"Tahoma", "DejaVu Sans"}, {"Arial", "Liberation Sans"}, {"tahoma", "DejaVu Sans"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QFont font = PixelFont(QString::fromLatin1(c.Name), 20);
        EXPECT_EQ(font.pixelSize(), 20);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(c.Family));
    }
    EXPECT_EQ(FontFamily(QStringLiteral("DejaVu Sans Mono")), QStringLiteral("DejaVu Sans Mono"));
}

TEST(FontsTest, SubstitutesLetQtResolveTheScreenNamesItself) {
    // Built without PixelFont, so only Qt's own substitution can resolve the name; it must be
    // registered beforehand.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(14);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
}
