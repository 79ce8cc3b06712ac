/*
 * Drives the page for a group's events through its widgets, as a user would, and checks what it
 * leaves in INICopy.Group[0]. Each test begins with OpenEvents, which writes the group site,
 * starts the form and walks to the page with events in slots 0 to 2. ClickEvent then opens a
 * stored event, SetRow and SetText fill the form, and a click on ImageAddEvent stores it, after
 * which Conditions reads the record back. One test also saves to disk, compares with a golden file
 * and reloads.
 */
#include "group_site.h"

#include "common/language_texts.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>

using namespace editor_test;

namespace {

std::string Nth(const char* name, int k) {
    return name + std::to_string(k);
}

QComboBox* TypeBox(TFormSetup* f, int k) {
    return Combo(f, Nth("ComboBoxEvent", k).c_str());
}
QComboBox* QuantifierBox(TFormSetup* f, int k) {
    return Combo(f, Nth("ComboBoxPriorityEvent", k).c_str());
}
QSpinBox* CountBox(TFormSetup* f, int k) {
    return Find<QSpinBox>(f, Nth("SpinBoxEvent", k).c_str());
}

QTreeWidget* EventTree(TFormSetup* f) {
    return Find<QTreeWidget>(f, "TreeViewParallelGroupEvent");
}

QStringList EventNames(TFormSetup* f) {
    QStringList names;
    QTreeWidgetItem* root = EventTree(f)->topLevelItem(0);
    // Without a top-level item root is null, the loop does not run and the list comes back empty.
    for (int i = 0; root && i < root->childCount(); ++i) names << root->child(i)->text(0);
    return names;
}

// A click on the list's item: the group (-1) or its i-th event.
void ClickEvent(TFormSetup* f, int i) {
    QTreeWidget* tree = EventTree(f);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_TRUE(root);
    QTreeWidgetItem* item = i < 0 ? root : root->child(i);
    ASSERT_TRUE(item);
    // visualItemRect answers in viewport coordinates, so the click goes to the viewport; sent to
    // the tree itself it could land on another item.
    const QRect place = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, place.center());
}

// A condition row set as a user sets it: type item, quantifier item (-1 none), count.
void SetRow(TFormSetup* f, int k, int type, int quantifier, int count = 1) {
    // The same picture adds a hidden row and removes a shown one, so it is clicked only while the
    // row is hidden. Rows have to be filled in ascending order, as the callers do.
    if (k > 1 && !TypeBox(f, k)->isVisible()) Click(f, Nth("ImageAddRemoveEvent", k).c_str());
    TypeBox(f, k)->setCurrentIndex(type);
    // The type is set first because it decides whether the quantifier can be chosen: type items 22
    // and 23 disable the box, and the quantifier passed for them is ignored.
    if (quantifier >= 0 && QuantifierBox(f, k)->isEnabled())
        QuantifierBox(f, k)->setCurrentIndex(quantifier);
    // The count box shows for quantifier items 0 and 1 and is hidden for item 3, so its visibility
    // is asked after the quantifier is set. For a row without a count the argument has no effect.
    if (CountBox(f, k)->isVisible()) CountBox(f, k)->setValue(count);
}

void SetText(TFormSetup* f, const char* edit, const QString& text) {
    if (auto* e = Find<QLineEdit>(f, edit)) e->setText(text);
}

struct Condition {
    WORD Type;
    WORD Priority;
};
std::vector<Condition> Conditions(int event) {
    std::vector<Condition> conditions;
    const INI_EVENT& e = INICopy.Group[0].Event[event];
    // All six condition slots are read, used or not; an unused one reads as {0, 0}. Expected lists
    // therefore need six entries.
    for (int k = 0; k < 6; ++k) conditions.push_back({e.Type[k], e.Priority[k]});
    return conditions;
}
// Comparing two vectors of Condition needs this operator, and it is found because it stands in the
// same namespace as the type.
bool operator==(const Condition& a, const Condition& b) {
    return a.Type == b.Type && a.Priority == b.Priority;
}

} // namespace

class GroupEventsPageTest : public FormTest {
  protected:
    // The site has to be on disk before Start, since the form shows what it loaded from there. The
    // three clicks then lead from the main page to the events of the group in row 0.
    TFormSetup* OpenEvents() {
        WriteGroupSite();
        TFormSetup* f = Start();
        Click(f, "ImageConfig");
        Click(f, "ImageTabParallelGroup");
        ClickListRow(f, "ListBoxDevices", 0, "image_parallel_jobs");
        EXPECT_EQ(f->FacingPage(), PAGE_PARALLELJOBS);
        return f;
    }
};

