// The scheduler page: the list of the 16 scheduled actions of INICopy, the entry editor in its
// callout (device, action, once / daily / weekly / monthly at hh:mm) and delete with the later
// entries moved down.
#pragma once

#include <QObject>
#include <array>

class CalloutBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class TFormSetup;
class TListBoxItem;

class SchedulerPage : public QObject {
    Q_OBJECT

  public:
    explicit SchedulerPage(TFormSetup* form);

    // Rebuilds the list; also before the page turns in.
    void FillSchedulerList();

  private:
    void Build(QWidget* layer);
    void BuildCallout(QWidget* layer);
    void AddScheduleRow(int entry);
    QString TimeText(int entry) const;
    void ImageAddSchedulerClick();
    void EditSchedule(TListBoxItem* row);
    void AskDeleteSchedule(TListBoxItem* row);
    void ShowCallout();
    void HideCallout();
    // Fills the editor for an entry, or for a new one at 255; true when no entry is free.
    bool PrepareScheduleCallout(int entry);
    void ShowScheduleTime();
    void ImageAddSchedulerActionClick();
    // The time typed for the chosen repeat kind; 0 when it is refused.
    unsigned TypedTime() const;
    void RefuseFromCallout(int text);
    void ImageConfirmSchedulerClick();
    void ImageCloseSchedulerClick();

    TFormSetup* Form;
    int Entry = 0; // the entry the editor edits
    QLabel* LabelSchedulerActionList = nullptr;
    QListWidget* ListBoxSchedulerAction = nullptr;
    QLabel* ImageBackgroundDisableScheduler = nullptr;
    CalloutBox* CalloutAddScheduler = nullptr;
    QComboBox* ComboBoxSchedulerDevice = nullptr;
    QComboBox* ComboBoxScheduledAction = nullptr;
    std::array<QRadioButton*, 4> RepeatButtons{}; // one time, daily, weekly, monthly
    std::array<QLineEdit*, 4> TimeEdits{};
    QComboBox* ComboBoxWeekly = nullptr;
    QSpinBox* SpinBoxMonthly = nullptr;
};
