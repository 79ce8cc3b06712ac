// Pixel checks on grabs of the painted widgets.
#include "gui/arc_gauge.h"
#include "gui/callout_box.h"
#include "gui/flow_block.h"
#include "gui/level_bar.h"
#include "gui/picture_button.h"
#include "gui/spinner.h"
#include "gui/state_colors.h"
#include "gui/window_grab.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each call takes a fresh grab, so a read after a setter sees the new state. The point is rounded
// to the nearest pixel, and tests that need many pixels of one state grab once instead.
QRgb PixelAt(QWidget* w, QPointF at) {
    return GrabWidget(w).pixel(at.toPoint());
}

// A new QPixmap has undefined content, so it must be filled. One flat colour lets a single pixel
// tell which picture a button is showing.
QPixmap Filled(QSize size, QColor colour) {
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

TEST(ArcGaugeTest, AnglesRunClockwiseFromThreeOClock) {
    ArcGauge gauge;
    gauge.resize(94, 94);
    gauge.SetRingWidth(12);
    gauge.SetColor(ArgbColor(COLOR_WARNING));
    // The sweep from 160 to 360 is 200 degrees, so an end of 260 leaves 100 degrees for the value
    // arc and 100 for the rest of the ring.
    gauge.SetStartAngle(160);
    gauge.SetEndAngle(260); // half of the 160-360 sweep

    // Half of the 94 by 94 widget. The checks with a margin of 30 prove the direction of the
    // angles before RingPoint is used to choose pixels.
    const QPointF centre(47, 47);
    // 90 is straight down and 270 straight up: the value arc lies in the upper left.
    EXPECT_GT(gauge.RingPoint(90).y(), centre.y() + 30);
    EXPECT_LT(gauge.RingPoint(270).y(), centre.y() - 30);

    const struct {
        int Degrees;
        QRgb Colour;
    } cases[] = {
        {200, COLOR_WARNING},    // value arc
        {250, COLOR_WARNING},    // value arc, near its end
        {300, COLOR_GAUGE_BACK}, // rest of the background arc
        {355, COLOR_GAUGE_BACK},
        {90, 0}, // below: no arc at all
        {130, 0},
    };
    // The gauge does not change inside the loop, so one grab serves all the angles.
    const QImage grab = GrabWidget(&gauge);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Degrees);
        const QRgb pixel = grab.pixel(gauge.RingPoint(c.Degrees).toPoint());
        // A colour of 0 in the table means that nothing is drawn there, so only the alpha is
        // compared.
        if (c.Colour == 0)
            EXPECT_EQ(qAlpha(pixel), 0);
        else
            EXPECT_EQ(pixel, c.Colour);
    }
}

TEST(ArcGaugeTest, EmptyAndFullGauges) {
    ArcGauge gauge;
    gauge.resize(94, 94);
    gauge.SetStartAngle(160);
    // With the end equal to the start the value arc is empty, so even 170, ten degrees into the
    // sweep, shows the background.
    gauge.SetEndAngle(160);
    EXPECT_EQ(PixelAt(&gauge, gauge.RingPoint(170)), COLOR_GAUGE_BACK);
    // Now the value arc covers the full sweep. SetColor is not called in this test, so the colour
    // found is the gauge's default.
    gauge.SetEndAngle(360);
    EXPECT_EQ(PixelAt(&gauge, gauge.RingPoint(350)), COLOR_NORMAL);
    EXPECT_EQ(gauge.Color(), ArgbColor(COLOR_NORMAL));
}

TEST(FlowBlockTest, FillsWithItsStateColour) {
    FlowBlock block;
    block.resize(60, 20);
    for (uint32_t colour : {COLOR_NORMAL, COLOR_BYPASS, COLOR_WARNING, COLOR_ALARM}) {
        block.SetColor(ArgbColor(colour));
        EXPECT_EQ(PixelAt(&block, {30, 10}), colour);
        // Without a corner radius the fill must reach the very corner, which is what the radius
        // set after the loop changes.
        EXPECT_EQ(PixelAt(&block, {0, 0}), colour);
    }
    block.SetCornerRadius(8);
    EXPECT_EQ(qAlpha(PixelAt(&block, {0, 0})), 0); // a rounded square leaves its corners
}

