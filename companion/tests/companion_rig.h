// The companion's test rigs: its data folder, Qt events pumped while waiting, message boxes
// read and answered, and the companion's form on a connection of the test's own.
#pragma once

#include "common/config/ini_reader.h"
#include "common/folders.h"
#include "common/language_texts.h"
#include "companion/form_shutdown.h"
#include "companion/pipe_client.h"
#include "platform/named_event.h"
#include "platform/seqpacket_socket.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace companion_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The data folder is fixed at its first use in a process: one for the whole test program,
// holding the sample configuration, so that the companion's LoadINI finds it.
inline void UseCompanionDataFolder() {
    static const bool ready = [] {
        std::string root = "/tmp/kestrel-wardusr-" + std::to_string(::getpid());
        ::setenv("ALLUSERSPROFILE", root.c_str(), 1);
        fs::create_directories(DataFolder());
        for (const auto& entry :
             fs::directory_iterator(fs::path(KESTREL_SOURCE_DIR) / "data/config"))
            fs::copy_file(entry.path(), DataFolder() + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all("/tmp/kestrel-wardusr-" + std::to_string(::getpid()), ec);
        });
        return true;
    }();
    (void)ready;
}

// Handles Qt events until test() holds or the limit has passed.
template <class Test>
bool PumpUntil(Test test, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!test()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs action and answers the message box it shows; returns the box's text ("" when none
// came). A box is modal: once action returns it has been answered.
inline QString AnswerBox(const std::function<void()>& action,
                         QMessageBox::StandardButton answer = QMessageBox::Ok) {
    QString text;
    auto* watch = new QTimer;
    QObject::connect(watch, &QTimer::timeout, [&text, watch, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        text = box->text();
        watch->stop();
        if (QAbstractButton* button = box->button(answer))
            button->click();
        else
            box->done(answer);
    });
    watch->start(10);
    action();
    delete watch;
    return text;
}

// The language texts and the sample configuration, as the companion loads them.
inline void LoadCompanionSettings() {
    UseCompanionDataFolder();
    SetIniProgram(IniProgram::Wardusr);
    ASSERT_EQ(LoadINI(), 0);
    ASSERT_EQ(AllocTexts(), 0);
    ASSERT_EQ(LoadTexts(TEXTS_WARDEN, 0), 0);
}

inline QString Txt(int n) {
    return QString::fromUtf8(Text(n));
}

// The main form on one end of a socket pair: the test is the agent at the other end.
class FrameRig {
  public:
    explicit FrameRig(const COMPANION_OPTIONS& options = {}) {
        static int serial = 0;
        std::string prefix =
            "/kestrel-wardusr-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        int error = 0;
        writepipeServer = NamedEvent::Create(prefix + "-write", error);
        waitReadingState = NamedEvent::Create(prefix + "-reading", error);
        EXPECT_TRUE(writepipeServer && waitReadingState) << error;
        int fds[2];
        EXPECT_EQ(SeqpacketPair(fds), 0);
        agent = fds[0];
        pipe = std::make_unique<PipeClient>(fds[1], *writepipeServer, *waitReadingState,
                                            [this](const PIPE_FRAME& frame) {
                                                QMetaObject::invokeMethod(
                                                    form.get(),
                                                    [this, frame] {
                                                        form->DispatchAgentFrame(frame);
                                                        ++dispatched;
                                                    },
                                                    Qt::QueuedConnection);
                                            });
        form = std::make_unique<TFormShutdown>(options, pipe.get());
        EXPECT_EQ(pipe->Start(), 0);
    }
    ~FrameRig() {
        pipe->Stop();
        form.reset();
        pipe.reset();
        SeqpacketClose(agent);
    }

    // Sends bytes as the agent and waits until the companion has handed on that many frames.
    void Send(const Bytes& frame) {
        ASSERT_EQ(SeqpacketSend(agent, frame.data(), frame.size()), 0);
    }
    bool WaitDispatched(int count) {
        return PumpUntil([&] { return dispatched >= count; });
    }
    // The next request the companion wrote, waiting up to limit; empty when none came.
    Bytes Request(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        Bytes frame(PIPE_FRAME_SIZE);
        bool got = PumpUntil(
            [&] {
                std::size_t length = 0;
                int error = 0;
                if (SeqpacketReceive(agent, frame.data(), frame.size(), length, error) !=
                    SeqpacketRead::Message)
                    return false;
                frame.resize(length);
                return true;
            },
            limit);
        return got ? frame : Bytes{};
    }

    std::unique_ptr<NamedEvent> writepipeServer, waitReadingState;
    std::unique_ptr<PipeClient> pipe;
    std::unique_ptr<TFormShutdown> form;
    int agent = -1;
    int dispatched = 0;
};

// The windows of a class that exist now.
template <class Form> std::vector<Form*> Windows() {
    std::vector<Form*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form*>(w)) found.push_back(f);
    return found;
}

} // namespace companion_test
