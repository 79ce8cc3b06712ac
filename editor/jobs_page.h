// The jobs page: the actions of every event of the four event lists of INICopy, their delays,
// intervals, message and program, the two default commands, and three [System] settings.
#pragma once

#include "editor/default_jobs.h"
#include "editor/script_window.h"

#include "editor/page_controls.h"

#include <QObject>
#include <QPointer>
#include <array>

class CalloutBox;
class PictureButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class TFormSetup;

class JobsPage : public QObject {
    Q_OBJECT

  public:
    explicit JobsPage(TFormSetup* form);

    // Before the page turns in from the main page.
    void PrepareJobsPage();
    // The form's general settings: the two switches from [System].
    void FillGeneralSettings();

  private:
    enum ACTION : int {
        ACTION_LOG,
        ACTION_LOCALMESSAGE,
        ACTION_BROADCAST,
        ACTION_EXECUTE,
        ACTION_SHUTDOWN,
        ACTION_EMAIL,
        ACTION_SMS,
        ACTION_COUNT,
    };

    void Build(QWidget* layer);
    void BuildEventPart(QWidget* layer);
    void BuildActionPart(QWidget* layer);
    void BuildShutdownPart(QWidget* layer);
    void AddActionRow(QWidget* box, int action, int top);

    // The record of the selected event; none while no list is chosen or no event selected.
    INI_JOB* SelectedJob() const;
    int SelectedKind() const;
    void ComboBoxDeviceTypeChange();
    void ListBoxEventClick();
    void ResetJobActions();
    void ActionSwitch(int action);
    void NumberChange(QLineEdit* edit, WORD INI_JOB::*field);
    void EditExecuteFileChange();
    void EditMessageChange();
    void ImageFolderExecuteFileClick();
    void AskDefault(int state);
    void ImageConfirmJobsClick();
    void SwitchDisableAllJobsSwitch();
    void ImageEditScriptClick();
    void ImageReturnJobsClick();

    TFormSetup* Form;
    QLabel* LabelGenerationDelay = nullptr;
    QLineEdit* EditGenerationDelay = nullptr;
    QCheckBox* SwitchDisableAllJobs = nullptr;
    QComboBox* ComboBoxDeviceType = nullptr;
    QListWidget* ListBoxEvent = nullptr;
    std::array<ActionControls, ACTION_COUNT> Actions;
    CalloutBox* CalloutExecuteFile = nullptr;
    QLineEdit* EditExecuteFile = nullptr;
    QLabel* LabelMessage = nullptr;
    QLineEdit* EditMessage = nullptr;
    PictureButton* ImageDefault = nullptr;
    PictureButton* ImageDefaultAll = nullptr;
    QCheckBox* SwitchHibernate = nullptr;
    QPointer<ScriptWindow> ScriptEditor;
};
