/*
 * Tests guishot at three levels: the command line parser, RunShot on a small window built here,
 * and the finished program's exit codes. The window's handlers change a label and hide a block, so
 * the clicks can be proved from the picture and the JSON. The RunShot tests share a fixture that
 * gives each test its own temporary folder and default options. A QApplication must exist before
 * any of them makes a widget.
 */
#include "gui/flow_block.h"
#include "gui/picture_button.h"
#include "gui/state_colors.h"
#include "tools/guishot/shot_options.h"
#include "tools/guishot/shot_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Splits at blanks, so a value in line cannot contain one.
std::optional<ShotOptions> Parse(const QString& line, QString* error) {
    return ParseShotOptions(line.split(QLatin1Char(' '), Qt::SkipEmptyParts), error);
}

// A small window in the manner of the programs' pages: named blocks, labels and a list.
QWidget* MakeWindow() {
    // The caller owns the window; the widgets below are its children and go with it.
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("MainTest"));
    window->resize(300, 200);
    auto* block = new FlowBlock(window);
    block->setObjectName(QStringLiteral("RectangleInput"));
    // Covers x 10 to 59 and y 10 to 29, which includes the pixel (30, 20) that the picture test
    // reads.
    block->setGeometry(10, 10, 50, 20);
    block->SetColor(ArgbColor(COLOR_ALARM));
    auto* state = new QLabel(QStringLiteral("On mains"), window);
    state->setObjectName(QStringLiteral("LabelState"));
    state->setGeometry(10, 40, 150, 20);
    // A colour from a style sheet, not set in the palette by hand: the report has to find it as
    // 0xFFF79432.
    state->setStyleSheet(QStringLiteral("color: #f79432"));
    auto* hidden = new QWidget(window);
    hidden->setObjectName(QStringLiteral("PanelCommLost"));
    // Hidden explicitly, so it stays hidden when the window is shown.
    hidden->hide();
    auto* list = new QListWidget(window);
    list->setObjectName(QStringLiteral("ListViewLocal"));
    list->setGeometry(170, 10, 120, 100);
    list->addItems({QStringLiteral("UPS 1"), QStringLiteral("UPS 2")});
    // The text changes only on a real item click, so it proves that the mouse event reached the
    // right row. With state as context, the connection ends with the label.
    QObject::connect(list, &QListWidget::itemClicked, state, [state](QListWidgetItem* item) {
        state->setText(QStringLiteral("selected ") + item->text());
    });
    auto* command = new PictureButton(window);
    command->setObjectName(QStringLiteral("ImageCommand"));
    command->setGeometry(10, 150, 40, 40);
    // Gives the click a result that both the picture and the report can show.
    QObject::connect(command, &PictureButton::clicked, block, &QWidget::hide);
    return window;
}

// The first entry with this name, or an empty object, whose values read as empty text, 0 or false.
QJsonObject Entry(const QJsonArray& report, const QString& name) {
    for (const QJsonValue& v : report)
        if (v.toObject().value("name").toString() == name) return v.toObject();
    return {};
}

class GuishotRunTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running without a folder.
        ASSERT_TRUE(Dir.isValid());
        Options.Program = QStringLiteral("test");
        Options.PngPath = Dir.filePath(QStringLiteral("shot.png"));
        Options.JsonPath = Dir.filePath(QStringLiteral("shot.json"));
        // The window has no timers to wait for, so this saves each run the default two seconds.
        Options.Ticks = 0;
    }

    // Reads back the file that RunShot wrote, so it is of use only after a run that returned
    // SHOT_OK.
    QJsonArray Report() {
        QFile file(Options.JsonPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    QTemporaryDir Dir;
    ShotOptions Options;
};

} // namespace

