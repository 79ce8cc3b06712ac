/*
 * Renders the numbered and the named pictures and inspects the resulting pixels. A table of
 * picture families lets the same loops check both the valid numbers and the first invalid ones.
 * Recolouring is checked by finding a marker pixel in a plain render and looking at the same place
 * in a coloured one.
 */
#include "gui/pictures.h"

#include "gui/state_colors.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Pixels the picture actually draws (not fully transparent).
int DrawnPixels(const QImage& image) {
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0;
    return drawn;
}

// Searches row by row from the top left. The result (-1, -1) lies in no image and means that the
// colour does not occur.
QPoint FirstPixelOf(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) return {x, y};
    return {-1, -1};
}

} // namespace

namespace {

// The function pointer lets one loop run over differently named picture functions. Valid numbers
// run from 0 to Count - 1.
struct PictureFamily {
    const char* Name;
    QPixmap (*Picture)(int);
    int Count;
    QSize Size;
};

const PictureFamily FAMILIES[] = {
    {"list icons", ListIcon, LIST_ICONS, LIST_ICON_SIZE},
    {"device pictures", DevicePicture, DEVICE_PICTURES, DEVICE_PICTURE_SIZE},
    {"module states", ModuleStatePicture, MODULE_STATES, MODULE_STATE_SIZE},
};

} // namespace

TEST(PicturesTest, EveryNumberedPictureRendersAtItsSize) {
    for (const PictureFamily& family : FAMILIES)
        for (int n = 0; n < family.Count; ++n) {
            SCOPED_TRACE(testing::Message() << family.Name << " " << n);
            const QPixmap picture = family.Picture(n);
            // Ends the test on a null picture, since the size and pixel checks below would say
            // nothing useful about it.
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.size(), family.Size);
            // At least a twentieth must be drawn, which catches a picture that renders blank. For
            // 48 by 48, 2304 / 20 is 115, so 116 pixels pass.
            const int area = family.Size.width() * family.Size.height();
            EXPECT_GT(DrawnPixels(picture.toImage()), area / 20);
        }
}

TEST(PicturesTest, HoverLooksDifferFromTheirPictures) {
    // Pictures come in pairs, the plain one at an even number and its hover look at the next,
    // hence the step of 2.
    for (int n = 0; n < DEVICE_PICTURES; n += 2) {
        SCOPED_TRACE(n);
        EXPECT_NE(DevicePicture(n).toImage(), DevicePicture(n + 1).toImage());
    }
}

TEST(PicturesTest, BrandingPicturesFillTheirSizes) {
    const struct {
        const char* Name;
        QSize Size;
    } cases[] = {{"banner", BANNER_SIZE}, {"logo", LOGO_SIZE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage image = RenderPicture(QString::fromLatin1(c.Name), c.Size).toImage();
        ASSERT_EQ(image.size(), c.Size);
        EXPECT_EQ(DrawnPixels(image), c.Size.width() * c.Size.height()); // opaque throughout
    }
}

TEST(PicturesTest, MarkerColourBecomesTheStateColour) {
    const QString name = QStringLiteral("cmd_drawer");
    const QImage plain = RenderPicture(name, {48, 48}).toImage();
    const QPoint marked = FirstPixelOf(plain, ArgbColor(COLOR_NORMAL).rgba());
    ASSERT_NE(marked, QPoint(-1, -1)) << "no pixel in the marker colour";

    // The size must equal that of the plain render, or the marked position would point at another
    // part of the drawing.
    const QImage alarm = RenderPicture(name, {48, 48}, ArgbColor(COLOR_ALARM)).toImage();
    EXPECT_EQ(alarm.pixel(marked), COLOR_ALARM);
    EXPECT_EQ(FirstPixelOf(alarm, ArgbColor(COLOR_NORMAL).rgba()), QPoint(-1, -1));
    // The cache keeps both variants apart.
    EXPECT_EQ(RenderPicture(name, {48, 48}).toImage().pixel(marked), COLOR_NORMAL);
}

TEST(PicturesTest, UnknownPicturesAndNumbersGiveNothing) {
    EXPECT_TRUE(PicturePath(QStringLiteral("no_such_picture")).isEmpty());
    EXPECT_TRUE(RenderPicture(QStringLiteral("no_such_picture"), {42, 42}).isNull());
    // The numbers just outside the range on either side, -1 and Count, must give a null picture.
    for (const PictureFamily& family : FAMILIES)
        for (int n : {-1, family.Count})
            EXPECT_TRUE(family.Picture(n).isNull()) << family.Name << " " << n;
}
