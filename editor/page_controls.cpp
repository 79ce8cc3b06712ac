#include "editor/page_controls.h"

#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"

#include <QCheckBox>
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
    switchOff->setChecked(false);
    delay->clear();
}
