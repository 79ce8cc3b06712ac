// TMainVantor: the viewer's only window. Its controls come from the layout tables; this class
// holds the page model, the navigation, the refresh cycle and the standard screen.
#pragma once

#include "viewer/devices/device_list.h"
#include "viewer/devices/device_list_model.h"
#include "viewer/devices/list_icons.h"
#include "viewer/poll_thread.h"
#include "viewer/screens/standard_screen_rules.h"

#include <QHash>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

class ArcGauge;
class QLabel;
class QThread;
struct COMMAND_RESULT;
struct INI_GROUP;
struct INI_SENSOR;
class TTooltip;
class QListView;
struct SM_DEV;

enum ViewerPage : int {
    PAGE_NONE = 0,
    PAGE_COMMLOST = 1,
    PAGE_STANDARD = 2,
    PAGE_DETAIL = 3,
    PAGE_INFO = 4,
    PAGE_SYSTEM = 5,
    PAGE_STS = 6,
    PAGE_DBX = 7,
    PAGE_EVENTLOG = 8,
    PAGE_DATALOG = 9,
    PAGE_COMMAND = 10,
    PAGE_CBX = 11,
    PAGE_CBX_INFO = 12,
    PAGE_CBX_CABINET = 13,
    PAGE_CBX_SHOW = 14,
    PAGE_CBX_HOME = 15,
};

// What the message panel is about: what its Confirm, Abort and Close buttons do.
enum MESSAGE_CONTEXT : int {
    MSG_CLEAR_EVENTLOG = 0,
    MSG_CLEAR_DATALOG = 1,
    MSG_OVERWRITE_EVENTLOG = 2,
    MSG_OVERWRITE_DATALOG = 3,
    MSG_PRINT_EVENTLOG = 4,
    MSG_PRINT_DATALOG = 5,
    MSG_SHUTDOWN = 6,
    MSG_REBOOT = 7,
    MSG_TEST_BATTERY = 8,
    MSG_CANCEL_COMMAND = 9,
    MSG_ON_BYPASS = 10,
    MSG_ON_INVERTER = 11,
    MSG_LOAD_DATALOG = 12,
    MSG_EXPORT_DATALOG = 13,
    MSG_EXPORT_EVENTLOG = 14,
    MSG_CBX = 15,
    MSG_COMMAND_RESULT = 16, // a command's failure: Close shows the command page again
    MSG_STAY = 17,           // Close leaves the page below as it is
};

// The system screen's tabs.
enum SYSTEM_TAB : int {
    SYSTEM_TAB_SENSOR = 0,      // sensors 1-3
    SYSTEM_TAB_SENSOR_PLUS = 1, // sensors 4-6
    SYSTEM_TAB_PARALLEL = 2,    // the parallel group
};

class TMainVantor : public QWidget {
    Q_OBJECT

  public:
    explicit TMainVantor(QWidget* owner = nullptr);
    ~TMainVantor() override;

    // The control of that objectName, or null.
    template <typename T = QWidget> T* Control(const char* name) const {
        return qobject_cast<T*>(Controls.value(QString::fromLatin1(name)));
    }
    int Page() const { return CurrentPage; }
    const std::vector<TUPSData>& Items() const { return DeviceList; }
    TTooltip* HintObject() const { return Hints; }

    // One tick of each timer (the timers call these; tests and pictures call them directly).
    void MainTimerTick();
    void TimerUpdateListTick();

    void ShowNoSelectPage();
    void ShowCommLostPage();
    // Every way into the system screen: fades it in over the device's main screen (standard,
    // STS or DBX screen) on that tab (SYSTEM_TAB). Nothing while the device does not answer.
    void ShowSystemScreen(int tab);
    // The message panel: text with its close button, or with confirm and abort.
    void ShowMessagePanel(const QString& text, bool confirm = false);

