/*
 * Drives the page of a CBX system, a named group of up to four cabinets with common shutdown
 * rules, through its controls and checks what reaches INICopy. The helpers read and set controls
 * by object name, and WriteCabinets prepares one UPS, three cabinet devices and two existing
 * systems. A system refers to a cabinet by its device entry plus one, with 0 for none. Saving also
 * writes the rules into the entry of each chosen device, so the tests look at both INICopy.Modular
 * and INICopy.UPS. Where nothing may change, the whole structure is compared byte by byte.
 */
#include "editor_rig.h"

#include "editor/cbx_system_page.h"
#include "gui/number_reader.h"
#include "gui/text_rule.h"
#include "gui/window_grab.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

using namespace editor_test;

namespace {

// The position here is the cabinet's index in BPUIndex: 0 for A up to 3 for D.
const char* const kBoxes[] = {"ComboBoxCBXCabinetA", "ComboBoxCBXCabinetB", "ComboBoxCBXCabinetC",
                              "ComboBoxCBXCabinetD"};

QString Get(TFormSetup* f, const char* edit) {
    auto* e = Find<QLineEdit>(f, edit);
    return e ? e->text() : QString("<none>");
}
void Set(TFormSetup* f, const char* edit, const QString& text) {
    if (auto* e = Find<QLineEdit>(f, edit)) e->setText(text);
}
bool On(TFormSetup* f, const char* box) {
    auto* b = Find<QAbstractButton>(f, box);
    return b && b->isChecked();
}
void SetOn(TFormSetup* f, const char* box, bool on) {
    auto* b = Find<QAbstractButton>(f, box);
    // A real click runs the handlers a user's click would run; it is sent only when the state
    // differs, because a second click would switch back.
    if (b && b->isChecked() != on) b->click();
}
QComboBox* Box(TFormSetup* f, int cabinet) {
    return Find<QComboBox>(f, kBoxes[cabinet]);
}
// Flattens the tree to one line per item, with two spaces before a cabinet, so a test can compare
// it with a plain list. A missing tree gives an empty list.
std::vector<QString> Tree(TFormSetup* f) {
    std::vector<QString> lines;
    auto* tree = Find<QTreeWidget>(f, "TreeViewCBXSystem");
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tree->topLevelItem(i);
        lines.push_back(root->text(0));
        for (int c = 0; c < root->childCount(); ++c)
            lines.push_back("  " + root->child(c)->text(0));
    }
    return lines;
}

// A UPS, then the cabinets "Cab A" and two named "Twin"; CBX systems in entries 0 and 1.
void WriteCabinets() {
    PrepareSite([] {
        PutDevice(0, "Main", "KAVOR11201XX", 0, "COM1");
        PutDevice(1, "Cab A", "KAVOR51201XX", 3, "", "10.0.0.2");
        PutDevice(2, "Twin", "KAVOR51201XX", 3, "", "10.0.0.3");
        PutDevice(3, "Twin", "KAVOR51201XX", 3, "", "10.0.0.4");
        // Starts at 1 so that the 0 written by a save, and the 1 put back by a delete, can both be
        // seen.
        for (int d = 1; d < 4; ++d) INI.UPS[d].UPSReboot = 1;
        std::strcpy(INI.Modular[0].Name, "Left");
        // The number 3 stands for UPS[2], the first Twin.
        INI.Modular[0].BPUIndex[0] = 3;
        std::strcpy(INI.Modular[1].Name, "Right");
    });
}

} // namespace

class CBXSystemPageTest : public FormTest {
  protected:
    TFormSetup* OpenList() {
        TFormSetup* f = Start();
        Click(f, "ImageConfig");
        Click(f, "ImageTabCBXSystem");
        return f;
    }
    TFormSetup* OpenNew() {
        TFormSetup* f = OpenList();
        Click(f, "ImageAddListItemConfig");
        EXPECT_EQ(f->FacingPage(), PAGE_CBXSYSTEM);
        return f;
    }
    // A new system of Cab A and the second Twin as cabinets A and C.
    TFormSetup* SaveAAndC() {
        WriteCabinets();
        TFormSetup* f = OpenNew();
        // Item 0 is the empty one, so item 1 is Cab A in UPS[1] and item 3 is the second Twin in
        // UPS[3]. Cabinets B and D stay unset, which leaves a gap between the chosen ones.
        Box(f, 0)->setCurrentIndex(1);
        Box(f, 2)->setCurrentIndex(3);
        SetOn(f, "SwitchCBXAutonomy", true);
        Set(f, "EditCBXAutonomy", "10");
        SetOn(f, "SwitchCBXEnableDeviceShutdown", true);
        Set(f, "EditCBXDelayDeviceShutdown", "60");
        Click(f, "ImageSaveCBXSystem");
        EXPECT_EQ(f->FacingPage(), PAGE_CONFIG)
            << LabelText(f, "LabelErrorCBXSystem").toStdString();
        return f;
    }
};

