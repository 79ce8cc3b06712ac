/*
 * Checks the page transitions in both modes: instant ones must be finished when the call returns,
 * running ones must reach the same end state through the event loop. The tests share a form with
 * two stacked pages and count finished transitions in Done.
 */
#include "gui/animations.h"

#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Only an upper limit for a failing test: qWaitFor returns as soon as its condition holds.
constexpr int GENEROUS_MS = 20000;

// Two pages at the same place, as the screens stack them.
class AnimationsTest : public testing::Test {
  protected:
    void SetUp() override {
        Form.resize(400, 300);
        Leaving = new QWidget(&Form);
        Arriving = new QWidget(&Form);
        Leaving->setGeometry(0, 0, 200, 100);
        Arriving->setGeometry(0, 0, 200, 100);
        Arriving->hide();
        Form.show();
    }

    // The mode outlives the fixture, so it is put back for the next test.
    void TearDown() override { SetAnimationsInstant(true); }

  public:
    // Public because the case lambdas reach these members through an AnimationsTest reference,
    // which protected access would refuse. The pages are children of Form, which deletes them.
    QWidget Form;
    QWidget* Leaving = nullptr;
    QWidget* Arriving = nullptr;
    int Done = 0;
};

} // namespace

// Does not set the mode itself: it relies on instant mode being on already.
TEST_F(AnimationsTest, InstantTransitionsEndBeforeTheyReturn) {
    const struct {
        const char* Name;
        std::function<void(AnimationsTest&)> Run;
    } cases[] = {
        {"fade",
         [](AnimationsTest& t) { FadeBetween(t.Leaving, t.Arriving, 100, [&t] { ++t.Done; }); }},
        {"flip", [](AnimationsTest& t) { Flip(t.Leaving, t.Arriving, 200, [&t] { ++t.Done; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case hides one page and shows the other, so the start state is restored before
        // every run.
        Leaving->show();
        Arriving->hide();
        Done = 0;
        c.Run(*this);
        EXPECT_EQ(Done, 1);
        EXPECT_TRUE(Leaving->isHidden());
        EXPECT_TRUE(Arriving->isVisible());
        EXPECT_EQ(Leaving->graphicsEffect(), nullptr);
        EXPECT_EQ(Arriving->graphicsEffect(), nullptr);
    }
    SlideTo(Leaving, QPoint(332, 0), 400, [this] { ++Done; });
    EXPECT_EQ(Leaving->pos(), QPoint(332, 0));
    // The last case left Done at 1, and the slide adds one more.
    EXPECT_EQ(Done, 2);
}

TEST_F(AnimationsTest, RunningTransitionsReachTheirEndStates) {
    SetAnimationsInstant(false);
    FadeBetween(Leaving, Arriving, 100, [this] { ++Done; });
    EXPECT_TRUE(Arriving->isVisible()); // shown before the fade starts
    ASSERT_TRUE(QTest::qWaitFor([this] { return Done == 1; }, GENEROUS_MS));
    EXPECT_TRUE(Leaving->isHidden());
    EXPECT_EQ(Leaving->graphicsEffect(), nullptr); // plain drawing once the page stands

    // The roles are swapped, since after the fade Arriving is the page on view.
    Flip(Arriving, Leaving, 50, [this] { ++Done; });
    ASSERT_TRUE(QTest::qWaitFor([this] { return Done == 2; }, GENEROUS_MS));
    EXPECT_TRUE(Arriving->isHidden());
    EXPECT_TRUE(Leaving->isVisible());
    // The search covers all descendants, so a helper widget left behind would raise the count
    // above the two pages.
    EXPECT_TRUE(Form.findChildren<QWidget*>().size() == 2) << "the turning face is gone";
}

TEST_F(AnimationsTest, ASecondSlideReplacesTheFirst) {
    SetAnimationsInstant(false);
    int first = 0;
    // The first slide is far longer than the second, so if it went on it would still be moving the
    // page when the second ends.
    SlideTo(Leaving, QPoint(300, 0), 5000, [&first] { ++first; });
    SlideTo(Leaving, QPoint(50, 0), 100, [this] { ++Done; });
    ASSERT_TRUE(QTest::qWaitFor([this] { return Done == 1; }, GENEROUS_MS));
    EXPECT_EQ(Leaving->pos(), QPoint(50, 0));
    QTest::qWait(50); // nothing more comes from the stopped slide
    EXPECT_EQ(first, 0);
    EXPECT_EQ(Leaving->pos(), QPoint(50, 0));
}

TEST_F(AnimationsTest, DelayedValueHoldsItsStartUntilItRuns) {
    SetAnimationsInstant(false);
    std::vector<qreal> seen;
    // The two values of 50 are the duration and, last, the delay.
    AnimateValue(
        &Form, "test", 90.0, 0.0, 50, [&seen](qreal v) { seen.push_back(v); }, [this] { ++Done; },
        50);
    // The start value must arrive during the call itself, as no events have been processed yet.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 90.0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Done == 1; }, GENEROUS_MS));
    EXPECT_EQ(seen.back(), 0.0);
}

TEST_F(AnimationsTest, PageCalledBackDuringItsFadeStays) {
    SetAnimationsInstant(false);
    int first = 0;
    FadeBetween(Leaving, Arriving, 300, [&first] { ++first; });
    // Starts while the first fade is under way and reverses its roles. Had the first one survived,
    // its end would hide Leaving, the page that must now stay.
    FadeBetween(Arriving, Leaving, 50, [this] { ++Done; });
    ASSERT_TRUE(QTest::qWaitFor([this] { return Done == 1; }, GENEROUS_MS));
    // 400 ms exceeds the first fade's 300 ms, so a late finish would show up here.
    QTest::qWait(400); // past the end the first fade would have had
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(Leaving->isVisible());
    EXPECT_EQ(Leaving->graphicsEffect(), nullptr);
    EXPECT_TRUE(Arriving->isHidden());
}
