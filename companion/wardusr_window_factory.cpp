/*
 * Makes one of the companion's windows by name, filled with sample data and without an agent. The
 * dialogs are not built directly: the main form is created without a pipe and given a made-up
 * frame through DispatchAgentFrame, as with a real one, and the dialog it opens is returned. The
 * caller owns the returned window; destroying a dialog also deletes the hidden form behind it.
 */
#include "companion/wardusr_window_factory.h"

#include "common/config/ini_reader.h"
#include "common/language_texts.h"
#include "common/protocol/pipe_records.h"
#include "companion/form_shutdown.h"

#include <QCheckBox>
#include <cstring>
#include <string>

namespace {

constexpr int TEXT_ON_BATTERY_EVENT = 17;
constexpr std::uint16_t SAMPLE_COUNTDOWN = 20;

PIPE_FRAME CountdownFrame() {
    PIPE_FRAME frame{};
    PIPE_COUNTDOWN countdown{sizeof countdown, MEX_COUNTDOWN, {}};
    countdown.Seconds = SAMPLE_COUNTDOWN;
    // The countdown record is shorter than a frame and is laid over its beginning; the rest stays
    // zero.
    std::memcpy(&frame, &countdown, sizeof countdown);
    return frame;
}

PIPE_FRAME MessageFrame() {
    std::string text = Text(TEXT_ON_BATTERY_EVENT);
    PIPE_MESSAGE_STAMP stamp{27, 12, 126, 9, 30, 0, 1, 20};
    PIPE_FRAME frame{};
    // The 2 is the length byte and the kind byte. The sum must fit in one byte.
    frame.Length = std::uint8_t(2 + text.size() + sizeof stamp);
    frame.Kind = MEX_MESSAGE;
    std::memcpy(frame.Payload, text.data(), text.size());
    std::memcpy(frame.Payload + text.size(), &stamp, sizeof stamp);
    return frame;
}

} // namespace

QWidget* CreateWardusrWindow(const QStringList& args) {
    SetIniProgram(IniProgram::Wardusr);
    if (LoadINI() != 0 || AllocTexts() != 0 || LoadTexts(TEXTS_WARDEN, INI.System.Language) != 0)
        return nullptr;
    // No argument means the request form; an unknown name leaves dialog null and gives nullptr.
    QString which = args.value(0, "request");
    auto* form = new TFormShutdown(COMPANION_OPTIONS{}, nullptr);
    if (which == "request") {
        form->findChild<QCheckBox*>("SwitchSystemShutdown")->setChecked(true);
        return form;
    }
    QWidget* dialog = nullptr;
    if (which == "countdown") {
        form->DispatchAgentFrame(CountdownFrame());
        dialog = form->CountdownForm;
    } else if (which == "message") {
        form->DispatchAgentFrame(MessageFrame());
        dialog = form->MessageForm;
    }
    if (!dialog) {
        delete form;
        return nullptr;
    }
    // The dialog's owner goes with it, without deleting the dialog a second time.
    QObject::connect(dialog, &QObject::destroyed, [form] {
        form->CountdownForm = nullptr;
        form->MessageForm = nullptr;
        delete form;
    });
    return dialog;
}
