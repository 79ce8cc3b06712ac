// The page checks that write [UPS_00], Finish, and the message panel's buttons with the save and
// the agent's restart.
#include "common/device_type.h"
#include "common/ini_structure.h"
#include "common/language_texts.h"
#include "common/text_format.h"
#include "configui/address_check.h"
#include "configui/save_road.h"
#include "gui/gui_texts.h"
#include "gui/number_reader.h"
#include "gui/picture_button.h"
#include "gui/text_rule.h"
#include "wizard/form_wizard.h"
#include "wizard/ups_entry.h"
#include "wizard/wizard_state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cstring>

namespace {

// Index of the port list's entry that hands over to the free edit field.
constexpr int PORT_OTHER = 9;
// The wizard's slot for a text that an ini file cannot hold.
constexpr int TEXT_RULE_SLOT = 50;

} // namespace

// For messages that offer no choice; what Close then does depends on StartState and MessageState.
void TFormWizard::ShowCloseOnly(int slot) {
    ShowWizardMessage(UiText(slot), true);
}

// Returns 1 after showing a refusal and 0 once the device is written to INICopy. The first failed
// check decides the message, and nothing is written before all have passed.
int TFormWizard::CheckUpsPage() {
    const QString model = ComboBoxPRTKCode->currentText();
    const bool local = RadioButtonLocal->isChecked();
    const bool other = ComboBoxSerialPort->currentIndex() == PORT_OTHER;
    const QString port = other ? EditSerialPort->text() : ComboBoxSerialPort->currentText();
    int refusal = 0;
    if (EditUPSName->text().isEmpty())
        refusal = 36;
    else if (ComboBoxPRTKCode->currentIndex() < 0 ||
             GetDeviceType(model.toUtf8().constData()) == DEVTYPE_NONE)
        refusal = 37;
    else if (local && (ComboBoxSerialPort->currentIndex() < 0 || port.isEmpty()))
        refusal = 38;
    else if (!local && !IsAgentAddress(EditIPAddress->text().toStdString()))
        refusal = 39;
    else if (local && port == QStringLiteral("USB") && !model.startsWith(QStringLiteral("KA")) &&
             !model.startsWith(QStringLiteral("KE")))
        refusal = 43;
    else if (!StorableText(EditUPSName->text()) || (local && !StorableText(port)))
        refusal = TEXT_RULE_SLOT;
    if (refusal) {
        ShowCloseOnly(refusal);
        return 1;
    }
    WizardConnection shown;
    shown.Remote = !local;
    if (local)
        shown.Port = port;
    else
        shown.IPAddress = EditIPAddress->text();
    // INI keeps the entry as loaded, so going through this page repeatedly compares with the same
    // original each time.
    WriteUpsDevice(INICopy.UPS[0], INI.UPS[0], EditUPSName->text(), model, shown);
    return 0;
}

// Returns 0 or the text number of the refusal for this delay. With the switch off the edit's text
// is not looked at, so a bad number there does not hold up the page.
int TFormWizard::ReadDelay(int which, WORD minimum, WORD& value) const {
    constexpr int refusals[3] = {40, 41, 42};
    value = 0;
    if (!Switches[which]->isChecked()) return 0;
    const std::optional<qint64> number = ReadWholeNumber(DelayEdits[which]->text());
    // The upper limit is what a WORD can hold, 65535, so the cast below loses nothing.
    if (!number || *number < minimum || *number > 0xFFFF) return refusals[which];
    value = static_cast<WORD>(*number);
    return 0;
}

