// The main page: the menu of pages, Save and Not save, and the save road through its panel.
#include "common/config/admin_check.h"
#include "common/config/agent_restart.h"
#include "common/config/ini_writer.h"
#include "common/config/snmp_registration.h"
#include "common/debug_print.h"
#include "common/language_texts.h"
#include "common/os_version.h"
#include "common/text_format.h"
#include "configui/save_road.h"
#include "editor/device_list_page.h"
#include "editor/editor_state.h"
#include "editor/form_setup.h"
#include "editor/jobs_page.h"
#include "editor/notification_page.h"
#include "editor/scheduler_page.h"
#include "gui/fonts.h"
#include "gui/gui_texts.h"
#include "gui/picture_button.h"
#include "gui/pictures.h"
#include "gui/state_colors.h"

#include <QFrame>
#include <cstring>

namespace {

constexpr QSize MENU_SIZE{94, 94};

PictureButton* MakeImage(QWidget* parent, const QString& name, const QString& picture, QSize size) {
    auto* image = new PictureButton(parent);
    image->setObjectName(name);
    image->resize(size);
    image->SetPicture(RenderPicture(picture, size));
    image->SetHoverPicture(RenderPicture(picture, size, ArgbColor(COLOR_BYPASS)));
    return image;
}

} // namespace

// Makes one menu picture with a label of its own below it. The label is 94 + 56 = 150 pixels wide
// and starts 28 left of the picture, which centres it. Neighbours 130 apart overlap by 20, which
// does not show because a label is visible only while the mouse is on its picture.
void TFormSetup::AddMenuButton(PAGE page, const QString& image, const QString& label, int slot,
                               int x, int y, const QString& picture) {
    QWidget* layer = Pages[PAGE_MAIN].Layer;
    PictureButton* button = MakeImage(layer, image, picture, MENU_SIZE);
    button->move(x, y);
    auto* hover = new QLabel(layer);
    hover->setObjectName(label);
    hover->setGeometry(x - 28, y + 98, MENU_SIZE.width() + 56, 24);
    hover->setAlignment(Qt::AlignCenter);
    hover->setFont(PixelFont(QStringLiteral("Tahoma"), 15, true));
    hover->hide();
    // Hover labels of their own: these images take no tooltip.
    button->OnMouseEnter = [hover, slot](QWidget*) {
        hover->setText(UiText(slot));
        hover->show();
    };
    button->OnMouseLeave = [hover](QWidget*) {
        hover->clear();
        hover->hide();
    };
    // Four pages get a call before they turn in; the others turn in as they stand. The page
    // objects are read at the click, so they need not exist yet when the menu is built.
    OnClick(button, [this, page] {
        if (page == PAGE_CONFIG) ConfigPage->Enter();
        if (page == PAGE_JOBS) JobsEditor->PrepareJobsPage();
        if (page == PAGE_SCHEDULER) SchedulerEditor->FillSchedulerList();
        if (page == PAGE_MAIL) MailPage->Enter();
        TurnIn(page);
    });
}

void TFormSetup::BuildMainPage() {
    AddMenuButton(PAGE_LANGUAGE, QStringLiteral("ImageLanguage"),
                  QStringLiteral("LabelInfoLanguage"), 21, 135, 110,
                  QStringLiteral("cmd_language"));
    AddMenuButton(PAGE_CONFIG, QStringLiteral("ImageConfig"), QStringLiteral("LabelInfoConfig"), 16,
                  265, 110, QStringLiteral("cmd_setup"));
    AddMenuButton(PAGE_JOBS, QStringLiteral("ImageJobs"), QStringLiteral("LabelInfoJobs"), 77, 395,
                  110, QStringLiteral("cmd_event_log"));
    AddMenuButton(PAGE_SCHEDULER, QStringLiteral("ImageScheduler"),
                  QStringLiteral("LabelInfoSched"), 65, 525, 110, QStringLiteral("cmd_scheduler"));
    AddMenuButton(PAGE_MAIL, QStringLiteral("ImageMail"), QStringLiteral("LabelInfoMail"), 52, 200,
                  290, QStringLiteral("cmd_mail"));
    AddMenuButton(PAGE_NETWORK, QStringLiteral("ImageNetwork"), QStringLiteral("LabelInfoNetwork"),
                  30, 330, 290, QStringLiteral("cmd_network_interface"));
    AddMenuButton(PAGE_INFO, QStringLiteral("ImageInfo"), QStringLiteral("LabelInfoInfo"), 64, 460,
                  290, QStringLiteral("cmd_info"));

    QWidget* layer = Pages[PAGE_MAIN].Layer;
    ImageNotSave =
        MakeImage(layer, QStringLiteral("ImageNotSave"), QStringLiteral("cmd_close"), {46, 46});
    ImageNotSave->move(724, 190);
    ImageSave = MakeImage(layer, QStringLiteral("ImageSave"), QStringLiteral("cmd_save"), {46, 46});
    ImageSave->move(724, 290);
    Texts.AddHint(ImageSave, 512);
    Texts.AddHint(ImageNotSave, 513);
    OnClick(ImageSave, &TFormSetup::ImageSaveClick);
    OnClick(ImageNotSave, &TFormSetup::ImageNotSaveClick);

    PageControls& c = Pages[PAGE_MAIN];
    ImageCancelMain = AddPanelButton(layer, QStringLiteral("ImageCancelMain"), 318, 2,
                                     &LabelCancelMain, QStringLiteral("LabelCancelMain"));
    // The shield button takes the very place of Confirm, so only one of the two may be visible at
    // a time; ShowMainMessage chooses. Confirm must already have its geometry here.
    const ShieldButton shield = BuildShieldButton(layer, c.Confirm->geometry());
    RectangleShield = shield.Rectangle;
    Texts.AddText(shield.Label, 316);
    OnClick(shield.Button, &TFormSetup::RectangleShieldClick);

    OnClick(c.Confirm, &TFormSetup::ImageConfirmMainClick);
    OnClick(c.Abort, &TFormSetup::ImageAbortMainClick);
    OnClick(ImageCancelMain, &TFormSetup::ImageCancelMainClick);
    OnClick(c.Close, &TFormSetup::ImageCloseMainClick);
}