TEST(GuishotOptionsTest, ReadsEveryOptionInOrder) {
    QString error;
    // The wait stands between the selection and the click to show that the three kinds share one
    // ordered list. The words after "--" include "-debug", which the parser would refuse before
    // it.
    const auto options = Parse(QStringLiteral("--program vantor --data /tmp/d --instance t1 "
                                              "--runtime /tmp/r --select ListViewLocal:UPS "
                                              "--wait 2 --click ImageCommand --ticks 3 --png a.png "
                                              "--json a.json -- -debug host 3"),
                               &error);
    // Stops the test here, since reading an empty optional below would be undefined.
    ASSERT_TRUE(options) << qPrintable(error);
    EXPECT_EQ(options->Program, QStringLiteral("vantor"));
    EXPECT_EQ(options->DataRoot, QStringLiteral("/tmp/d"));
    EXPECT_EQ(options->Instance, QStringLiteral("t1"));
    EXPECT_EQ(options->RuntimeDir, QStringLiteral("/tmp/r"));
    ASSERT_EQ(options->Actions.size(), 3);
    EXPECT_EQ(options->Actions[0].What, ShotAction::Kind::Select);
    EXPECT_EQ(options->Actions[0].Target, QStringLiteral("ListViewLocal:UPS"));
    EXPECT_EQ(options->Actions[1].What, ShotAction::Kind::Wait);
    // Still text: the parser checks the number but keeps it as written.
    EXPECT_EQ(options->Actions[1].Target, QStringLiteral("2"));
    EXPECT_EQ(options->Actions[2].What, ShotAction::Kind::Click);
    EXPECT_EQ(options->Ticks, 3);
    EXPECT_EQ(options->PngPath, QStringLiteral("a.png"));
    EXPECT_EQ(options->JsonPath, QStringLiteral("a.json"));
    EXPECT_EQ(options->ProgramArgs, QStringList({"-debug", "host", "3"}));
}

