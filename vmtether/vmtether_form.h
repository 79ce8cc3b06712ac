// TFormConfigHyperV: the configurator's window. The administrator lists Hyper-V hosts,
// retrieves their virtual machines, moves those to stop into the ordered dependent list and
// saves the shutdown file and the settings file.
#pragma once

#include "vmtether/hyper_v.h"
#include "vmtether/hyperv_conf.h"
#include "vmtether/save_files.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>
#include <memory>

class PictureButton;
class TTooltip;

// What the message panel is answering.
enum MESSAGE_STATE { MSG_SAVE = 0, MSG_SAVE_FAILED = 1, MSG_EXIT_NO_SAVE = 2, MSG_INPUT_ERROR = 4 };

constexpr int HYPERV_MAX_TEXT = HYPERV_TEXT_UNITS - 1;
constexpr int HYPERV_MAX_PASSWORD = HYPERV_PASSWORD_CHARS;

namespace vmtether {
// A row of the server list or of a machine list; its children are named as the row style's
// elements ("server_name", "vms_delay", ...). In the program's namespace: the editor's rows
// bear the same name, and guishot links both programs.
class TListBoxItem : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    std::unique_ptr<TServerData> Server;
    std::unique_ptr<TVmsData> Vms;
};
} // namespace vmtether
using vmtether::TListBoxItem;

class TFormConfigHyperV : public QWidget {
    Q_OBJECT
  public:
    explicit TFormConfigHyperV(QWidget* parent = nullptr);
    ~TFormConfigHyperV() override;

    // Where a confirmed save writes (the data folder unless a caller changes it).
    SAVE_PATHS SavePaths = DefaultSavePaths();
    int MessageState = MSG_SAVE;

    void ImageAddServerClick();
    void RetrieveVms(const TServerData& server);
    bool IsVmListed(const std::string& name, bool byHost, const std::string& host) const;
    void ShowMainMessage(const QString& text, bool closeOnly);
    void ImageSaveClick();
    void ImageNotSaveClick();
    void ImageConfirmMainClick();
    void ImageAbortMainClick();
    void ImageCancelMainClick();
    void ImageCloseMainClick();
    // What the controls hold, as the settings file keeps it; false (with the message shown)
    // when a number does not convert.
    bool CollectSettings(HYPERV_SETTINGS& settings);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void BuildMessagePanel();
    void ApplyTexts();
    void FormShow();
    void AddServerRow(const TServerData& server);
    void AddVmsRow(QListWidget* list, const TVmsData& vms);
    void ApplyServerRowStyle(TListBoxItem* row);
    void ApplyVmsRowStyle(TListBoxItem* row, bool dependent);
    PictureButton* RowButton(TListBoxItem* row, const char* name, int picture, int hover, int hint,
                             void (TFormConfigHyperV::*click)(QWidget*));
    void RemoveServerClick(QWidget* sender);
    void RetrieveVmsClick(QWidget* sender);
    void DismissVmsClick(QWidget* sender);
    void AddDependentClick(QWidget* sender);
    void RemoveDependentClick(QWidget* sender);
    void MoveVms(QWidget* sender, QListWidget* from, QListWidget* to);
    void VmsDelayExit(TListBoxItem* row);
    bool ReadDelay(TListBoxItem* row);
    TListBoxItem* RowOf(QWidget* sender, QListWidget* list);
    void DeleteRow(QListWidget* list, TListBoxItem* row);
    void HideMainMessage();
    void ShowInvalidInteger(const QString& text);
    void CloseForm();

    bool Shown = false;
    bool Closing = false;
    TTooltip* Tooltip = nullptr;
    QLineEdit* EditLoopCounter = nullptr;
    QLineEdit* EditSleepDelay = nullptr;
    QCheckBox* SwitchTestScript = nullptr;
    QLineEdit* EditServerName = nullptr;
    QLineEdit* EditServerDomain = nullptr;
    QLineEdit* EditUsername = nullptr;
    QLineEdit* EditPassword = nullptr;
    QCheckBox* SwitchIsLocal = nullptr;
    QListWidget* ListBoxServer = nullptr;
    QListWidget* ListBoxVMs = nullptr;
    QListWidget* ListBoxDependentVMs = nullptr;
    QLabel* ImageBackgroundErrorMain = nullptr;
    QLabel* LabelErrorMain = nullptr;
    PictureButton* ImageAbortMain = nullptr;
    PictureButton* ImageCancelMain = nullptr;
    PictureButton* ImageCloseMain = nullptr;
    PictureButton* ImageConfirmMain = nullptr;
    QLabel* LabelAbortMain = nullptr;
    QLabel* LabelCancelMain = nullptr;
    QLabel* LabelCloseMain = nullptr;
    QLabel* LabelConfirmMain = nullptr;
};

// The row pictures of ImageListDevices (32 x 32): 0 machine, 1-2 add (hover), 3-4 remove,
// 5-6 retrieve, 7-8 dismiss, 9-10 remove server, 11 server.
QPixmap DevicesPicture(int index);
