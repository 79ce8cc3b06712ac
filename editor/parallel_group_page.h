// The parallel group page: one group of INICopy, its name, up to eight members kept compact,
// the level of redundancy and the three shutdown rules. Members are written as they are
// chosen; the rest at Save.
#pragma once

#include "common/config/ini_structure.h"

#include <QObject>
#include <array>

class PictureButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class TFormSetup;

inline constexpr int NEW_GROUP = 255;

class ParallelGroupPage : public QObject {
    Q_OBJECT

  public:
    explicit ParallelGroupPage(TFormSetup* form);

    // 0 the page is filled for group slot (NEW_GROUP: the first free one); 1 a new group was
    // asked and all ten are named.
    int OpenParallelGroup(int slot);

  private:
    enum RULE : int { RULE_ACFAIL, RULE_AUTONOMY, RULE_UPSSHUTDOWN, RULE_COUNT };
    struct RuleControls {
        QCheckBox* Switch = nullptr;
        QLabel* Label = nullptr;
        QLabel* DelayLabel = nullptr;
        QLineEdit* Edit = nullptr;
    };

    void Build(QWidget* layer);
    void BuildMembers(QWidget* box);
    void BuildRules(QWidget* layer);
    INI_GROUP& Group() const;
    WORD& RuleValue(int rule) const;
    void FillParallelGroupUpsBox(QComboBox* box);
    // Place i (0-7) shows device (-1 none) without taking it as the user's choice.
    void ShowPlace(int place, int device);
    // The member of place i as its box now shows it, with the pictures of the places.
    void WriteMember(int place);
    void SetLook(int place, bool remove);
    void MemberChoice(int place);
    void AddRemoveClick(int place);
    void UpdateParallelGroupShutdown(int rule);
    void ShowParallelGroupTree();
    void SaveClick();
    // The first failed check's message; empty when everything is stored.
    QString CheckAndStore();
    int GroupSize() const;
    void ConfirmClick();
    void Leave();

    TFormSetup* Form;
    QLineEdit* EditParallelGroupName = nullptr;
    QComboBox* ComboBoxLevelOfRedundancy = nullptr;
    std::array<QLabel*, MAX_GROUP_UPS> PlaceLabels{};
    std::array<QComboBox*, MAX_GROUP_UPS> PlaceBoxes{};
    std::array<PictureButton*, MAX_GROUP_UPS> PlaceImages{};
    std::array<RuleControls, RULE_COUNT> Rules;
    QTreeWidget* TreeViewParallelGroup = nullptr;
};