TEST_F(GroupEventsPageTest, EventsOpenByTheirOwnSlot) {
    TFormSetup* f = OpenEvents();
    EXPECT_EQ(EventNames(f), (QStringList{"Both on battery", "Redundancy", "Both on battery"}));
    auto* members = Find<QTreeWidget>(f, "TreeViewParallelJobs");
    // The group holds the one-based numbers 1 and 3, which are devices 0 and 2.
    EXPECT_EQ(members->topLevelItem(0)->childCount(), 2);
    // With no event open there is nothing to store, so the add picture is hidden and the actions
    // are disabled.
    EXPECT_FALSE(Shown(f, "ImageAddEvent"));
    EXPECT_FALSE(Find<QWidget>(f, "PanelParallelGroupAction")->isEnabled());

    // The second of two events with one message.
    ClickEvent(f, 2);
    // Types are stored one higher than their item, so the stored 4 shows as item 3. The stored
    // priority 102 is 100 plus a count: quantifier item 1 with count 2. Slot 0 has the same
    // message but type 3 and priority 255, so a lookup by message would show item 2 here.
    EXPECT_EQ(TypeBox(f, 1)->currentIndex(), 3);
    EXPECT_EQ(QuantifierBox(f, 1)->currentIndex(), 1);
    EXPECT_TRUE(CountBox(f, 1)->isVisible());
    EXPECT_EQ(CountBox(f, 1)->value(), 2);
    EXPECT_EQ(CountBox(f, 1)->maximum(), 2) << "as many as the group has members";
    EXPECT_FALSE(TypeBox(f, 2)->isVisible());
    EXPECT_TRUE(Find<QCheckBox>(f, "SwitchParallelGroupLogEvent")->isChecked());
    // PutEvent switched the log on with a delay of 7. An action that is off shows an empty delay,
    // not 0.
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupDelayLogEvent")->text(), "7");
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupDelayEmail")->text(), "");

    ClickEvent(f, 0);
    // Priority 255 is quantifier item 3, which takes no count.
    EXPECT_EQ(QuantifierBox(f, 1)->currentIndex(), 3);
    EXPECT_FALSE(CountBox(f, 1)->isVisible());
    ClickEvent(f, 1);
    // Type 23 has a fixed quantifier: the record holds priority 1, yet the disabled box shows item
    // 3.
    EXPECT_EQ(TypeBox(f, 1)->currentIndex(), 22);
    EXPECT_EQ(QuantifierBox(f, 1)->currentIndex(), 3);
    EXPECT_FALSE(QuantifierBox(f, 1)->isEnabled());
    // The group's own item leaves the open event open.
    ClickEvent(f, -1);
    EXPECT_EQ(TypeBox(f, 1)->currentIndex(), 22);
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupMessage")->text(), "Redundancy");
    Shot(f, "group_events");
}

