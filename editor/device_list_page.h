// The device list page: six tabs over one list of rows, each row an entry of INICopy with its
// modify and delete pictures; the add image, the update frequency and the parallel switches.
#pragma once

#include "editor/device_records.h"
#include "editor/list_rows.h"

#include <QFrame>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <vector>

class PictureButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class TFormSetup;

class DeviceListPage : public QObject {
    Q_OBJECT

  public:
    explicit DeviceListPage(TFormSetup* form);

    // Before the page turns in from the main page.
    void Enter();
    void UpdateTabAvailability();
    // The tab selected, NO_TAB when none is.
    int SelectedTab() const;
    // Rebuilds the list of a tab (the sub-pages after a save).
    void FillList(int tab);

  private:
    void BuildTabs(QWidget* layer);
    void BuildSwitches(QWidget* layer);
    void SetTabLook(int tab, bool selected);
    void TabClick(int tab);
    void SetParallelSwitches();
    void AddRow(int index, int picture, const QString& name, const QString& info,
                const QString& connect, bool events);
    void AddDeviceRows(int tab);
    QString ConnectionLine(const INI_UPS& device) const;
    QString SensorLine(const INI_SENSOR& sensor) const;

    void AddClick();
    void EditRow(TListBoxItem* row);
    // Opens the sub-page of a tab for entry slot, 255 for a new one.
    void OpenEntry(int tab, int slot);
    void OpenSensor(int slot);
    // The group page filled for slot; false (and the refusal shown) when it cannot open.
    bool OpenParallelGroup(int slot);
    void OpenGroupEvents(TListBoxItem* row);
    void AskDelete(TListBoxItem* row);
    void ConfirmClick();
    void ReturnClick();
    void SwitchDisableActionSwitch();

    TFormSetup* Form;
    std::array<QFrame*, TAB_COUNT> Tabs{};
    std::array<PictureButton*, TAB_COUNT> TabImages{};
    QLabel* ImageTabCBXSystemDisabled = nullptr;
    QLabel* ImageTabParallelGroupDisabled = nullptr;
    QLabel* LabelDevicesList = nullptr;
    QListWidget* ListBoxDevices = nullptr;
    QGroupBox* GroupBoxParallelFunctionality = nullptr;
    QCheckBox* SwitchDisableAction = nullptr;
    QCheckBox* SwitchParallelAlarmCommLost = nullptr;
    QCheckBox* SwitchParallelDisableShutdown = nullptr;
    QGroupBox* GroupBoxUpdateFrequency = nullptr;
    QLineEdit* EditUpdateFrequency = nullptr;
    PictureButton* ImageAddListItemConfig = nullptr;
};