// With closeOnly just Close is added; otherwise the buttons follow from MessageState, which the
// caller must set first: 14 asks whether to save, 16 whether to restart the agent, 18 whether to
// leave without saving. Buttons of an earlier message are not all hidden here, so the click
// handlers call HideMainPanel before the next one.
void TFormSetup::ShowMainMessage(const QString& text, bool closeOnly) {
    const PageControls& c = Pages[PAGE_MAIN];
    c.LabelError->setText(text);
    c.LabelError->show();
    c.BackgroundError->show();
    if (closeOnly) {
        c.Close->show();
        c.LabelClose->show();
        return;
    }
    if (MessageState == 16) {
        // The restart is confirmed through the shield or through Confirm, never both. Cancel goes,
        // as the configuration is already saved and only the restart is left to decide.
        const bool vistaOrLater = RestartNeedsShield();
        c.Confirm->setVisible(!vistaOrLater);
        c.LabelConfirm->setVisible(!vistaOrLater);
        RectangleShield->setVisible(vistaOrLater);
        ImageCancelMain->hide();
        LabelCancelMain->hide();
    } else {
        // Leaving without saving has just two answers: Abort already returns to the editor there,
        // so Cancel would add nothing.
        ImageCancelMain->setVisible(MessageState != 18);
        LabelCancelMain->setVisible(MessageState != 18);
        c.Confirm->show();
        c.LabelConfirm->show();
    }
    c.Abort->show();
    c.LabelAbort->show();
}

// Cancel and the shield are not part of PageControls, so they are hidden one by one.
void TFormSetup::HideMainPanel() {
    HidePanel(Pages[PAGE_MAIN]);
    ImageCancelMain->hide();
    LabelCancelMain->hide();
    RectangleShield->hide();
}

// SnmpBeforeSave must be taken before the save, since SaveConfiguration compares it with INI
// afterwards.
void TFormSetup::ImageSaveClick() {
    SnmpBeforeSave = INI.Network.SNMP != 0;
    // This compares byte for byte, so settings that read alike but differ in the bytes behind a
    // string's end still count as changed.
    ConfigChanged = std::memcmp(&INI, &INICopy, sizeof INI) != 0;
    if (!ConfigChanged) {
        CloseForm();
        return;
    }
    MessageState = 14;
    ShowMainMessage(UiText(11), false);
}

void TFormSetup::ImageNotSaveClick() {
    MessageState = 18;
    ShowMainMessage(UiText(517), false);
}

// A failure sets state 15, so that Close then ends the editor. Success sets 16 and asks for the
// restart at once, unless SNMP was switched on or off: then text 13 comes first with Close alone,
// and ImageCloseMainClick goes on to the restart question.
void TFormSetup::SaveConfiguration() {
    const SaveOutcome saved = SaveEditedConfiguration();
    if (saved.Error != 0) {
        MessageState = 15;
        if (saved.NotAdministrator)
            ShowMainMessage(UiText(10), true);
        else
            ShowMainMessage(QString::fromUtf8(FormatText("%s [Error: %u]", Text(12),
                                                         static_cast<unsigned>(saved.Error))),
                            true);
        return;
    }
    MessageState = 16;
    if ((INI.Network.SNMP != 0) == (SnmpBeforeSave != 0))
        ShowMainMessage(UiText(14), false);
    else
        ShowMainMessage(UiText(13), true);
}

void TFormSetup::RestartAndClose() {
    RestartAgentThen(this, [this] { CloseForm(); });
}

// The panel is hidden before the answer is carried out, because SaveConfiguration shows its result
// in the same panel; hidden afterwards, that result would vanish at once. MessageState outlives
// the hiding and tells which question was answered.
void TFormSetup::ImageConfirmMainClick() {
    HideMainPanel();
    switch (MessageState) {
    case 14:
        SaveConfiguration();
        break;
    case 16:
        RestartAndClose();
        break;
    case 18:
        CloseForm();
        break;
    default:
        break;
    }
}

void TFormSetup::RectangleShieldClick() {
    HideMainPanel();
    RectangleShield->hide();
    RestartAndClose();
}

// What a no means depends on the question. At 14 it closes the form without saving, at 18 it stays
// in the editor. At 16 the configuration is saved but the agent is not restarted, so text 15
// follows, and state 15 makes its Close end the editor.
void TFormSetup::ImageAbortMainClick() {
    HideMainPanel();
    switch (MessageState) {
    case 16:
        MessageState = 15;
        RectangleShield->hide();
        ShowMainMessage(UiText(15), true);
        break;
    case 18:
        break;
    default:
        CloseForm();
        break;
    }
}

// The edited copy stays as it is, and the next Save compares and asks again.
void TFormSetup::ImageCancelMainClick() {
    HideMainPanel();
}

// Ends the editor after a start that was not START_OK, a failed save or a declined restart. At 16
// the closed message was the one about SNMP, so the restart question follows now, still under
// state 16.
void TFormSetup::ImageCloseMainClick() {
    HideMainPanel();
    if (StartState != START_OK || MessageState == 15)
        CloseForm();
    else if (MessageState == 16)
        ShowMainMessage(UiText(14), false);
}