TEST_F(CBXSystemPageTest, ANewSystemInEntryTwoHasItsDefaults) {
    WriteCabinets();
    TFormSetup* f = OpenNew();
    // Entries 0 and 1 are taken, so the new system gets slot 2, and its default name counts from
    // one: "CBX System 03".
    EXPECT_EQ(f->EditSlot, 2);
    EXPECT_EQ(Get(f, "EditCBXSystemName"), "CBX System 03");
    EXPECT_TRUE(On(f, "SwitchCBXAcFail"));
    EXPECT_EQ(Get(f, "EditCBXAcFail"), "5");
    EXPECT_FALSE(On(f, "SwitchCBXAutonomy"));
    EXPECT_EQ(Get(f, "EditCBXAutonomy"), "");
    EXPECT_FALSE(On(f, "SwitchCBXEnableDeviceShutdown"));
    EXPECT_EQ(Get(f, "EditCBXDelayDeviceShutdown"), "");
    EXPECT_TRUE(Control(f, "SwitchCBXEnableDeviceShutdown")->isEnabled());
    for (int c = 0; c < CABINETS; ++c) {
        // An index of -1 is no selection at all, which is not the same as the empty item at index
        // 0.
        EXPECT_EQ(Box(f, c)->currentIndex(), -1);
        ASSERT_EQ(Box(f, c)->count(), 4) << "the empty item and the three cabinets";
        EXPECT_EQ(Box(f, c)->itemText(0), "");
        EXPECT_EQ(Box(f, c)->itemText(3), "Twin");
    }
    EXPECT_TRUE(Tree(f).empty());
    Box(f, 0)->setCurrentIndex(1);
    EXPECT_TRUE(Tree(f).empty()) << "the tree shows what is stored";
    EXPECT_TRUE(
        SaveGrab(f, QString::fromStdString((OutFolder("shots") / "cbx_system.png").string())));
}

TEST_F(CBXSystemPageTest, BothRulesOffDisableTheCabinetSwitchOff) {
    WriteCabinets();
    TFormSetup* f = OpenNew();
    SetOn(f, "SwitchCBXEnableDeviceShutdown", true);
    EXPECT_EQ(Get(f, "EditCBXDelayDeviceShutdown"), "5");
    // The runtime rule is off by default, so switching off the mains rule leaves neither. The
    // cabinet switch-off then has nothing to trigger it: its switch goes off, its group is
    // disabled and the delay of 5 is emptied.
    SetOn(f, "SwitchCBXAcFail", false);
    EXPECT_FALSE(On(f, "SwitchCBXEnableDeviceShutdown"));
    EXPECT_FALSE(Control(f, "GroupBoxCBXDeviceShutdown")->isEnabled());
    EXPECT_FALSE(Control(f, "LabelCBXEnableDeviceShutdown")->isEnabled());
    EXPECT_EQ(Get(f, "EditCBXDelayDeviceShutdown"), "");
}

