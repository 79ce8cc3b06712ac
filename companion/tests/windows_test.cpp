// The companion's three windows as a user sees them: their named controls, the pictures
// drawn from our own SVG files, and a grab of each for a look (written beside the tests).
#include "agent/tests/agent_process.h"
#include "companion/form_countdown.h"
#include "companion/form_message.h"
#include "companion_rig.h"
#include "gui/picture_button.h"
#include "gui/window_grab.h"
#include "platform/process.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <set>

namespace {

using namespace companion_test;

// Ends with a slash because file names are appended directly.
const QString SHOTS = QString(KESTREL_BINARY_DIR) + "/companion/shots/";

// The banner is drawn (its dark left end), and every picture button has its picture.
void ExpectDrawn(QWidget* window, const char* file) {
    QImage grab = GrabWidget(window);
    ASSERT_FALSE(grab.isNull());
    // Lightness runs from 0 to 255, so below 100 is dark.
    EXPECT_LT(QColor(grab.pixel(2, 2)).lightness(), 100) << file;
    // findChildren searches the whole tree below the window, so buttons inside panels are checked
    // too.
    for (PictureButton* button : window->findChildren<PictureButton*>()) {
        EXPECT_FALSE(button->Picture().isNull()) << button->objectName().toStdString();
        EXPECT_FALSE(button->Hint().isEmpty()) << button->objectName().toStdString();
    }
    fs::create_directories(SHOTS.toStdString());
    EXPECT_TRUE(SaveGrab(window, SHOTS + file));
}

TEST(Windows, RequestFormCountdownAndMessage) {
    LoadCompanionSettings();
    FrameRig rig;
    rig.form->ItemMenuShutClick();
    // Controls are found by object name; renaming one in the form makes findChild return null and
    // this line crash.
    rig.form->findChild<QCheckBox*>("SwitchSystemShutdown")->setChecked(true);
    ASSERT_TRUE(rig.form->isVisible());
    EXPECT_EQ(rig.form->findChild<QLabel*>("LabelTitle")->text(), Txt(102));
    ExpectDrawn(rig.form.get(), "wardusr_request.png");

    // The first byte is the length of the whole frame, itself included. The seconds follow with
    // the low byte first: 45 + 0 * 256 = 45.
    rig.Send({4, MEX_COUNTDOWN, 45, 0});
    std::string text = "UPS 1: on battery, the system shuts down soon";
    // The 10 is the length byte, the kind byte and the 8 bytes of the stamp. This text has 45
    // characters, so the length is 55; since it is one byte, a text may have at most 245.
    Bytes message = {std::uint8_t(text.size() + 10), MEX_MESSAGE};
    message.insert(message.end(), text.begin(), text.end());
    // The stamp follows the text directly, with no zero between them.
    for (std::uint8_t b : {27, 12, 126, 22, 15, 3, 2, 20}) message.push_back(b);
    rig.Send(message);
    // Frames are dispatched through the message loop, so both must have been handled before the
    // windows are looked at.
    ASSERT_TRUE(rig.WaitDispatched(2));
    // The countdown dialog hides the request form.
    EXPECT_FALSE(rig.form->isVisible());
    ExpectDrawn(Windows<TFormCountdown>().at(0), "wardusr_countdown.png");
    ExpectDrawn(Windows<TFormMessage>().at(0), "wardusr_message.png");
}

// Each tray state has its own picture.
TEST(Windows, TrayIconsOfEveryState) {
    LoadCompanionSettings();
    FrameRig rig;
    std::set<qint64> seen;
    for (int state = 0; state < TRAY_STATES; ++state) {
        rig.form->SetTrayState(state);
        QIcon icon = rig.form->TrayIcon()->icon();
        ASSERT_FALSE(icon.isNull()) << state;
        QImage picture = icon.pixmap(TRAY_ICON_SIZE).toImage();
        seen.insert(picture.cacheKey());
        picture.save(SHOTS + QString("tray_%1.png").arg(state));
    }
    EXPECT_EQ(seen.size(), std::size_t(TRAY_STATES));
}

} // namespace

namespace {

// guishot opens each window on a data folder of its own and names its controls.
TEST(Windows, GuishotShowsEachWindow) {
    UseCompanionDataFolder();
    // The folder given to guishot is the one above "Kestrel/": "/tmp/x/Kestrel/" becomes
    // "/tmp/x/".
    std::string root = DataFolder().substr(0, DataFolder().size() - std::string("Kestrel/").size());
    // Window is both the argument for guishot and a part of the file names; Named holds controls
    // that its report must contain.
    struct Case {
        const char* Window;
        std::vector<const char*> Named;
    };
    const Case cases[] = {
        {"request",
         {"FormShutdown", "LabelTitle", "SwitchSystemShutdown", "EditSystemShutdown",
          "SwitchDeviceShutdown", "ImageSave", "ImageNotSave"}},
        {"countdown", {"FormCountdown", "LabelMessageText", "SwitchAlwaysOnTop", "ImageNotSave"}},
        {"message", {"FormMessage", "EditDateAndTime", "EditMessageNumber", "LabelMessageText"}},
    };
    fs::create_directories(SHOTS.toStdString());
    for (const Case& c : cases) {
        // Adds the window's name to failures inside this pass of the loop.
        SCOPED_TRACE(c.Window);
        std::string png = SHOTS.toStdString() + "guishot_" + c.Window + ".png";
        std::string json = SHOTS.toStdString() + "guishot_" + c.Window + ".json";
        PROCESS_RESULT run =
            RunProcess({GUISHOT_PROGRAM, "--program", "wardusr", "--data", root, "--ticks", "0",
                        "--png", png, "--json", json, "--", c.Window},
                       true);
        // A failed run ends the test here, so that a picture or report left by an earlier run is
        // not taken for its result.
        ASSERT_EQ(run.ExitStatus, 0);
        EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
        std::string report = agent_test::ReadFile(json);
        // The report is searched as plain text, so the single space after the colon counts. The
        // closing quote keeps a longer name with the same beginning from matching.
        for (const char* name : c.Named)
            EXPECT_NE(report.find("\"name\": \"" + std::string(name) + "\""), std::string::npos)
                << name;
    }
}

} // namespace
