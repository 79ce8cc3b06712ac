/*
 * Drives the parallel group page, where a group's member devices are picked in up to eight places
 * and its redundancy level and shutdown rules are set. Member choices go into INICopy as they are
 * made, while the name, level and rules wait for the save picture, which checks everything first.
 * Leaving by the return picture asks for confirmation and then restores the record as the page
 * found it. Helpers count places from 1 and devices from 0, while a group's member fields hold the
 * device number plus one and 0 for a free field.
 */
#include "group_site.h"

#include "common/language_texts.h"
#include "gui/picture_button.h"
#include "gui/text_rule.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>

using namespace editor_test;

namespace {

QComboBox* Place(TFormSetup* f, int k) {
    // The built name is a temporary that lives until the call has returned, long enough for the
    // pointer passed to Combo.
    return Combo(f, ("ComboBoxParallelGroupUps" + std::to_string(k)).c_str());
}

QString Look(TFormSetup* f, int k) {
    QWidget* image = Control(f, ("ImageAddRemoveUps" + std::to_string(k)).c_str());
    if (!image) return {};
    // "add" and "remove" come from the picture's own property; "hidden" stands for a picture that
    // is not shown. A missing control gives an empty string, which equals none of the three.
    return image->isVisible() ? image->property("look").toString() : QStringLiteral("hidden");
}

void ClickPicture(TFormSetup* f, int k) {
    Click(f, ("ImageAddRemoveUps" + std::to_string(k)).c_str());
}

// The device numbers the places' boxes show, -1 for none, up to the last box shown.
std::vector<int> Shown(TFormSetup* f) {
    std::vector<int> shown;
    for (int k = 1; k <= 8; ++k) {
        QComboBox* box = Place(f, k);
        // Boxes are shown without gaps, so the first hidden one ends the list.
        if (!box || !box->isVisible()) break;
        // The device number is the item's data, not its index. The list leaves out the cabinet, so
        // device 5 is one of only five items, and two devices share the name "Twin".
        shown.push_back(box->currentIndex() < 0 ? -1 : box->currentData().toInt());
    }
    return shown;
}

std::vector<int> Members(int group = 0) {
    std::vector<int> members;
    // The raw fields: devices 0 and 2 read as 1, 3 and then zeros.
    for (WORD m : INICopy.Group[group].UPS) members.push_back(m);
    return members;
}

void Choose(TFormSetup* f, int k, int device) {
    QComboBox* box = Place(f, k);
    ASSERT_TRUE(box);
    // findData gives -1 for a device that is not offered, which clears the box instead of choosing
    // a wrong device.
    box->setCurrentIndex(box->findData(device));
}

void SetEdit(TFormSetup* f, const char* name, const QString& text) {
    if (auto* e = Find<QLineEdit>(f, name)) e->setText(text);
}

QCheckBox* Switch(TFormSetup* f, const char* name) {
    return Find<QCheckBox>(f, name);
}

} // namespace

class ParallelGroupPageTest : public FormTest {
  protected:
    // The function handed to WriteGroupSite is empty by default. Start comes after it, as the form
    // loads what was written.
    TFormSetup* OpenList(const std::function<void()>& edit = {}) {
        WriteGroupSite(edit);
        TFormSetup* f = Start();
        Click(f, "ImageConfig");
        Click(f, "ImageTabParallelGroup");
        return f;
    }
    TFormSetup* OpenGroup(const std::function<void()>& edit = {}) {
        TFormSetup* f = OpenList(edit);
        // Row 0 is the site's first group, the record that Members() reads by default.
        ClickListRow(f, "ListBoxDevices", 0, "image_modify");
        EXPECT_EQ(f->FacingPage(), PAGE_PARALLEL);
        return f;
    }
};