    // A browse runs (its thread has not been collected yet).
    bool BrowseRunning() const { return BrowseThread.joinable(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildWindow();
    void PaintPanels();
    void ShowStartFailure();
    void ApplyTexts();
    void SetPictures();
    void ConnectHandlers();
    void SetupStartPage();
    QListView* ListView(bool local) const;

    // Navigation.
    void ListViewLocalItemClick(const QModelIndex& index);
    void ImageNavigationDrawClick();
    void ImageNavDrawerNoSelectClick();
    void ExpanderRemoteClick();
    void ImageSetupClick();
    void CloseMessagePanel();
    void LeavePage(int page);

    // Remote devices.
    void ConnectRemoteHandlers();
    void StartDirectItem();
    void SelectRemoteDevice(WORD checksum);
    void ListViewRemoteItemClick(const QModelIndex& index);
    void ProbeThenSelect();
    // RemoteHost and RemoteDeviceNumber from browse entry RemoteIndex; false when none.
    bool TargetBrowseEntry();
    void ImageBrowseClick();
    void BuildRemoteList();
    void CollectBrowse();
    void ImageDirectIPClick();
    void ImageIpAddressClick();
    void ImagePasswordProtectionClick();
    void ClearRemoteItems();
    void ShowInterfaceList();
    void ImageSelectNetworkClick();
    void ImageReturnSelectNetworkInterfaceClick();
    void OpenRemoteList();
    void RefreshList();

    // Refresh cycle.
    void RefreshDispatcher(SM_DEV& dev);
    void ShowDevicePage(SM_DEV& dev);
    void SwitchCabinet();
    void RefreshItems();

    // Command page and the message panel's buttons.
    void ConnectCommandPage();
    void ImageCommandClick();
    void ImageReturnCommandToDeviceClick();
    void ComboBoxCommandToDeviceChange();
    void SlideButtonMouseDown(int context);
    void SlideButtonFinish(int context);
    void RunCommand(int context);
    void CommandFinished(const COMMAND_RESULT& result);
    void ResetSlideButton(int context);
    void ShowCommandPage();

    // Event-log and data-log pages.
    void ConnectLogPages();
    void SlideBarsOut();
    void ImageEventLogClick();
    bool LoadEventLog();
    void ImageClearEventlogClick();
    void ImageExportEventlogClick();
    void ExportEventLog();
    void ImagePrintEventlogClick();
    void ImageDataLogClick();
    void ComboBoxSelectedDeviceChange();
    void LoadDataLog();
    void ImageCancelDatalogClick();
    void ImageExportDatalogClick();
    void ExportDataLog();
    void ImagePrintDatalogClick();
    void AskExport(int overwriteContext, void (TMainVantor::*writer)());
    void ClearLog(const char* page, const std::string& path);
    void ShowLogMessage(int context, const char* page, int text);
    std::string DataLogPath() const;

    // The message panel's buttons, by MessageContext.
    void ImageConfirmMainClick();
    void ImageAbortMainClick();
    void ImageCloseMainClick();

    // Standard screen.
    void PrepareStandardScreen(const SM_DEV& dev);
    void UpdateUpsStateLabel(const SM_DEV& dev);
    void UpdateOnlineFlow(const SM_DEV& dev);
    void ShowOnlineFlow(const ONLINE_FLOW& flow);
    void UpdateOfflineFlow(const SM_DEV& dev);
    void UpdateCountdownBars(const SM_DEV& dev);
    void FlipInputCard(bool online);
    void ImageStandardAlarmClick();

    // Values, gauges and alarms. dev is the tick's snapshot: what these write into it (the
    // Iout1 estimate) lasts until the next copy.
    TUPSData* CurrentItem();
    void UpdateUpsValues(SM_DEV& dev);
    void UpdateCbxSystemValues(const SM_DEV& dev);
    void ShowUnboundValues(const struct UNBOUND_VALUES& values, bool cbxSystem);
    void UpdateAlarmList(const SM_DEV& dev);

    // Detail screen and the tabs of all pages.
    void SetupDetailScreen();
    void LayoutUpsScreens(const SM_DEV& dev);
    void SelectTab(int tab);
    void ResetTabs();
    void OpenDetail(int tab, bool online);
    void ImageDetailHomeClick();

    // System screen (the way on) and info screen.
    void SetupInfoScreen();
    void ImageStandardSystemClick();
    QWidget* HomePanel() const;
    void ImageSystemHomeClick();
    void ImageSystemInfoClick();
    void ImageInfoHomeClick();
    void ClearInfoValues();
    void RefreshInfo(SM_DEV& dev);

    // System screen: the sensor tabs (set up once per shown device, refreshed on every tick)
    // and the group page.
    void SetupSensorPanels(const SM_DEV& dev);
    void RefreshSensors(const SM_DEV& dev);
    void ShowTemperatureGauge(const INI_SENSOR* config, int tenths, ArcGauge* pie, QLabel* label);
    void ShowHumidityGauge(const INI_SENSOR* config, int percent, ArcGauge* pie, QLabel* label);
    void RefreshParallelGroup();
    void ShowGroupAutonomy(const INI_GROUP& group, const DEVICE_LOOKUP& device);
    void ShowGroupLoads(const INI_GROUP& group, const DEVICE_LOOKUP& device);

    // CBX screen: a modular system's cabinets (0-3 are the letters A-D).
    void SetupCbxScreen();
    void RefreshCbx(SM_DEV& dev);
    void UpdateCbxStateLabels(const SM_DEV& dev);
    void ImageCBXAlarmClick();
    void ShowCbxCabinets(const SM_DEV& dev);
    void ImageCBXCabinetClick(int cabinet);
    void SelectLocalCabinet(int cabinet, char letter);
    void SelectRemoteCabinet(int cabinet);
    void UpdateCbxModules(const SM_DEV& dev);
    void UpdateCbxNetwork(const SM_DEV& dev);
    void UpdateCbxFlow(const SM_DEV& dev);
    void OpenCbxScreen();
    void CloseCbxScreen();
    void ImageCBXHomeClick();
    void ImageCBXCabinetInfoClick();
    // The remote list's item the user chose (a remote selection), or null.
    const TUPSData* SelectedRemoteItem() const;

    // STS and DBX screens, and their way to the system screen's sensors.
    void SetupStsScreen(const SM_DEV& dev);
    void RefreshSts(const SM_DEV& dev);
    void UpdateStsStateLabels(const SM_DEV& dev);
    void RefreshDbx(const SM_DEV& dev);
    void UpdateDbxStateLabel(const SM_DEV& dev);
    void RefreshSwitchScreen(SM_DEV& dev);
    void ShowDirectItemIcon(int icon);
    void ShowSwitchPage(const char* page, int pageValue);
    void FlipCard(const char* graph, const char* detail);
    void ConnectSwitchScreens();

    QHash<QString, QWidget*> Controls;
    std::vector<TUPSData> DeviceList;
    int ItemCount = 0;
    TDeviceListModel* Model = nullptr;
    TDeviceFilter* FilterLocal = nullptr;
    TDeviceFilter* FilterRemote = nullptr;
    TTooltip* Hints = nullptr;
    int CurrentPage = PAGE_NONE;
    int ReturnPage = PAGE_NONE;
    int MessageContext = MSG_CLEAR_EVENTLOG;
    QThread* CommandThread = nullptr; // the command running, if any
    QString ExportFileName;
    bool CommandBarOpen = false;
    bool NoSelectBarOpen = false;
    bool TabActive[13] = {};
    bool DirectMode = false;
    bool RemotePending = false;
    bool LayoutPending = true;
    std::time_t RemoteSelectTime = 0;
    int RemoteIndex = 0;
    int RemoteItemId = -1; // UPSId of the remote item last chosen (a CBX system keeps it)
    SCREEN_LAYOUT ScreenLayout = LAYOUT_ONLINE;
    // The CBX screen's shown cabinet (0-3) and whether it answers on its own.
    int SelectedCabinet = 0;
    bool CabinetOnline = true;
    // The last cabinet search found the letter it looked for (else the cabinet has no data).
    bool CabinetKnown = true;
    bool CbxViewReady = true;
    bool CbxCabinetSel[4] = {};
    TCountdownBars CountdownBars;
    QTimer MainTimer{this};
    QTimer TimerUpdateList{this};
    QTimer BrowseWatch{this};
    std::thread BrowseThread;
    std::atomic<bool> BrowseFinished{false};
    TPollThread PollThread;
};
