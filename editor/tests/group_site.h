// The site of the group, jobs and scheduler tests: devices of which two share a name and one
// came after a gap in the file, a CBX cabinet and a unit with a long model code, a group with
// events (two of them with one message), and scheduler entries.
#pragma once

#include "common/config/ini_reader.h"
#include "editor_rig.h"
#include "gui/window_grab.h"

#include <QComboBox>
#include <QListWidget>
#include <cstring>

namespace editor_test {

inline void PutEvent(INI_EVENT& e, const char* message, WORD type, WORD priority) {
    std::strcpy(e.Job.Message, message);
    e.Type[0] = type;
    e.Priority[0] = priority;
    e.Job.Log = 1;
    e.Job.LogDelay = 7;
}

// Devices: 0 "Editor UPS", 1 and 2 "Twin", 3 a cabinet, 4 a long model code, 5 "Late" (read
// from [UPS_07]); group 0 "Pair" of devices 0 and 2 at level N+1 with events 0-2.
inline void WriteGroupSite(const std::function<void()>& edit = {}) {
    SetIniProgram(IniProgram::Confex);
    ASSERT_EQ(LoadINI(), 0);
    PutDevice(1, "Twin", "KELTA3000RTX");
    PutDevice(2, "Twin", "MORVA2000LCD");
    PutDevice(3, "Cabinet", "KAVOR5000CBX");
    PutDevice(4, "Long", "MORVA2000LCDXXXX");
    INI_GROUP& g = INI.Group[0];
    std::strcpy(g.Name, "Pair");
    g.UPS[0] = 1;
    g.UPS[1] = 3;
    g.RedundancyLevel = 1;
    g.AllowedSystemShutdown = 1;
    g.SystemShutdownDelay = 4;
    g.AllowedUPSReboot = 1;
    PutEvent(g.Event[0], "Both on battery", 3, 255);
    PutEvent(g.Event[1], "Redundancy", 23, 1);
    PutEvent(g.Event[2], "Both on battery", 4, 102);
    if (edit) edit();
    ASSERT_EQ(SaveINI(), 0);
    // A device after a gap, as a hand-edited file has it.
    std::string kestrel = ReadFile(DataDir() / "kestrel.ini");
    const std::size_t at = kestrel.find("[MessConfig]");
    ASSERT_NE(at, std::string::npos);
    kestrel.insert(at, "[UPS_07]\r\nName=\"Late\"\r\nType=\"KELTA1000RTX\"\r\n\r\n");
    std::ofstream(DataDir() / "kestrel.ini", std::ios::binary) << kestrel;
}

inline QComboBox* Combo(QWidget* form, const char* name) {
    return Find<QComboBox>(form, name);
}

inline QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; box && i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// Clicks a command picture of a row of a list, as a user sees the row.
inline void ClickListRow(QWidget* form, const char* list, int row, const char* image) {
    QCoreApplication::processEvents();
    auto* box = Find<QListWidget>(form, list);
    ASSERT_TRUE(box);
    ASSERT_LT(row, box->count());
    QWidget* widget = box->itemWidget(box->item(row));
    auto* button = widget ? widget->findChild<QWidget*>(QString::fromLatin1(image)) : nullptr;
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

inline void Shot(QWidget* form, const std::string& name) {
    EXPECT_TRUE(
        SaveGrab(form, QString::fromStdString((OutFolder("shots") / (name + ".png")).string())));
}

} // namespace editor_test
