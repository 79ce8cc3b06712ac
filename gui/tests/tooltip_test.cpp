/*
 * Drives the hover hints mostly without a real mouse or clock: the tests call the enter, exit and
 * timer handlers directly and then read the box, label and timer. The fixture builds a form with a
 * nested picture button and replaces the font measure with a table of widths and line counts, so
 * the expected geometry is exact on every machine. Only one test measures with the real font, and
 * only one waits for live mouse events.
 */
#include "gui/tooltip.h"

#include "gui/picture_button.h"
#include "gui/state_colors.h"
#include "gui/widget_hint.h"
#include "gui/window_grab.h"

#include <QFontMetrics>
#include <QMap>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr QSize FORM_SIZE{1094, 710};

struct KnownHint {
    int Width; // measured in the box's font
    int Lines; // when wrapped at the box's inner width
};

// A form with a picture button inside a panel, and hints of known widths.
class TooltipTest : public testing::Test {
  protected:
    // The image sits in a panel, not directly in the form, so its position has to be mapped
    // through two levels. It starts at 300 + 20, 200 + 30, which is 320, 230 in the form.
    void SetUp() override {
        Form = std::make_unique<QWidget>();
        Form->resize(FORM_SIZE);
        Panel = new QWidget(Form.get());
        Panel->setGeometry(300, 200, 400, 300);
        Image = new PictureButton(Panel);
        Image->setGeometry(20, 30, 48, 48);
    }

    // The tooltip is a child of the form and is freed with it, so the tests never delete it. A
    // hint that is not in the table measures as width 0 and 0 lines.
    TTooltip* MakeTooltip(TooltipPlacement placement = {}) {
        auto* tooltip = new TTooltip(Form.get(), std::move(placement));
        tooltip->SetMeasure({
            [this](const QString& text) { return Hints.value(text).Width; },
            [this](const QString& text, int) { return Hints.value(text).Lines; },
        });
        return tooltip;
    }

    // Puts the image at pos in the form (through its panel) and hovers it.
    QRect HoverAt(TTooltip* tooltip, QPoint pos, const QString& hint) {
        // The image's own position in the panel is subtracted: for 100, 100 the panel moves to 80,
        // 70.
        Panel->move(pos - Image->pos());
        tooltip->SetAHint(Image, hint);
        // The box is placed on entering, before the delay runs, so its geometry can be read while
        // it is still hidden.
        tooltip->HintEnter(Image);
        return tooltip->Tooltip->geometry();
    }

    // Owns the whole widget tree. The raw pointers below refer to its descendants and must not be
    // deleted.
    std::unique_ptr<QWidget> Form;
    QWidget* Panel = nullptr;
    PictureButton* Image = nullptr;
    QMap<QString, KnownHint> Hints{
        {"short", {60, 1}}, {"middle", {150, 1}}, {"edge", {180, 1}},
        {"two", {250, 2}},  {"three", {430, 3}},
    };
};

} // namespace

TEST_F(TooltipTest, ConstructorDefaults) {
    TTooltip* tooltip = MakeTooltip();
    EXPECT_EQ(tooltip->TimeBeforeShow, 1000);
    EXPECT_EQ(tooltip->TimeToShow, 3000);
    EXPECT_EQ(tooltip->Tooltip->size(), QSize(200, 35));
    // Compared with a literal and not with COLOR_TOOLTIP, so a change to that constant shows up
    // here.
    EXPECT_EQ(tooltip->Tooltip->Color(), ArgbColor(0xFFF5F5DC));
    EXPECT_EQ(tooltip->Tooltip->CalloutOffset(), 8);
    EXPECT_EQ(tooltip->LabelTooltip->font().pixelSize(), 20);
    EXPECT_EQ(tooltip->LabelTooltip->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(tooltip->TimerTooltip->isActive());
    EXPECT_TRUE(tooltip->Tooltip->isHidden());

    tooltip->SetHintSetting(200, 500, true, COLOR_WARNING);
    EXPECT_EQ(tooltip->TimeBeforeShow, 200);
    EXPECT_EQ(tooltip->TimeToShow, 500);
    EXPECT_TRUE(tooltip->DynamicShow);
    EXPECT_EQ(tooltip->Tooltip->Color(), ArgbColor(COLOR_WARNING));
}

TEST_F(TooltipTest, BoxSizeFollowsTheHintAndGrowsALineForEveryWrappedLine) {
    const struct {
        const char* Hint;
        QSize Box;
        int Rise; // how far the box moves up for its extra lines
    } cases[] = {
        {"short", {100, 35}, 0},  // below the minimum width
        {"middle", {170, 35}, 0}, // text and margin
        {"edge", {200, 35}, 0},   // exactly the box width: still one line
        {"two", {200, 70}, 35},   // 270 wide: two lines, not floor(1.35)
        {"three", {200, 105}, 70},
    };
    TTooltip* tooltip = MakeTooltip();
    const QPoint at(320, 230);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hint);
        const QRect box = HoverAt(tooltip, at, QString::fromLatin1(c.Hint));
        EXPECT_EQ(box.size(), c.Box);
        // Extra lines grow upwards and the bottom stays put. With the image at y 230 the one-line
        // box spans 242 to 277, the two-line box 207 to 277 and the three-line box 172 to 277.
        EXPECT_EQ(box.topLeft(), QPoint(at.x(), at.y() + 12 - c.Rise));
        EXPECT_EQ(tooltip->LabelTooltip->text(), QString::fromLatin1(c.Hint));
        // The label is a child of the box, so its rectangle starts at 0, 0 and not at the box's
        // place in the form.
        EXPECT_EQ(tooltip->LabelTooltip->geometry(), QRect(QPoint(0, 0), c.Box));
        EXPECT_EQ(tooltip->Tooltip->CalloutPosition(), CalloutBox::Side::Bottom);
        EXPECT_EQ(tooltip->LabelTooltip->contentsMargins(), QMargins(5, 0, 5, 10));
    }
}

