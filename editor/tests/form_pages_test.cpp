/*
 * Exercises the form as a whole: moving between pages, the message panels, closing the window,
 * storing texts and surviving an exception. The form works on INICopy while INI keeps the loaded
 * state, so a difference between the two means unsaved edits. Page turns normally finish within
 * the click that starts them; the transition test switches real animations on and has to wait for
 * the page. Grabs of the pages go to a shots folder in the build tree for a person to look at and
 * are not compared.
 */
#include "editor_rig.h"

#include "common/language_texts.h"
#include "gui/picture_button.h"
#include "gui/window_grab.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <cstring>
#include <stdexcept>

using namespace editor_test;

namespace {

// One round trip from the main page: the image that leads to Page, the image that leads back, and
// the file name of the grab.
struct Turned {
    PAGE Page;
    const char* Image;
    const char* Return;
    const char* Shot;
};
const Turned TurnedPages[] = {
    {PAGE_LANGUAGE, "ImageLanguage", "ImageReturnLanguage", "language"},
    {PAGE_CONFIG, "ImageConfig", "ImageReturnConfig", "config"},
    {PAGE_JOBS, "ImageJobs", "ImageReturnJobs", "jobs"},
    {PAGE_SCHEDULER, "ImageScheduler", "ImageReturnScheduler", "scheduler"},
    {PAGE_MAIL, "ImageMail", "ImageReturnEmail", "mail"},
    {PAGE_NETWORK, "ImageNetwork", "ImageReturnNetwork", "network"},
    {PAGE_INFO, "ImageInfo", "ImageReturnInfo", "info"},
};
// These pages are brought up with FadeIn from the configuration page, and their return image leads
// back there instead of to the main page.
const std::pair<PAGE, const char*> FadedPages[] = {
    {PAGE_DEVICE, "ImageReturnDevice"},
    {PAGE_CBXSYSTEM, "ImageReturnCBXSystem"},
    {PAGE_SENSOR, "ImageReturnSensor"},
    {PAGE_PARALLEL, "ImageReturnParallelGroup"},
    {PAGE_PARALLELJOBS, "ImageReturnParallelJobs"},
};

// Waits for the page to face the user while animations run.
bool Faces(TFormSetup* f, PAGE page) {
    // qWaitFor keeps processing events, which the animation needs to advance, and returns as soon
    // as the page faces the user. The 30 seconds are just the limit for a failure.
    return QTest::qWaitFor([&] { return f->FacingPage() == page; }, 30000);
}

} // namespace

class FormPagesTest : public FormTest {};

TEST_F(FormPagesTest, TurnsToAndFromEveryPage) {
    TFormSetup* f = Start();
    ASSERT_EQ(f->FacingPage(), PAGE_MAIN);
    EXPECT_EQ(f->size(), QSize(800, 600));
    EXPECT_TRUE(SaveGrab(f, QString::fromStdString((OutFolder("shots") / "main.png").string())));
    for (const Turned& t : TurnedPages) {
        SCOPED_TRACE(t.Shot);
        Click(f, t.Image);
        // Stops the test on a wrong page, since the return image clicked next belongs to the
        // expected one.
        ASSERT_EQ(f->FacingPage(), t.Page);
        EXPECT_TRUE(
            SaveGrab(f, QString::fromStdString(
                            (OutFolder("shots") / (std::string(t.Shot) + ".png")).string())));
        Click(f, t.Return);
        ASSERT_EQ(f->FacingPage(), PAGE_MAIN);
    }
    Click(f, "ImageConfig");
    for (const auto& [page, back] : FadedPages) {
        SCOPED_TRACE(back);
        f->FadeIn(page);
        ASSERT_EQ(f->FacingPage(), page);
        Click(f, back);
        // A page that edits an entry asks before it drops the edits.
        if (f->Page(page).LabelError->isVisible())
            Click(f, f->Page(page).Confirm->objectName().toLatin1().constData());
        ASSERT_EQ(f->FacingPage(), PAGE_CONFIG);
    }
    EXPECT_EQ(std::memcmp(&INI, &INICopy, sizeof INI), 0) << "visits change nothing";
}

TEST_F(FormPagesTest, EveryPageHasItsMessagePanel) {
    TFormSetup* f = Start();
    for (int p = PAGE_CONFIG; p < PAGE_COUNT; ++p) {
        SCOPED_TRACE(p);
        const PageControls& c = f->Page(static_cast<PAGE>(p));
        f->ShowPageMessage(static_cast<PAGE>(p), "question", false);
        // These pages are not facing the user, so isVisible would be false for their controls.
        // isVisibleTo asks whether the control would show if its layer did.
        EXPECT_TRUE(c.BackgroundError->isVisibleTo(c.Layer));
        EXPECT_EQ(c.LabelError->text(), "question");
        // Pages that only inform show Close whatever is asked.
        EXPECT_EQ(c.Close->isVisibleTo(c.Layer), c.Abort == nullptr);
        if (c.Abort) {
            EXPECT_TRUE(c.Confirm->isVisibleTo(c.Layer));
        }
        if (p != PAGE_LANGUAGE) {
            EXPECT_EQ(c.LabelClose->text(), QString::fromUtf8(Text(236)));
        }
    }
    f->ShowMainMessage(QString::fromUtf8(Text(11)), false);
    EXPECT_TRUE(
        SaveGrab(f, QString::fromStdString((OutFolder("shots") / "main_question.png").string())));
}