TEST(LevelBarTest, FillsToItsValueAndHoldsTheEnds) {
    LevelBar bar;
    bar.resize(200, 10);
    bar.SetColor(ArgbColor(COLOR_ALARM));
    // The order matters for the last two rows. The bar holds 100 before -5 is set and 0 before 150
    // is set, so a setter that merely ignored values out of range would fail both.
    const struct {
        int Set;
        int Held;
    } cases[] = {{50, 50}, {0, 0}, {100, 100}, {-5, 0}, {150, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        bar.SetValue(c.Set);
        EXPECT_EQ(bar.Value(), c.Held);
    }
    // Half of a 200 pixel bar ends near x 100, so x 50 and x 150 lie well inside the filled and
    // the empty half.
    bar.SetValue(50);
    const QImage grab = GrabWidget(&bar);
    EXPECT_EQ(grab.pixel(50, 5), COLOR_ALARM);
    EXPECT_NE(grab.pixel(150, 5), COLOR_ALARM);
}

TEST(CalloutBoxTest, TipPointsFromTheChosenSide) {
    CalloutBox box;
    box.resize(200, 35);
    box.SetColor(ArgbColor(COLOR_TOOLTIP));
    // A small offset keeps the tip near the left end, far from x 150, where the loop expects an
    // empty strip.
    box.SetCalloutOffset(8);
    for (auto side : {CalloutBox::Side::Bottom, CalloutBox::Side::Top}) {
        box.SetCalloutPosition(side);
        const QImage grab = GrabWidget(&box);
        const QPoint tip = box.TipPoint();
        // The tip point lies on the box's outer edge, so the probe steps three pixels towards the
        // body: up from a bottom tip, down from a top one.
        const int inward = side == CalloutBox::Side::Bottom ? -3 : 3;
        EXPECT_EQ(grab.pixel(tip.x(), tip.y() + inward), COLOR_TOOLTIP); // inside the tip
        // Beside the tip, on the tip's side, lies nothing.
        EXPECT_EQ(qAlpha(grab.pixel(150, tip.y() + inward)), 0);
        EXPECT_EQ(grab.pixel(100, 17), COLOR_TOOLTIP); // the body
    }
}

TEST(SpinnerTest, DrawsOnlyWhileRunning) {
    Spinner spinner;
    spinner.resize(50, 50);
    // Counts the pixels with any alpha at all, on a new grab for each call, so the same lambda can
    // compare the states before, during and after a run.
    auto drawn = [&spinner] {
        const QImage grab = GrabWidget(&spinner);
        int count = 0;
        for (int y = 0; y < grab.height(); ++y)
            for (int x = 0; x < grab.width(); ++x) count += qAlpha(grab.pixel(x, y)) > 0;
        return count;
    };
    EXPECT_EQ(drawn(), 0);
    spinner.Start();
    EXPECT_TRUE(spinner.IsRunning());
    // The bound is loose, 100 of 2500 pixels, so that it does not depend on which phase of the
    // animation is grabbed.
    EXPECT_GT(drawn(), 100);
    spinner.Stop();
    EXPECT_EQ(drawn(), 0);
}

TEST(PictureButtonTest, HoverPictureShowsWhileTheMouseIsOver) {
    QWidget form;
    form.resize(200, 200);
    auto* button = new PictureButton(&form);
    button->setGeometry(50, 50, 40, 40);
    button->SetPicture(Filled({40, 40}, ArgbColor(COLOR_NORMAL)));
    button->SetHoverPicture(Filled({40, 40}, ArgbColor(COLOR_BYPASS)));
    form.show();
    // Hovering depends on real window events, so the form has to be on screen before the mouse is
    // moved.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(PixelAt(button, {20, 20}), COLOR_NORMAL);
    // The point is in form coordinates: 70, 70 is 20, 20 inside the button placed at 50, 50.
    QTest::mouseMove(&form, QPoint(70, 70));
    // The move arrives through the event loop. The wait ends as soon as the hover state is set,
    // and 10 seconds is only the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->IsHovered(); }, 10000));
    EXPECT_EQ(PixelAt(button, {20, 20}), COLOR_BYPASS);
    QTest::mouseMove(&form, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([button] { return !button->IsHovered(); }, 10000));
    EXPECT_EQ(PixelAt(button, {20, 20}), COLOR_NORMAL);
}

TEST(PictureButtonTest, ClicksOnlyWhenReleasedOverItAndEnabled) {
    PictureButton button;
    button.resize(40, 40);
    QSignalSpy clicks(&button, &PictureButton::clicked);
    // The spy's count runs on through the whole test, so this one valid click sets it to 1 and
    // each later case must leave it there.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 1);

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
    // The button is 40 wide, so x 60 is outside it although the press was inside.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 20)); // dragged off
    EXPECT_EQ(clicks.count(), 1);

    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 1);

    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(PictureButtonTest, SwappedPictureStandsAtOnceWhenAnimationsAreInstant) {
    PictureButton button;
    button.resize(40, 40);
    button.SetPicture(Filled({40, 40}, ArgbColor(COLOR_NORMAL)));
    button.SwapPicture(Filled({40, 40}, ArgbColor(COLOR_ALARM)), 100);
    // Nothing runs the event loop between the swap and this grab, so the new picture must already
    // stand when SwapPicture returns.
    EXPECT_EQ(PixelAt(&button, {20, 20}), COLOR_ALARM);
}