// Reads the delays in order and stops at the first refusal, so one message is shown at a time.
// INICopy is touched only when all settings hold together.
int TFormWizard::CheckShutdownPage() {
    WizardShutdown shutdown;
    shutdown.AfterAcFail = Switches[0]->isChecked();
    shutdown.Autonomy = Switches[1]->isChecked();
    shutdown.UpsShutdown = Switches[2]->isChecked();
    int refusal = ReadDelay(0, 0, shutdown.Delay);
    // The battery time must be at least 1 minute, while the other two delays may be 0.
    if (!refusal) refusal = ReadDelay(1, 1, shutdown.Lead);
    if (!refusal) refusal = ReadDelay(2, 0, shutdown.UpsDelay);
    // Lead is in minutes and UpsDelay in seconds. A lead of 2 gives 120 seconds, so a UPS delay of
    // 120 passes and 121 is refused.
    if (!refusal && shutdown.Autonomy && shutdown.UpsShutdown &&
        shutdown.Lead * 60L < shutdown.UpsDelay)
        refusal = 44;
    if (refusal) {
        ShowCloseOnly(refusal);
        return 1;
    }
    WriteUpsShutdown(INICopy.UPS[0], shutdown);
    return 0;
}

// Finish compares the two structures byte by byte, so bytes behind a text's terminator count as
// well. Without a difference the wizard closes with no question and exit code 0.
void TFormWizard::ImageNextPage4Click() {
    ConfigChanged = std::memcmp(&INI, &INICopy, sizeof INI) != 0;
    if (!ConfigChanged) {
        CloseWizard();
        return;
    }
    // State 0 marks the save question: Confirm saves, Abort closes unsaved and Cancel goes back to
    // the page.
    MessageState = 0;
    ShowWizardMessage(UiText(45), false);
}

// Leaves MessageState as it is, since the button handlers hide the panel first and then act on the
// state.
void TFormWizard::HideWizardPanel() {
    HideMessagePanel(Panel);
    ShowPanelButton(ImageCancelMain, LabelCancelMain, false);
    Shield.Rectangle->hide();
}

void TFormWizard::SaveAndAskRestart() {
    const SaveOutcome saved = SaveEditedConfiguration();
    if (saved.Error != 0) {
        // State 1 is final: Close now ends the wizard instead of returning to a page.
        MessageState = 1;
        if (saved.NotAdministrator)
            ShowCloseOnly(34);
        else
            ShowWizardMessage(QString::fromUtf8(FormatText("%s [Error: %u]", Text(46),
                                                           static_cast<unsigned>(saved.Error))),
                              true);
        return;
    }
    // State 2 marks the restart question. The files are already written, so aborting from here on
    // does not undo the save.
    MessageState = 2;
    ShowWizardMessage(UiText(48), false);
}

// Closing is passed on as the follow-up to the restart instead of being called right after it.
void TFormWizard::RestartAndClose() {
    RestartAgentThen(this, [this] { CloseWizard(); });
}

// The panel is hidden first, because saving puts up the next message on the same panel and a later
// hide would remove it.
void TFormWizard::ImageConfirmMainClick() {
    HideWizardPanel();
    switch (MessageState) {
    case 0:
        SaveAndAskRestart();
        break;
    case 2:
        RestartAndClose();
        break;
    case 4:
        CloseWizard();
        break;
    default:
        break;
    }
}

// Does what Confirm does in state 2, without looking at the state, so the shield must be visible
// only with the restart question.
void TFormWizard::RectangleShieldClick() {
    HideWizardPanel();
    RestartAndClose();
}

void TFormWizard::ImageAbortMainClick() {
    HideWizardPanel();
    switch (MessageState) {
    // The save stands but the restart was declined; text 49 says so and Close then ends the
    // wizard.
    case 2:
        MessageState = 1;
        ShowCloseOnly(49);
        break;
    // Here Abort means staying in the wizard, so hiding the panel is enough.
    case 4:
        break;
    default:
        CloseWizard();
        break;
    }
}

// The edits stay in INICopy, so Finish can be pressed again.
void TFormWizard::ImageCancelMainClick() {
    HideWizardPanel();
}

void TFormWizard::ImageCloseMainClick() {
    HideWizardPanel();
    // After a failed start there is no page to return to. Otherwise a refusal's Close merely
    // uncovers the page for correction, unless the state is final.
    if (StartState != guidra::START_OK || MessageState == 1) CloseWizard();
}