TEST_F(CBXSystemPageTest, SaveChecksInOrderAndStoresNothingOnARefusal) {
    // Each row changes one thing on a page that would otherwise be saved, so the text shown
    // belongs to that change alone.
    struct Row {
        const char* What;
        std::function<void(TFormSetup*)> Change;
        int Text; // 0 taken, -1 the conversion message of "x"
    };
    const Row rows[] = {
        {"no name", [](TFormSetup* f) { Set(f, "EditCBXSystemName", ""); }, 437},
        {"a quote in the name", [](TFormSetup* f) { Set(f, "EditCBXSystemName", "A \"B\""); },
         TEXT_RULE_MESSAGE},
        {"no cabinet", [](TFormSetup* f) { Box(f, 1)->setCurrentIndex(0); }, 438},
        {"no mains delay", [](TFormSetup* f) { Set(f, "EditCBXAcFail", ""); }, 253},
        {"a mains delay past 16 bits", [](TFormSetup* f) { Set(f, "EditCBXAcFail", "65536"); },
         253},
        {"runtime 0",
         [](TFormSetup* f) {
             SetOn(f, "SwitchCBXAutonomy", true);
             Set(f, "EditCBXAutonomy", "0");
         },
         254},
        {"no switch-off delay",
         [](TFormSetup* f) {
             SetOn(f, "SwitchCBXEnableDeviceShutdown", true);
             Set(f, "EditCBXDelayDeviceShutdown", "");
         },
         441},
        {"a delay that is no number", [](TFormSetup* f) { Set(f, "EditCBXAcFail", "x"); }, -1},
        {"a mains delay of 0", [](TFormSetup* f) { Set(f, "EditCBXAcFail", "0"); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        ResetDataFolder();
        WriteCabinets();
        TFormSetup* f = OpenNew();
        // Cabinet B gets Cab A, which makes the page valid before the row's change; the "no
        // cabinet" row takes it away again.
        Box(f, 1)->setCurrentIndex(1);
        // Taken after the page is open, so that only what the change and the save do can make a
        // difference. The copy lives on the heap, which keeps the whole structure off the stack.
        const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
        row.Change(f);
        Click(f, "ImageSaveCBXSystem");
        if (row.Text == 0) {
            EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
            // Cabinet B is index 1, and Cab A in UPS[1] is stored as 2.
            EXPECT_EQ(INICopy.Modular[2].BPUIndex[1], 2);
            // A typed 0 is a valid delay and is stored as such, while an empty field is refused
            // with text 253.
            EXPECT_EQ(INICopy.UPS[1].SystemShutdownDelay, 0);
        } else {
            // The conversion message is built from the text that failed, so that row compares with
            // the message for "x" instead of a numbered text.
            EXPECT_EQ(LabelText(f, "LabelErrorCBXSystem"),
                      row.Text < 0 ? ConversionErrorMessage("x") : T(row.Text));
            EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
        }
        // The rows share one fixture, so each closes its form and ends the editor before the next
        // resets the data folder.
        form.reset();
        ConfexEnd();
    }
}

TEST_F(CBXSystemPageTest, CabinetsAAndCGetTheRulesAndTheDeleteResetsThem) {
    TFormSetup* f = SaveAAndC();
    const INI_MODULAR& system = INICopy.Modular[2];
    EXPECT_STREQ(system.Name, "CBX System 03");
    EXPECT_EQ(system.BPUIndex[0], 2);
    EXPECT_EQ(system.BPUIndex[1], 0);
    EXPECT_EQ(system.BPUIndex[2], 4) << "the Twin chosen, not the first of that name";
    EXPECT_EQ(system.BPUIndex[3], 0);
    // Entries 1 and 3 are the devices behind the numbers 2 and 4. The mains delay of 5 is the
    // page's default, 10 and 60 were typed in SaveAAndC, and UPSReboot falls from 1 to 0.
    for (int d : {1, 3}) {
        const INI_UPS& u = INICopy.UPS[d];
        SCOPED_TRACE(d);
        EXPECT_EQ(u.SystemShutdown, 1);
        EXPECT_EQ(u.SystemShutDelayAllow, 1);
        EXPECT_EQ(u.SystemShutLeadAllow, 1);
        EXPECT_EQ(u.SystemShutdownDelay, 5);
        EXPECT_EQ(u.SystemShutdownLead, 10);
        EXPECT_EQ(u.UPSShutdown, 1);
        EXPECT_EQ(u.UPSShutdownDelay, 60);
        EXPECT_EQ(u.UPSReboot, 0);
    }
    EXPECT_EQ(INICopy.UPS[2].UPSReboot, 1) << "the other Twin is untouched";
    // The two prepared systems and the new one, which is therefore row 2 below.
    ASSERT_EQ(Rows(f).size(), 3u);

    // Opened again: the cabinets chosen, the rules of the last one, the tree as stored.
    ClickRowImage(f, 2, "image_modify");
    ASSERT_EQ(f->FacingPage(), PAGE_CBXSYSTEM);
    EXPECT_EQ(Box(f, 0)->currentIndex(), 1);
    EXPECT_EQ(Box(f, 1)->currentIndex(), -1);
    EXPECT_EQ(Box(f, 2)->currentIndex(), 3);
    EXPECT_TRUE(On(f, "SwitchCBXAutonomy"));
    EXPECT_EQ(Get(f, "EditCBXAutonomy"), "10");
    EXPECT_EQ(Get(f, "EditCBXDelayDeviceShutdown"), "60");
    EXPECT_EQ(Tree(f), (std::vector<QString>{"CBX System 03", "  Cab A", "  Twin"}));
    // Leaving asks for a confirmation first, and the list has to be back before its row can be
    // clicked.
    Click(f, "ImageReturnCBXSystem");
    Click(f, "ImageConfirmCBXSystem");

    ClickRowImage(f, 2, "image_cancel");
    Click(f, "ImageConfirmConfig");
    // The delete has to reach the devices too: the switches go to 0, the lead and the delay return
    // to 5 from 10 and 60, and UPSReboot is 1 again.
    for (int d : {1, 3}) {
        const INI_UPS& u = INICopy.UPS[d];
        SCOPED_TRACE(d);
        EXPECT_EQ(u.SystemShutdown, 0);
        EXPECT_EQ(u.SystemShutLeadAllow, 0);
        EXPECT_EQ(u.SystemShutdownLead, 5);
        EXPECT_EQ(u.UPSShutdown, 0);
        EXPECT_EQ(u.UPSShutdownDelay, 5);
        EXPECT_EQ(u.UPSReboot, 1);
    }
}

TEST_F(CBXSystemPageTest, RenamingACabinetOnTheDevicePageKeepsItsRules) {
    TFormSetup* f = SaveAAndC();
    // A copy, not a reference, because the save on the device page writes to this same entry.
    const INI_UPS before = INICopy.UPS[1];
    Click(f, "ImageTabCBX");
    ClickRowImage(f, 0, "image_modify");
    ASSERT_EQ(f->FacingPage(), PAGE_DEVICE);
    Find<QLineEdit>(f, "EditDeviceName")->setText("Cabinet A");
    Click(f, "ImageSaveDevice");
    ASSERT_EQ(f->FacingPage(), PAGE_CONFIG) << LabelText(f, "LabelErrorDevice").toStdString();
    const INI_UPS& after = INICopy.UPS[1];
    EXPECT_STREQ(after.Name, "Cabinet A");
    EXPECT_EQ(after.SystemShutdown, before.SystemShutdown);
    EXPECT_EQ(after.SystemShutLeadAllow, before.SystemShutLeadAllow);
    EXPECT_EQ(after.SystemShutdownLead, 10);
    EXPECT_EQ(after.UPSShutdown, 1);
    EXPECT_EQ(after.UPSShutdownDelay, 60);
    EXPECT_EQ(after.UPSReboot, 0);
}

TEST_F(CBXSystemPageTest, WithoutCabinetDevicesOnlyTheEmptyItemIsOffered) {
    PrepareSite([] {});
    TFormSetup* f = OpenNew();
    // The one item is the empty one, so no cabinet can be chosen and the save ends with text 438.
    for (int c = 0; c < CABINETS; ++c) EXPECT_EQ(Box(f, c)->count(), 1);
    Click(f, "ImageSaveCBXSystem");
    EXPECT_EQ(LabelText(f, "LabelErrorCBXSystem"), T(438));
}

TEST_F(CBXSystemPageTest, ReturnWithConfirmDropsWhatWasEntered) {
    WriteCabinets();
    TFormSetup* f = OpenNew();
    // The name, cabinet and switch below are changed in the controls only, and the structure has
    // to stay equal to this copy after the page is left.
    const auto before = std::make_unique<INI_STRUCTURE>(INICopy);
    Set(f, "EditCBXSystemName", "Dropped");
    Box(f, 0)->setCurrentIndex(2);
    SetOn(f, "SwitchCBXAutonomy", true);
    Click(f, "ImageReturnCBXSystem");
    EXPECT_EQ(LabelText(f, "LabelErrorCBXSystem"), T(517));
    Click(f, "ImageConfirmCBXSystem");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    EXPECT_EQ(std::memcmp(before.get(), &INICopy, sizeof INICopy), 0);
}

TEST_F(CBXSystemPageTest, ACabinetNumberNamingNoDeviceIsNeverReadThrough) {
    WriteCabinets();
    PrepareSite([] {
        // Of the three numbers only 2 leads to a device, Cab A in UPS[1]; 9 points to UPS[8],
        // which holds none. The page has to leave out the other two, both in the boxes and in the
        // tree.
        INI.Modular[0].BPUIndex[0] = 50;
        INI.Modular[0].BPUIndex[1] = 2;
        INI.Modular[0].BPUIndex[2] = 9; // an empty entry
    });
    TFormSetup* f = OpenList();
    ClickRowImage(f, 0, "image_modify");
    ASSERT_EQ(f->FacingPage(), PAGE_CBXSYSTEM);
    EXPECT_EQ(Box(f, 0)->currentIndex(), -1);
    EXPECT_EQ(Box(f, 1)->currentIndex(), 1);
    EXPECT_EQ(Box(f, 2)->currentIndex(), -1);
    EXPECT_EQ(Tree(f), (std::vector<QString>{"Left", "  Cab A"}));
    SetOn(f, "SwitchCBXAcFail", true);
    Click(f, "ImageSaveCBXSystem");
    EXPECT_EQ(f->FacingPage(), PAGE_CONFIG);
    // The save takes the numbers from the boxes, so the two that named no device become 0 while
    // cabinet B keeps its 2.
    EXPECT_EQ(INICopy.Modular[0].BPUIndex[0], 0);
    EXPECT_EQ(INICopy.Modular[0].BPUIndex[1], 2);
    EXPECT_EQ(INICopy.Modular[0].BPUIndex[2], 0);
}
