// The group events page: the events of one parallel group of INICopy, each up to six
// conditions over the members with their quantifiers and the seven actions; every store and
// delete goes into INICopy at once, Return puts back what the page found.
#pragma once

#include "common/config/ini_structure.h"

#include "editor/page_controls.h"

#include <QObject>
#include <array>

class CalloutBox;
class PictureButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;
class QWidget;
class TFormSetup;

inline constexpr int CONDITIONS = 6;

class GroupEventsPage : public QObject {
    Q_OBJECT

  public:
    explicit GroupEventsPage(TFormSetup* form);

    // Fills the page for group slot before it fades in.
    void Open(int slot);

  private:
    enum ACTION : int {
        ACTION_LOG,
        ACTION_LOCALMESSAGE,
        ACTION_BROADCAST,
        ACTION_EMAIL,
        ACTION_SMS,
        ACTION_SHUTDOWN,
        ACTION_EXECUTE,
        ACTION_COUNT,
    };
    struct ConditionRow {
        QLabel* Label = nullptr;
        QComboBox* Type = nullptr;
        QComboBox* Quantifier = nullptr;
        QSpinBox* Count = nullptr;
        PictureButton* Image = nullptr;
    };

    void Build(QWidget* layer);
    void BuildEventList(QWidget* layer);
    void BuildConditions(QWidget* box);
    void BuildActions(QWidget* box);
    INI_GROUP& Group() const;
    INI_EVENT& Event() const;
    void ShowParallelJobsTree();
    void ShowParallelEventTree();
    void ResetParallelEventRows();
    void ShowParallelEventActions(bool on);
    void ActionSwitch(int action);
    void ImageNewEventClick();
    void TreeViewParallelGroupEventClick();
    void LoadParallelEventRow(int row);
    void TypeChange(int row);
    void QuantifierChange(int row);
    void AddRemoveClick(int row);
    void ClearRow(int row);
    void ImageAddEventClick();
    // The first failed check's message; empty when the event is stored.
    QString CheckAndStore();
    void ImageCancelEventClick();
    void ImageConfirmParallelJobsClick();
    void Leave();

    TFormSetup* Form;
    int CurrentEvent = 0;
    int Members = 0; // the member count the count boxes go up to
    QTreeWidget* TreeViewParallelJobs = nullptr;
    QTreeWidget* TreeViewParallelGroupEvent = nullptr;
    PictureButton* ImageNewEvent = nullptr;
    PictureButton* ImageAddEvent = nullptr;
    PictureButton* ImageCancelEvent = nullptr;
    std::array<ConditionRow, CONDITIONS> Rows;
    QWidget* PanelParallelGroupAction = nullptr;
    QLineEdit* EditParallelGroupMessage = nullptr;
    std::array<ActionControls, ACTION_COUNT> Actions;
    CalloutBox* CalloutPanelParallelGroupFileExecute = nullptr;
    QLineEdit* EditParallelGroupFilePathExecute = nullptr;
};
