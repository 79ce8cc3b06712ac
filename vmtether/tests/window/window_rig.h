// The configurator's window offscreen on the test program's data folder, driven by the
// objectNames of its controls.
#pragma once

#include "vmtether/shutdown_file.h"
#include "vmtether/tests/test_folders.h"
#include "vmtether/vmtether_form.h"
#include "vmtether/vmtether_start.h"

#include "gui/picture_button.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

// kestrel.ini with hints on; a runtime folder of the test program's own for the lock.
inline void PrepareStart(bool withConfiguration = true) {
    std::string data = DataFolder();
    static const bool runtime = [] {
        std::string folder = TestProfileFolder() + "/run/";
        std::filesystem::create_directories(folder);
        ::setenv("KESTREL_RUNTIME_DIR", folder.c_str(), 1);
        return true;
    }();
    (void)runtime;
    if (withConfiguration)
        std::ofstream(data + "kestrel.ini") << "[System]\nLanguage=0\nTooltip=1\n";
    else
        std::filesystem::remove(data + "kestrel.ini");
}

template <class W = QWidget> W* Child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(name);
    EXPECT_TRUE(w) << name;
    return w;
}

inline void Click(QWidget* w) {
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

inline void Click(QWidget* parent, const char* name) {
    Click(Child(parent, name));
}

// The row widget of row i of a list.
inline QWidget* Row(QWidget* form, const char* list, int i) {
    auto* box = Child<QListWidget>(form, list);
    return box && i < box->count() ? box->itemWidget(box->item(i)) : nullptr;
}

inline int Rows(QWidget* form, const char* list) {
    return Child<QListWidget>(form, list)->count();
}

inline QString RowText(QWidget* row, const char* element) {
    auto* label = row ? row->findChild<QLabel*>(element) : nullptr;
    return label ? label->text() : QString();
}

// The vms_name texts of a machine list, in order.
inline QStringList MachineNames(QWidget* form, const char* list) {
    QStringList names;
    for (int i = 0; i < Rows(form, list); ++i) names << RowText(Row(form, list, i), "vms_name");
    return names;
}

inline bool PanelShows(QWidget* form, const char* button) {
    return Child(form, button)->isVisible();
}

inline QString PanelText(QWidget* form) {
    return Child<QLabel>(form, "LabelErrorMain")->isVisible()
               ? Child<QLabel>(form, "LabelErrorMain")->text()
               : QString();
}