TEST_F(ParallelGroupPageTest, ANewGroupTakesTheFirstFreeSlot) {
    TFormSetup* f = OpenList();
    Click(f, "ImageAddListItemConfig");
    ASSERT_EQ(f->FacingPage(), PAGE_PARALLEL);
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupName")->text(), "Parallel Group 02");
    // Every device but the cabinet, by name in device order: both twins.
    EXPECT_EQ(Items(Place(f, 1)), (QStringList{"Editor UPS", "Twin", "Twin", "Long", "Late"}));
    // A new group starts with one empty place. Its picture stays hidden until a device is chosen,
    // as there is nothing to remove and no reason for a second place yet.
    EXPECT_EQ(Shown(f), std::vector<int>{-1});
    EXPECT_EQ(Look(f, 1), "hidden");
    EXPECT_EQ(Combo(f, "ComboBoxLevelOfRedundancy")->currentIndex(), -1);
    for (const char* s : {"SwitchParallelGroupAcFail", "SwitchParallelGroupAutonomy",
                          "SwitchParallelGroupUPSShutdown"})
        EXPECT_FALSE(Switch(f, s)->isChecked()) << s;
    EXPECT_FALSE(Switch(f, "SwitchParallelGroupUPSShutdown")->isEnabled());
    // Seconds, as the agent counts the members' switch-off delay.
    EXPECT_EQ(LabelText(f, "LabelParallelGroupDelayUPSShutdown"), T(141));
    // Switching a rule on proposes a value, here 5. It also enables the switch-off, which needs a
    // system shutdown rule, but does not turn it on.
    Switch(f, "SwitchParallelGroupAutonomy")->setChecked(true);
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupAutonomy")->text(), "5");
    EXPECT_TRUE(Switch(f, "SwitchParallelGroupUPSShutdown")->isEnabled());
    EXPECT_FALSE(Switch(f, "SwitchParallelGroupUPSShutdown")->isChecked());
    Choose(f, 1, 0);
    EXPECT_EQ(Look(f, 1), "remove");
    EXPECT_EQ(Look(f, 2), "add");
    ClickPicture(f, 2);
    Choose(f, 2, 2);
    // Read from the second group without a save: the choices are already in INICopy.
    EXPECT_EQ(Members(1), (std::vector<int>{1, 3, 0, 0, 0, 0, 0, 0})) << "written as chosen";
    Shot(f, "parallel_group");
}