TEST(GuishotOptionsTest, RefusesWhatItCannotRun) {
    // Each line has one mistake, so a refusal can come only from the rule it is meant for.
    const char* lines[] = {
        "--png a.png",                          // no program
        "--program vantor",                     // no picture to write
        "--program vantor --png",               // value missing
        "--program vantor --png a --ticks -1",  // negative ticks
        "--program vantor --png a --ticks two", // not a number
        "--program vantor --png a --wait -2",
        "--program vantor --png a --select ListViewLocal",
        "--program vantor --png a --size 3",
    };
    for (const char* line : lines) {
        // Names the line in a failure message, as the checks are the same for each.
        SCOPED_TRACE(line);
        QString error;
        EXPECT_FALSE(Parse(QString::fromLatin1(line), &error));
        // A refusal must also say why, since main prints this text before the usage.
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(GuishotRunTest, WritesTheWindowAndItsNamedWidgetsAfterTheClicks) {
    // Selects by text, then clicks the button. Both effects must be there, which shows that the
    // run goes on after the first action.
    Options.Actions = {{ShotAction::Kind::Select, QStringLiteral("ListViewLocal:UPS 2")},
                       {ShotAction::Kind::Click, QStringLiteral("ImageCommand")}};
    ASSERT_EQ(RunShot(Options, MakeWindow), SHOT_OK);

    const QImage png(Options.PngPath);
    // The size given to resize in MakeWindow. A picture that could not be read has no such size,
    // and the test stops before asking for a pixel.
    ASSERT_EQ(png.size(), QSize(300, 200));
    EXPECT_NE(png.pixel(30, 20), COLOR_ALARM); // the block was hidden by the click

    const QJsonArray report = Report();
    const QJsonObject state = Entry(report, QStringLiteral("LabelState"));
    EXPECT_EQ(state.value("text").toString(), QStringLiteral("selected UPS 2"));
    // The alpha comes first: #f79432 is opaque and reads as FF followed by F79432.
    EXPECT_EQ(state.value("color").toString(), QStringLiteral("0xFFF79432"));
    // The position is measured from the window's corner, as in setGeometry, because the label is a
    // direct child.
    EXPECT_EQ(state.value("x").toInt(), 10);
    EXPECT_EQ(state.value("y").toInt(), 40);
    EXPECT_EQ(state.value("width").toInt(), 150);
    EXPECT_TRUE(state.value("visible").toBool());

    const QJsonObject block = Entry(report, QStringLiteral("RectangleInput"));
    // A hidden widget is still reported with its colour; only visible tells that it is gone.
    EXPECT_EQ(block.value("color").toString(), QStringLiteral("0xFFEE1C25"));
    EXPECT_FALSE(block.value("visible").toBool());
    EXPECT_FALSE(Entry(report, QStringLiteral("PanelCommLost")).value("visible").toBool());
    EXPECT_EQ(Entry(report, QStringLiteral("ListViewLocal")).value("items").toArray(),
              QJsonArray({"UPS 1", "UPS 2"}));
    EXPECT_TRUE(Entry(report, QStringLiteral("MainTest")).value("visible").toBool());
}

TEST_F(GuishotRunTest, SelectsByRowNumber) {
    // "0" is a number, so it picks the first row, "UPS 1", and not an item with the text "0".
    Options.Actions = {{ShotAction::Kind::Select, QStringLiteral("ListViewLocal:0")}};
    ASSERT_EQ(RunShot(Options, MakeWindow), SHOT_OK);
    EXPECT_EQ(Entry(Report(), QStringLiteral("LabelState")).value("text").toString(),
              QStringLiteral("selected UPS 1"));
}

// Covers an unknown control, a hidden one, an unknown item in a known list and an unknown list.
TEST_F(GuishotRunTest, MissingTargetsWriteNothing) {
    const ShotAction actions[] = {
        {ShotAction::Kind::Click, QStringLiteral("NoSuchImage")},
        {ShotAction::Kind::Click, QStringLiteral("PanelCommLost")}, // hidden: a user cannot click
        {ShotAction::Kind::Select, QStringLiteral("ListViewLocal:UPS 9")},
        {ShotAction::Kind::Select, QStringLiteral("ListViewRemote:0")},
    };
    for (const ShotAction& action : actions) {
        SCOPED_TRACE(qPrintable(action.Target));
        // Replaces the list, so each run has just the one action that must fail.
        Options.Actions = {action};
        EXPECT_EQ(RunShot(Options, MakeWindow), SHOT_ACTION_FAILED);
        // The action fails before the grab. The runs share one path, so a file left by any of them
        // would show here.
        EXPECT_FALSE(QFile::exists(Options.PngPath));
    }
    // A factory that gives null is reported with its own code and does not crash the run.
    EXPECT_EQ(RunShot(Options, [] { return static_cast<QWidget*>(nullptr); }), SHOT_NO_WINDOW);
}

TEST_F(GuishotRunTest, UnwritablePictureIsAnError) {
    // The folder "missing" is never made, so the picture cannot be written there.
    Options.PngPath = Dir.filePath(QStringLiteral("missing/shot.png"));
    EXPECT_EQ(RunShot(Options, MakeWindow), SHOT_WRITE_FAILED);
}

// Runs the real program, since these two codes come from main and not from RunShot. The first case
// fails in the parser for want of --program; the second parses well and fails only at the lookup.
TEST(GuishotProgramTest, ExitCodesTellUsageAndUnknownPrograms) {
    const struct {
        QStringList Args;
        int Code;
    } cases[] = {
        {{"--png", "a.png"}, SHOT_USAGE_ERROR},
        {{"--program", "no-such-program", "--png", "a.png"}, SHOT_UNKNOWN_PROGRAM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.Args.join(' ')));
        QProcess guishot;
        // The arguments go as a list, without a shell, so they need no quoting.
        guishot.start(QStringLiteral(GUISHOT_PROGRAM), c.Args);
        // Up to a minute for a slow start; a program that hangs fails the test instead of blocking
        // it.
        ASSERT_TRUE(guishot.waitForFinished(60000));
        EXPECT_EQ(guishot.exitCode(), c.Code);
        EXPECT_FALSE(guishot.readAllStandardError().isEmpty());
    }
}