TEST_F(TooltipTest, BoxStaysInsideTheForm) {
    // Only "edge" is pinned, so it alone may run past the right border.
    TTooltip* tooltip = MakeTooltip({QPoint(), {QStringLiteral("edge")}});
    // For "both borders", 1040 + 170 passes 1094, so x becomes 1094 - 170 - 5 = 919 and the offset
    // 170 - 30 = 140, which keeps the tip near the image. Then 702 + 35 passes 710, so y becomes
    // 702 - 35 - 25 = 642.
    const struct {
        const char* Case;
        const char* Hint;
        QPoint Image;
        QPoint Box;
        int Offset;
        CalloutBox::Side Tip;
    } cases[] = {
        {"right border: right-aligned",
         "short",
         {1050, 300},
         {1094 - 100 - 5, 312},
         70,
         CalloutBox::Side::Bottom},
        {"right border: pinned hint keeps its place",
         "edge",
         {1000, 300},
         {1000, 312},
         8,
         CalloutBox::Side::Bottom},
        {"bottom border: above, tip on top",
         "short",
         {400, 690},
         {400, 702 - 35 - 25},
         8,
         CalloutBox::Side::Top},
        {"both borders",
         "middle",
         {1040, 690},
         {1094 - 170 - 5, 702 - 35 - 25},
         140,
         CalloutBox::Side::Top},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const QRect box = HoverAt(tooltip, c.Image, QString::fromLatin1(c.Hint));
        EXPECT_EQ(box.topLeft(), c.Box);
        EXPECT_EQ(tooltip->Tooltip->CalloutOffset(), c.Offset);
        EXPECT_EQ(tooltip->Tooltip->CalloutPosition(), c.Tip);
        const QMargins margins =
            c.Tip == CalloutBox::Side::Top ? QMargins(5, 10, 5, 0) : QMargins(5, 0, 5, 10);
        EXPECT_EQ(tooltip->LabelTooltip->contentsMargins(), margins);
    }
}

TEST_F(TooltipTest, ProgramShiftMovesEveryBox) {
    // The shift is added before the usual drop of 12: 100 + 288 = 388 across and 100 + 0 + 12 =
    // 112 down.
    TTooltip* tooltip = MakeTooltip({QPoint(288, 0), {}});
    EXPECT_EQ(HoverAt(tooltip, {100, 100}, QStringLiteral("short")).topLeft(), QPoint(388, 112));
}

TEST_F(TooltipTest, ShowsAfterTheDelayHidesAfterTheShowTimeAndOnLeaving) {
    TTooltip* tooltip = MakeTooltip();
    tooltip->SetHintSetting(1000, 3000, false, COLOR_TOOLTIP);
    // A child widget counts as visible only while its window is shown, so without this the
    // isVisible check below would fail.
    Form->show();
    HoverAt(tooltip, {100, 100}, QStringLiteral("short"));
    EXPECT_TRUE(tooltip->Tooltip->isHidden());
    EXPECT_TRUE(tooltip->TimerTooltip->isActive());
    EXPECT_EQ(tooltip->TimerTooltip->interval(), 1000);

    // Calling the handler stands in for the timer firing, so the test need not wait a second. The
    // same handler ends both phases and tells them apart by whether the box is visible.
    tooltip->HintTimer(); // the delay has passed
    EXPECT_TRUE(tooltip->Tooltip->isVisible());
    EXPECT_EQ(tooltip->TimerTooltip->interval(), 3000);

    tooltip->HintTimer(); // the show time has passed
    EXPECT_TRUE(tooltip->Tooltip->isHidden());
    EXPECT_FALSE(tooltip->TimerTooltip->isActive());

    // Leaving before the delay shows nothing.
    tooltip->HintEnter(Image);
    tooltip->HintExit(Image);
    EXPECT_FALSE(tooltip->TimerTooltip->isActive());
    EXPECT_TRUE(tooltip->Tooltip->isHidden());
}