TEST_F(GroupEventsPageTest, StoresEveryQuantifierAndRefusesIncompleteEvents) {
    TFormSetup* f = OpenEvents();
    struct Row {
        const char* Message;
        std::vector<std::array<int, 3>> Rows; // type item, quantifier item, count
        const char* Delay;                    // the local message's delay, switched on
        int Slot;                             // refusal text; 0 with Literal, or stored
        const char* Literal;
        std::vector<Condition> Stored;
    };
    // The refused cases come first and the one stored case last, so that it lands in slot 3. Its
    // rows cover each quantifier: item 0 stores the count itself (2), item 1 adds 100 (101), items
    // 2 and 3 store 254 and 255, and the types 23 and 24 store 1 whatever was asked for.
    const Row rows[] = {
        {"", {{0, 0, 1}}, "0", 305, nullptr, {}},
        {"No condition", {}, "0", 562, nullptr, {}},
        {"No quantifier", {{0, -1, 1}}, "0", 562, nullptr, {}},
        {"Second without quantifier", {{0, 0, 1}, {2, -1, 1}}, "0", 562, nullptr, {}},
        {"Quote \" in it", {{0, 0, 1}}, "0", TEXT_RULE_MESSAGE, nullptr, {}},
        {"Bad delay", {{0, 0, 1}}, "65536", 0, "'65536' is not a whole number from 0 to 65535", {}},
        {"Counts",
         {{0, 0, 2}, {1, 1, 1}, {5, 2, 1}, {7, 3, 1}, {22, 3, 1}, {23, 3, 1}},
         "65535",
         0,
         nullptr,
         {{1, 2}, {2, 101}, {6, 254}, {8, 255}, {23, 1}, {24, 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Message);
        // A new event has to start empty. If the row of the case before stayed, "No condition"
        // would find a condition and not be refused.
        Click(f, "ImageNewEvent");
        for (std::size_t k = 0; k < r.Rows.size(); ++k)
            SetRow(f, static_cast<int>(k) + 1, r.Rows[k][0], r.Rows[k][1], r.Rows[k][2]);
        SetText(f, "EditParallelGroupMessage", QString::fromUtf8(r.Message));
        Find<QCheckBox>(f, "SwitchParallelGroupLocalMessage")->setChecked(true);
        SetText(f, "EditParallelGroupDelayLocalMessage", QString::fromLatin1(r.Delay));
        // Taken after the form is filled and before the click, so the comparison below shows what
        // the click alone changed.
        const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
        Click(f, "ImageAddEvent");
        // A text slot or a literal means a refusal; a case with neither must be stored.
        if (r.Slot || r.Literal) {
            EXPECT_EQ(LabelText(f, "LabelErrorParallelJobs"),
                      r.Slot ? T(r.Slot) : QString::fromLatin1(r.Literal));
            EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
            Click(f, "ImageCloseParallelJobs");
            continue;
        }
        EXPECT_EQ(Conditions(3), r.Stored);
        EXPECT_EQ(INICopy.Group[0].Event[3].Job.LocalMessageDelay, 65535);
        EXPECT_EQ(INICopy.Group[0].Event[3].Job.LocalMessageInterval, 0);
    }
    // Three events from the site and the one stored: the six refused ones left no item in the
    // tree.
    EXPECT_EQ(EventNames(f).size(), 4);
}

TEST_F(GroupEventsPageTest, RowsStayCompactAndDeletesMoveTheLaterEventsDown) {
    TFormSetup* f = OpenEvents();
    Click(f, "ImageNewEvent");
    SetRow(f, 1, 0, 1, 1);
    SetRow(f, 2, 9, 2);
    SetRow(f, 3, 12, 0, 2);
    // Removing row 2 of three moves row 3 up.
    Click(f, "ImageAddRemoveEvent2");
    EXPECT_EQ(TypeBox(f, 2)->currentIndex(), 12);
    EXPECT_EQ(CountBox(f, 2)->value(), 2);
    EXPECT_FALSE(TypeBox(f, 3)->isVisible());
    SetText(f, "EditParallelGroupMessage", QStringLiteral("Program and shutdown"));
    Find<QCheckBox>(f, "SwitchParallelGroupSystemShutdown")->setChecked(true);
    Find<QCheckBox>(f, "SwitchParallelGroupFileExecute")->setChecked(true);
    EXPECT_TRUE(Shown(f, "CalloutPanelParallelGroupFileExecute"));
    SetText(f, "EditParallelGroupDelayFileExecute", QStringLiteral("30"));
    SetText(f, "EditParallelGroupIntervalFileExecute", QStringLiteral("600"));
    SetText(f, "EditParallelGroupFilePathExecute", QStringLiteral("/opt/site/läuft.sh"));
    Click(f, "ImageAddEvent");
    // Row 1 stores type 1 with 100 + 1, and the former row 3 stores type 13 with count 2. Nothing
    // of the removed row may remain between or behind them.
    EXPECT_EQ(Conditions(3),
              (std::vector<Condition>{{1, 101}, {13, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    EXPECT_STREQ(INICopy.Group[0].Event[3].Job.File, "/opt/site/läuft.sh");

    // The event in slot 1 goes; 2 and 3 move down to 1 and 2.
    ClickEvent(f, 1);
    // Deleting asks first; the event goes at the confirmation.
    Click(f, "ImageCancelEvent");
    EXPECT_EQ(LabelText(f, "LabelErrorParallelJobs"), T(247));
    Click(f, "ImageConfirmParallelJobs");
    EXPECT_EQ(EventNames(f),
              (QStringList{"Both on battery", "Both on battery", "Program and shutdown"}));
    // The slot freed at the end has to be emptied, or the last event would stand in the record
    // twice.
    EXPECT_EQ(INICopy.Group[0].Event[3].Job.Message[0], 0);

    // The program switched off clears its delays and, with the path gone, the file.
    ClickEvent(f, 2);
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupFilePathExecute")->text(),
              QStringLiteral("/opt/site/läuft.sh"));
    Find<QCheckBox>(f, "SwitchParallelGroupFileExecute")->setChecked(false);
    // With a stored event open, the same picture writes it back to its own slot instead of adding
    // another.
    Click(f, "ImageAddEvent");
    const INI_JOB& job = INICopy.Group[0].Event[2].Job;
    EXPECT_EQ(job.ExecuteDelay, 0);
    EXPECT_EQ(job.ExecuteInterval, 0);
    EXPECT_EQ(job.File[0], 0);
    EXPECT_EQ(job.Shutdown, 1);
    Click(f, "ImageSaveParallelJobs");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    SaveAsTheMainPageDoes();
    ExpectGolden("group_00.ini", "group_events.ini");
    LoadTheSavedFiles();
    // memcmp also sees unused slots and the bytes behind a text's end, so leftovers in INICopy
    // that the files do not carry would fail here.
    EXPECT_EQ(std::memcmp(&INI.Group[0], &INICopy.Group[0], sizeof INI.Group[0]), 0)
        << "the events reload to the same records";
}

TEST_F(GroupEventsPageTest, ReturnPutsBackWhatThePageFound) {
    TFormSetup* f = OpenEvents();
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    Click(f, "ImageNewEvent");
    SetRow(f, 1, 0, 3);
    SetText(f, "EditParallelGroupMessage", QStringLiteral("All lost"));
    Click(f, "ImageAddEvent");
    ClickEvent(f, 0);
    Click(f, "ImageCancelEvent");
    Click(f, "ImageConfirmParallelJobs");
    // Guards the last comparison: had the add and the delete changed nothing, finding the old
    // bytes after Return would prove nothing.
    ASSERT_NE(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
    Click(f, "ImageReturnParallelJobs");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
}
