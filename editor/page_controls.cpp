/*
 * Builds picture buttons and a file dialog, and keeps dependent controls in step with the rules
 * that govern them. No state is held here between calls; it stays in the widgets, so the functions
 * that set a look or follow a rule can be called again at each change.
 */
#include "editor/page_controls.h"

#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>

PictureButton* MakeCommandImage(QWidget* parent, const char* name, const char* picture,
                                QPoint place) {
    constexpr QSize size{48, 48};
    auto* image = MakeControl<PictureButton>(parent, name, QRect(place, size));
    const QString file = QString::fromLatin1(picture);
    image->SetPicture(RenderPicture(file, size));
    image->SetHoverPicture(RenderPicture(file, size, ArgbColor(COLOR_BYPASS)));
    return image;
}

// The value shows only while the rule is on; switching it off also drops typed text.
void ShowRuleEdit(const QCheckBox* rule, QLineEdit* edit, int value) {
    edit->setEnabled(rule->isChecked());
    if (rule->isChecked())
        edit->setText(QString::number(value));
    else
        edit->clear();
}

void FollowSystemRules(bool anyRule, QWidget* group, QCheckBox* switchOff, QWidget* label,
                       QLineEdit* delay) {
    group->setEnabled(anyRule);
    switchOff->setEnabled(anyRule);
    if (anyRule) return; // the label is not enabled again here
    label->setEnabled(false);
    delay->setEnabled(false);
    // With no rule left, the switch and its delay are reset too, not just greyed.
    switchOff->setChecked(false);
    delay->clear();
}

void ChooseProgramFile(QWidget* parent, const std::function<void(const QString&)>& chosen) {
    auto* dialog = new QFileDialog(parent->window());
    dialog->setObjectName(QStringLiteral("OpenDialogFile"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("All Files (*)"));
    // open() returns at once, so the dialog outlives this call and deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelling sends no fileSelected, so chosen does not run.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, chosen);
    dialog->open();
}

PictureButton* MakeAddRemoveImage(QWidget* parent, const QString& name, QPoint place) {
    auto* image = new PictureButton(parent);
    image->setObjectName(name);
    image->setGeometry(QRect(place, QSize(32, 32)));
    image->setCursor(Qt::PointingHandCursor);
    SetAddRemoveLook(image, false);
    // Starts hidden with the add look, so the caller has to show it.
    image->hide();
    return image;
}

void SetAddRemoveLook(PictureButton* image, bool remove) {
    constexpr QSize size{32, 32};
    const QString file = remove ? QStringLiteral("cmd_close") : QStringLiteral("cmd_add");
    image->SetPicture(RenderPicture(file, size));
    image->SetHoverPicture(RenderPicture(file, size, ArgbColor(COLOR_BYPASS)));
    // Names the current look, which cannot be read from the picture.
    image->setProperty("look", remove ? QStringLiteral("remove") : QStringLiteral("add"));
}
