// What the notification and network page tests share: a configuration written before the
// start, the controls by name, and the save road through the main page.
#pragma once

#include "editor_rig.h"

#include "common/config/email_password.h"
#include "common/config/ini_reader.h"
#include "common/config/ini_writer.h"
#include "common/language_texts.h"
#include "gui/number_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <cstdio>
#include <functional>

namespace notification_test {

using namespace editor_test;

template <std::size_t N> void Set(char (&field)[N], const std::string& value) {
    std::snprintf(field, N, "%s", value.c_str());
}

// The fixture's kestrel.ini with edit applied to it, written as the editor writes it.
inline void WriteConfiguration(const std::function<void(INI_STRUCTURE&)>& edit) {
    SetIniProgram(IniProgram::Confex);
    ASSERT_EQ(LoadINI(), 0);
    edit(INI);
    ASSERT_EQ(SaveINI(), 0);
}

inline void SetText(QWidget* f, const char* edit, const QString& text) {
    if (auto* e = Find<QLineEdit>(f, edit)) e->setText(text);
}
inline QString EditText(QWidget* f, const char* edit) {
    auto* e = Find<QLineEdit>(f, edit);
    return e ? e->text() : QString();
}
inline void SetSwitch(QWidget* f, const char* name, bool on) {
    if (auto* box = Find<QCheckBox>(f, name)) box->setChecked(on);
}
inline bool SwitchOn(QWidget* f, const char* name) {
    auto* box = Find<QCheckBox>(f, name);
    return box && box->isChecked();
}
inline QComboBox* Combo(QWidget* f, const char* name) {
    return Find<QComboBox>(f, name);
}
inline QListWidget* Recipients(QWidget* f) {
    return Find<QListWidget>(f, "ListBoxRecipients");
}
// The first lines of the list's rows ("name_device").
inline QStringList RowNames(QWidget* f) {
    QStringList names;
    QListWidget* list = Recipients(f);
    for (int i = 0; list && i < list->count(); ++i)
        if (auto* name = list->itemWidget(list->item(i))->findChild<QLabel*>("name_device"))
            names << name->text();
    return names;
}
// A picture ("image_modify", "image_cancel") of row.
inline void ClickRow(QWidget* f, int row, const char* picture) {
    QListWidget* list = Recipients(f);
    ASSERT_TRUE(list && row < list->count());
    QWidget* image = list->itemWidget(list->item(row))->findChild<QWidget*>(picture);
    ASSERT_TRUE(image);
    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
}

// The text of a page's message panel, empty while it is hidden.
inline QString PanelText(QWidget* f, const char* label) {
    return Shown(f, label) ? LabelText(f, label) : QString();
}
inline QString MailMessage(QWidget* f) {
    return PanelText(f, "LabelErrorEmail");
}

// Save with Confirm; the files are written once the restart question shows.
inline void Save(QWidget* f) {
    Click(f, "ImageSave");
    Click(f, "ImageConfirmMain");
    EXPECT_EQ(PanelText(f, "LabelErrorMain"), T(14));
}

} // namespace notification_test