TEST_F(TooltipTest, ControlWithItsOwnHoverHandlerKeepsIt) {
    int ownEnters = 0;
    // Must be set before SetAHint, which fills only handlers that are still empty.
    Image->OnMouseEnter = [&ownEnters](QWidget*) { ++ownEnters; };
    TTooltip* tooltip = MakeTooltip();
    tooltip->SetAHint(Image, QStringLiteral("short"));
    EXPECT_EQ(WidgetHint(Image), QStringLiteral("short"));
    EXPECT_EQ(Image->accessibleName(), QStringLiteral("short"));

    Image->OnMouseEnter(Image);
    EXPECT_EQ(ownEnters, 1);
    EXPECT_FALSE(tooltip->TimerTooltip->isActive()); // its hint never shows by itself
    ASSERT_TRUE(Image->OnMouseLeave); // the leave handler was free and is the tooltip's
}

TEST_F(TooltipTest, PlainWidgetsGetTheirHintsThroughEvents) {
    TTooltip* tooltip = MakeTooltip();
    // A QLabel is no PictureButton and has no hover handlers, so its hint depends on the event
    // filter.
    auto* label = new QLabel(Panel);
    label->setGeometry(10, 10, 40, 20);
    tooltip->SetAHint(label, QStringLiteral("middle"));
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once and passes through the filters, so the result can be checked on
    // the next line.
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(tooltip->TimerTooltip->isActive());
    // The label is at 310, 210 in the form. The drop of 12 gives y 222, and 150 + 20 gives the
    // width.
    EXPECT_EQ(tooltip->Tooltip->geometry(), QRect(310, 222, 170, 35));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(tooltip->TimerTooltip->isActive());
}

TEST_F(TooltipTest, WrappedTextOfTheRealFontFitsItsBox) {
    // Made without MakeTooltip, so the measure taken from the label's real font stays in use.
    auto* tooltip = new TTooltip(Form.get());
    const QString hint =
        QStringLiteral("Opens the event log of the agent with the date, time and device");
    Panel->move(100, 300);
    tooltip->SetAHint(Image, hint);
    tooltip->HintEnter(Image);
    const QRect box = tooltip->Tooltip->geometry();
    // A width of 200 is needed for the checks below, because only a hint too wide for one line is
    // wrapped.
    ASSERT_EQ(box.width(), 200);
    const QFontMetrics metrics(tooltip->LabelTooltip->font());
    // 190 is the box width less the side margins of 5 on each side.
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, 190, 10000), Qt::TextWordWrap, hint);
    // The tip's margin of 10 is not available to the text, so it is taken off before comparing.
    EXPECT_GE(box.height() - 10, wrapped.height());
    EXPECT_EQ(box.height() % 35, 0);
}

TEST_F(TooltipTest, LiveHoverShowsTheBoxAndLeavingHidesIt) {
    TTooltip* tooltip = MakeTooltip();
    // The show time of ten minutes far exceeds the waits below, so only the mouse leaving can hide
    // the box.
    tooltip->SetHintSetting(10, 600000, false, COLOR_TOOLTIP);
    tooltip->SetAHint(Image, QStringLiteral("short"));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));

    QTest::mouseMove(Form.get(), Image->mapTo(Form.get(), Image->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tooltip->Tooltip->isVisible(); }, 10000));
    EXPECT_TRUE(Image->IsHovered());

    QTest::mouseMove(Form.get(), QPoint(5, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tooltip->Tooltip->isHidden(); }, 10000));
}

TEST_F(TooltipTest, BoxShowsItsFillUnderTheFormsStyleSheet) {
    // A sheet without a selector also applies to the form's children, the tooltip's label
    // included.
    Form->setStyleSheet(QStringLiteral("background: #ee1c25"));
    TTooltip* tooltip = MakeTooltip();
    HoverAt(tooltip, {100, 100}, QStringLiteral("middle"));
    // Shows the box while the form is still hidden; it then appears together with the form.
    tooltip->HintTimer();
    Form->show();
    const QImage grab = GrabWidget(Form.get());
    const QRect box = tooltip->Tooltip->geometry();
    // Three pixels in from the left lies within the label's side margin of 5, so no glyph can
    // cover the probe.
    EXPECT_EQ(grab.pixel(box.left() + 3, box.top() + 5), COLOR_TOOLTIP);
}