TEST_F(FormPagesTest, OneTransitionAtATime) {
    TFormSetup* f = Start();
    // With instant turns the page would already have changed when Click returns, and there would
    // be no transition to disturb.
    SetAnimationsInstant(false);
    Click(f, "ImageInfo");
    EXPECT_TRUE(f->InTransition());
    // A click during the turn is ignored.
    QTest::mouseClick(Control(f, "ImageJobs"), Qt::LeftButton);
    EXPECT_TRUE(Faces(f, PAGE_INFO));
    Click(f, "ImageReturnInfo");
    // The same check on the way back: a click during the return must not start a new turn.
    QTest::mouseClick(Control(f, "ImageInfo"), Qt::LeftButton);
    EXPECT_TRUE(Faces(f, PAGE_MAIN));
    // Put back because the setting lies outside the form and would slow down the tests that
    // follow. The hidden jobs layer then shows that the ignored click was not carried out later.
    SetAnimationsInstant(true);
    EXPECT_FALSE(Find<QWidget>(f, "JobsLayer")->isVisible());
}

TEST_F(FormPagesTest, AWindowManagerCloseKeepsUnsavedEdits) {
    TFormSetup* f = Start();
    // Written to INICopy alone, which makes it differ from INI as an edit on a page would.
    std::strcpy(INICopy.System.Contact, "someone");
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(LabelText(f, "LabelErrorMain"), QString::fromUtf8(Text(517)));
    Click(f, "ImageAbortMain");
    // Away from the main page it is only refused.
    Click(f, "ImageInfo");
    EXPECT_FALSE(f->close());
    EXPECT_FALSE(Shown(f, "LabelErrorMain"));
    Click(f, "ImageReturnInfo");
    // Copies the full field and not just the string, so that bytes behind the terminator agree
    // with INI too.
    std::memcpy(INICopy.System.Contact, INI.System.Contact, sizeof INI.System.Contact);
    EXPECT_TRUE(f->close()) << "nothing changed";
}

TEST_F(FormPagesTest, AFailedStartClosesAtOnce) {
    // Must happen before Start, which is where the file is loaded.
    fs::remove(DataDir() / "kestrel.ini");
    TFormSetup* f = Start();
    EXPECT_EQ(LabelText(f, "LabelErrorMain"), "Cannot load initialization file !");
    EXPECT_EQ(LabelText(f, "LabelTitle"), "");
    EXPECT_EQ(LabelText(f, "LabelCloseMain"), "Close");
    EXPECT_TRUE(f->close());
}

TEST_F(FormPagesTest, TextsThatWouldBreakTheFileAreRefusedOnTheirPage) {
    TFormSetup* f = Start();
    Click(f, "ImageNetwork");
    // The edit lives on the stack with a parent in the form. It is destroyed at the end of the
    // test, before TearDown deletes the form, and so takes itself off the parent in time.
    QLineEdit edit(Find<QWidget>(f, "NetworkLayer"));
    char field[8] = "old";
    for (const char* text : {"a\"b", "a\rb", "a\nb"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        edit.setText(QString::fromUtf8(text));
        EXPECT_FALSE(f->StoreTextEdit(PAGE_NETWORK, &edit, field, sizeof field));
        EXPECT_EQ(LabelText(f, "LabelErrorNetwork"), QString::fromUtf8(Text(554)));
        EXPECT_STREQ(field, "old");
        // Closes the message so that the next text has to bring it up anew.
        Click(f, "ImageCloseNetwork");
    }
    edit.setText(QString::fromUtf8("Zürich€"));
    // Too long a text is cut and still counts as stored. The ü takes two bytes, so "Zürich" is 7
    // bytes and fills the field with its terminator; the € would need three more.
    EXPECT_TRUE(f->StoreTextEdit(PAGE_NETWORK, &edit, field, sizeof field));
    EXPECT_STREQ(field, "Zürich") << "7 bytes at most, the € not in part";
}

TEST_F(FormPagesTest, AnExceptionInAHandlerIsShownAndTheFormGoesOn) {
    TFormSetup* f = Start();
    f->Guarded([] { throw std::runtime_error("out of luck"); });
    // The box is found by name while still open, so Guarded has to return without waiting for an
    // answer. It is accepted before the next click on the form.
    auto* box = f->findChild<QMessageBox*>("MessageBoxException");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "out of luck");
    box->accept();
    Click(f, "ImageInfo");
    EXPECT_EQ(f->FacingPage(), PAGE_INFO);
}
