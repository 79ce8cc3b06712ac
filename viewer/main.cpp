// vantor: the viewer. Exit code 0 in every case; a failed start shows its message in the
// window.
#include "gui/gui_application.h"
#include "viewer/main_window.h"
#include "viewer/viewer_startup.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <unistd.h>

namespace {

// An exception that reaches the event loop is shown, and the program goes on.
class TVantorApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(e.what()));
        } catch (...) {
            QMessageBox::critical(activeWindow(), applicationName(), QString());
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    TVantorApplication app(argc, argv);
    app.setApplicationName("Vantor");
    PrepareGuiApplication();
    std::vector<std::string> args(argv + 1, argv + argc);
    StartViewer(args, ::geteuid() == 0);
    {
        TMainVantor window;
        window.show();
        app.exec();
    }
    FinishViewer();
    return 0;
}
