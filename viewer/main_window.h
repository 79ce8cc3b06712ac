// TMainVantor: the viewer's only window. Its controls come from the layout tables; this class
// holds the page model, the navigation, the refresh cycle and the standard screen.
#pragma once

#include "viewer/device_list.h"
#include "viewer/device_list_model.h"
#include "viewer/poll_thread.h"
#include "viewer/standard_screen_rules.h"

#include <QHash>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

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
    void RefreshDispatcher(const SM_DEV& dev);
    void ShowDevicePage(const SM_DEV& dev);
    void SwitchCabinet();
    void RefreshItems();

    // Standard screen.
    void PrepareStandardScreen(const SM_DEV& dev);
    void UpdateUpsStateLabel(const SM_DEV& dev);
    void UpdateOnlineFlow(const SM_DEV& dev);
    void UpdateOfflineFlow(const SM_DEV& dev);
    void UpdateCountdownBars(const SM_DEV& dev);
    void FlipInputCard(bool online);
    void ImageStandardAlarmClick();

    QHash<QString, QWidget*> Controls;
    std::vector<TUPSData> DeviceList;
    int ItemCount = 0;
    TDeviceListModel* Model = nullptr;
    TDeviceFilter* FilterLocal = nullptr;
    TDeviceFilter* FilterRemote = nullptr;
    TTooltip* Hints = nullptr;
    int CurrentPage = PAGE_NONE;
    bool CommandBarOpen = false;
    bool NoSelectBarOpen = false;
    bool TabActive[13] = {};
    bool DirectMode = false;
    bool RemotePending = false;
    bool LayoutPending = true;
    std::time_t RemoteSelectTime = 0;
    int RemoteIndex = 0;
    SCREEN_LAYOUT ScreenLayout = LAYOUT_ONLINE;
    TCountdownBars CountdownBars;
    QTimer MainTimer{this};
    QTimer TimerUpdateList{this};
    QTimer BrowseWatch{this};
    std::thread BrowseThread;
    std::atomic<bool> BrowseFinished{false};
    TPollThread PollThread;
};