TEST_F(ParallelGroupPageTest, MembersAreEditedInPlaceAndSavedAsTheAgentReadsThem) {
    TFormSetup* f = OpenGroup();
    // The second of the two twins, by its device number.
    EXPECT_EQ(Shown(f), (std::vector<int>{0, 2}));
    EXPECT_EQ(Place(f, 2)->currentIndex(), 2);
    // The index is the level itself: 1 for N+1, 2 for N+2.
    EXPECT_EQ(Combo(f, "ComboBoxLevelOfRedundancy")->currentIndex(), 1);
    auto* tree = Find<QTreeWidget>(f, "TreeViewParallelGroup");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(Look(f, 3), "add");

    ClickPicture(f, 3);
    // Device 5 is stored as 6 in the third field.
    Choose(f, 3, 5);
    EXPECT_EQ(Members(), (std::vector<int>{1, 3, 6, 0, 0, 0, 0, 0}));
    // A member chosen twice is refused; the place keeps the member it held.
    Choose(f, 3, 0);
    EXPECT_EQ(LabelText(f, "LabelErrorParallelGroup"), T(296));
    // The message is closed before the places are read; the refused choice has changed neither the
    // box nor INICopy.
    Click(f, "ImageCloseParallelGroup");
    EXPECT_EQ(Shown(f), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(Members(), (std::vector<int>{1, 3, 6, 0, 0, 0, 0, 0}));
    // On a new place the refused box goes again.
    ClickPicture(f, 4);
    Choose(f, 4, 2);
    Click(f, "ImageCloseParallelGroup");
    EXPECT_EQ(Shown(f), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(Look(f, 4), "add");

    // Removing the first member moves the others up and frees the last place.
    ClickPicture(f, 1);
    // Place 1 now shows device 2 and place 2 device 5, so the "add" picture moves from place 4
    // back to place 3.
    EXPECT_EQ(Shown(f), (std::vector<int>{2, 5}));
    EXPECT_EQ(Members(), (std::vector<int>{3, 6, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Look(f, 3), "add");
    EXPECT_EQ(Look(f, 4), "hidden");
    ClickPicture(f, 3);
    Choose(f, 3, 1);

    // Three units allow N+2; the redundancy condition of the events follows the level.
    Combo(f, "ComboBoxLevelOfRedundancy")->setCurrentIndex(2);
    Switch(f, "SwitchParallelGroupAutonomy")->setChecked(true);
    SetEdit(f, "EditParallelGroupAutonomy", "12");
    Switch(f, "SwitchParallelGroupUPSShutdown")->setChecked(true);
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupUPSShutdown")->text(), "0");
    // Typed after the switch, because switching on writes the proposed 0 into the edit.
    SetEdit(f, "EditParallelGroupUPSShutdown", "90");
    SetEdit(f, "EditParallelGroupName", "Trio");
    Click(f, "ImageSaveParallelGroup");
    ASSERT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_EQ(Find<QListWidget>(f, "ListBoxDevices")->count(), 1);
    // The event's first priority carries the level chosen above, 2 for N+2.
    EXPECT_EQ(INICopy.Group[0].Event[1].Priority[0], 2);
    SaveAsTheMainPageDoes();
    ExpectGolden("group_00.ini", "group_members.ini");
    LoadTheSavedFiles();
    // The record read back from the files is compared byte by byte with the edited one, which also
    // covers fields that the golden text does not make obvious.
    EXPECT_EQ(std::memcmp(&INI.Group[0], &INICopy.Group[0], sizeof INI.Group[0]), 0)
        << "the group reloads to the same record";
}

TEST_F(ParallelGroupPageTest, RemovingTheOnlyMemberKeepsTheFirstPlace) {
    TFormSetup* f = OpenGroup();
    ClickPicture(f, 2);
    EXPECT_EQ(Shown(f), std::vector<int>{0});
    ClickPicture(f, 1);
    EXPECT_EQ(Shown(f), std::vector<int>{-1});
    EXPECT_EQ(Look(f, 1), "hidden");
    // No second place is offered while the first is empty, which keeps the members free of gaps.
    EXPECT_EQ(Look(f, 2), "hidden");
    EXPECT_EQ(Members(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(ParallelGroupPageTest, SaveChecksEverythingBeforeItStores) {
    struct Row {
        const char* Case;
        std::vector<int> Devices; // the members chosen, in place order
        const char* Name;
        // The level is also the combo box index, with -1 for no choice. It has to be smaller than
        // the number of counted units: two units take N+1 but not N+2, three not N+3, and four
        // take it.
        int Level;
        bool Rules[3]; // all on battery, autonomy, switch-off
        // Rows with every rule off leave these pointers null; the loop reads a value only where
        // its rule is on.
        const char* Values[3];
        int Slot; // the refusal's text slot; 0 with Literal, or stored
        const char* Literal = nullptr;
    };
    const Row rows[] = {
        {"no name", {0, 2}, "", 1, {}, {}, 263},
        {"a quote", {0, 2}, "A \"pair\"", 1, {}, {}, TEXT_RULE_MESSAGE},
        {"one unit", {0}, "P", 0, {}, {}, 298},
        {"a long model code counts not", {0, 4}, "P", 0, {}, {}, 298},
        {"no level", {0, 2}, "P", -1, {}, {}, 60},
        {"two with N+2", {0, 2}, "P", 2, {}, {}, 515},
        {"three with N+3", {0, 1, 2}, "P", 3, {}, {}, 515},
        {"switch-off empty", {0, 2}, "P", 1, {true, false, true}, {"3", "", ""}, 255},
        {"threshold empty", {0, 2}, "P", 1, {false, true, false}, {"", "", ""}, 254},
        {"delay negative", {0, 2}, "P", 1, {true, false, false}, {"-5", "", ""}, 253},
        {"delay too large",
         {0, 2},
         "P",
         1,
         {true, false, false},
         {"70000", "", ""},
         0,
         "'70000' is not a whole number from 0 to 65535"},
        {"switch-off too large",
         {0, 2},
         "P",
         1,
         {true, false, true},
         {"1", "", "65536"},
         0,
         "'65536' is not a whole number from 0 to 65535"},
        {"two with N+1", {0, 2}, "P", 1, {true, true, true}, {"0", "65535", "300"}, 0},
        {"four with N+3", {0, 1, 2, 5}, "P", 3, {}, {}, 0},
    };
    const char* switches[] = {"SwitchParallelGroupAcFail", "SwitchParallelGroupAutonomy",
                              "SwitchParallelGroupUPSShutdown"};
    const char* edits[] = {"EditParallelGroupAcFail", "EditParallelGroupAutonomy",
                           "EditParallelGroupUPSShutdown"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Case);
        // The reset comes at the start of each row, after the previous row has dropped its form
        // and ended the program state at the bottom of the loop.
        ResetDataFolder();
        TFormSetup* f = OpenList();
        Click(f, "ImageAddListItemConfig");
        for (std::size_t k = 0; k < r.Devices.size(); ++k) {
            // Place 1 is there from the beginning; each further box appears only after its "add"
            // picture is clicked.
            if (k > 0) ClickPicture(f, static_cast<int>(k) + 1);
            Choose(f, static_cast<int>(k) + 1, r.Devices[k]);
        }
        SetEdit(f, "EditParallelGroupName", QString::fromUtf8(r.Name));
        Combo(f, "ComboBoxLevelOfRedundancy")->setCurrentIndex(r.Level);
        for (int i = 0; i < 3; ++i) {
            // The array order matters: the switch-off comes last because it is disabled until one
            // of the first two rules is on. Each value is typed after its switch, which would
            // otherwise overwrite it with a proposal.
            Switch(f, switches[i])->setChecked(r.Rules[i]);
            if (r.Rules[i]) SetEdit(f, edits[i], QString::fromLatin1(r.Values[i]));
        }
        // Taken after the members were chosen, since those are in INICopy already. What must stay
        // unchanged on a refusal is everything from here on.
        const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
        Click(f, "ImageSaveParallelGroup");
        if (r.Slot || r.Literal) {
            EXPECT_EQ(LabelText(f, "LabelErrorParallelGroup"),
                      r.Slot ? T(r.Slot) : QString::fromLatin1(r.Literal));
            EXPECT_EQ(f->FacingPage(), PAGE_PARALLEL);
            EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
        } else {
            EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
            // The site's own group holds slot 0, so the new one is in slot 1.
            const INI_GROUP& g = INICopy.Group[1];
            EXPECT_STREQ(g.Name, "P");
            EXPECT_EQ(g.RedundancyLevel, r.Level);
            EXPECT_EQ(g.AllowedUPSReboot, 1);
            // A rule that is off is stored as 0, whatever its edit could have held. "65535" and
            // "0" show that both ends of the range are stored as typed.
            EXPECT_EQ(g.AllowedSystemShutdown, r.Rules[0] ? 1 : 0);
            EXPECT_EQ(g.SystemShutdownDelay, r.Rules[0] ? std::atoi(r.Values[0]) : 0);
            EXPECT_EQ(g.BatteryRuntimeShutdown, r.Rules[1] ? std::atoi(r.Values[1]) : 0);
            EXPECT_EQ(g.UPSShutdownDelay, r.Rules[2] ? std::atoi(r.Values[2]) : 0);
        }
        form.reset();
        ConfexEnd();
    }
}

TEST_F(ParallelGroupPageTest, TheSwitchOffGoesWithTheSystemShutdownRules) {
    TFormSetup* f = OpenGroup();
    QCheckBox* acFail = Switch(f, "SwitchParallelGroupAcFail");
    QCheckBox* off = Switch(f, "SwitchParallelGroupUPSShutdown");
    EXPECT_TRUE(acFail->isChecked());
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupAcFail")->text(), "4");
    off->setChecked(true);
    // This was the only system shutdown rule on, so the switch-off is cleared and disabled with
    // it, and both edits are emptied.
    acFail->setChecked(false);
    EXPECT_FALSE(off->isChecked());
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupUPSShutdown")->text(), "");
    EXPECT_EQ(Find<QLineEdit>(f, "EditParallelGroupAcFail")->text(), "");
    Switch(f, "SwitchParallelGroupAutonomy")->setChecked(true);
    // Another system shutdown rule makes the switch-off available again, but its earlier state
    // does not return; it has to be switched on anew.
    EXPECT_TRUE(off->isEnabled());
    EXPECT_FALSE(off->isChecked());
}

TEST_F(ParallelGroupPageTest, ReturnWithConfirmPutsBackWhatThePageFound) {
    TFormSetup* f = OpenGroup();
    // Taken before the first edit, as every member click below changes INICopy directly.
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    ClickPicture(f, 1);
    // Removing the first of devices 0 and 2 leaves device 2 in place 1, so place 2 has to be added
    // again before device 5 can go there.
    ClickPicture(f, 2);
    Choose(f, 2, 5);
    ASSERT_NE(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
    Click(f, "ImageReturnParallelGroup");
    EXPECT_EQ(LabelText(f, "LabelErrorParallelGroup"), T(517));
    // Abort only closes the question and keeps the page. Confirm, on the second try, is what
    // restores the record, members included.
    Click(f, "ImageAbortParallelGroup");
    EXPECT_EQ(f->FacingPage(), PAGE_PARALLEL);
    Click(f, "ImageReturnParallelGroup");
    Click(f, "ImageConfirmParallelGroup");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
}
