// upssim: plays one or several devices on a pseudo-terminal, as they would answer on a
// serial line. See README.md.
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "tools/upssim/control_commands.h"
#include "tools/upssim/request_reader.h"
#include "tools/upssim/sim_line.h"
#include "tools/upssim/sim_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int WRITE_TIMEOUT_MS = 1000;
// Longest wait in poll, so Run still notices a stop request or an expired partial frame on a quiet
// line.
constexpr int POLL_MS = 100;
// A frame left half-received this long is forgotten.
constexpr auto PARTIAL_FRAME_LIFE = std::chrono::milliseconds(300);
// The pause follows each byte, so a 103-byte answer takes at least 309 ms, and Run serves nothing
// else meanwhile.
constexpr auto DRIBBLE_GAP = std::chrono::milliseconds(3);

// The handler only sets this flag, which is permitted in a signal handler; Run tests it once per
// pass and the clean-up happens in normal code.
volatile std::sig_atomic_t StopRequested = 0;
void OnSignal(int) {
    StopRequested = 1;
}

struct OPTIONS {
    std::string Dir;
    std::string Link;
    std::vector<SIM_DEVICE> Devices;
    std::string Send; // a control line for the simulator that runs with DIR
};

const char kUsage[] =
    "usage: upssim [--dir DIR] [--link PATH] --device TYPE[:ADDRESS][:OPTION]... ...\n"
    "       upssim --dir DIR --send \"CONTROL LINE\"\n"
    "  TYPE 14, 25 (binary), 17 (KELTA), 21, 30, 31 (KAVOR family)\n"
    "  OPTION crc | three-phase | variant=0|1|2\n"
    "  DIR gets the control socket \"control\" and the frame log \"frames.log\"\n"
    "  PATH becomes a symbolic link to the line\n";

// Options with a value consume the next argument through ++i. One that comes last without its
// value falls to the final else and fails like an unknown option.
bool ParseOptions(int argc, char** argv, OPTIONS& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        std::string error;
        SIM_DEVICE device;
        if (arg == "--dir" && hasValue)
            options.Dir = argv[++i];
        else if (arg == "--link" && hasValue)
            options.Link = argv[++i];
        else if (arg == "--send" && hasValue)
            options.Send = argv[++i];
        else if (arg == "--device" && hasValue) {
            if (!ParseDeviceOption(argv[++i], device, error)) {
                std::fprintf(stderr, "upssim: %s\n", error.c_str());
                return false;
            }
            options.Devices.push_back(device);
        } else {
            return false;
        }
    }
    // Sending needs the folder of the running simulator and must not define devices; simulating
    // needs at least one device.
    if (!options.Send.empty()) return !options.Dir.empty() && options.Devices.empty();
    return !options.Devices.empty();
}

// Sends the control line to the running simulator and prints its reply: 0 when it took it.
int SendControlLine(const OPTIONS& options) {
    std::string reply = SendControl(options.Dir, options.Send);
    // A carried-out command always has a reply text, even when it is refused, so an empty one
    // means that none arrived.
    if (reply.empty()) {
        std::fprintf(stderr, "upssim: no simulator answers in %s\n", options.Dir.c_str());
        return 1;
    }
    std::printf("%s\n", reply.c_str());
    return reply.rfind("error", 0) == 0 ? 1 : 0;
}

// Returns a non-blocking listening socket, or -1 on failure. The length test leaves room for the
// terminator, which the strcpy below relies on.
int Listen(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // A socket file left by an earlier run would make bind fail with "address in use".
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Pending holds received bytes that do not yet form a whole line. The descriptor is closed by Run
// or by ~Simulator, not by this struct, so the vector may move entries freely.
struct CLIENT {
    int Fd;
    std::string Pending;
};

// Runs the line and the control clients in one thread, so a command never changes a device halfway
// through building an answer. Call Start first and Run only if it returned true; the destructor
// releases whatever Start managed to open.
class Simulator {
  public:
    explicit Simulator(OPTIONS options) : options_(std::move(options)) {}
    ~Simulator();
    bool Start();
    void Run();

  private:
    void ReadLine();
    void Answer(const FRAME& request);
    void LogFrame(const FRAME& frame);
    void Accept();
    bool ServeClient(CLIENT& client);

    // The Devices in here are the live state: control commands change them and AnswerRequest works
    // from them.
    OPTIONS options_;
    PSEUDO_TERMINAL pty_;
    // Stays -1 without --dir, and Run then skips control clients altogether.
    int listener_ = -1;
    std::vector<CLIENT> clients_;
    std::FILE* log_ = nullptr;
    RequestReader reader_;
    unsigned long frames_ = 0;
    // Set when bytes arrive, before they are fed to the reader, so it is valid whenever a partial
    // frame exists.
    std::chrono::steady_clock::time_point lastByte_;
};

// Also runs after a failed Start, which is why the listener, log and link are tested before being
// released.
Simulator::~Simulator() {
    for (auto& c : clients_) close(c.Fd);
    if (listener_ >= 0) {
        close(listener_);
        unlink((options_.Dir + "/control").c_str());
    }
    if (log_) std::fclose(log_);
    if (!options_.Link.empty()) unlink(options_.Link.c_str());
    ClosePseudoTerminal(pty_);
}

bool Simulator::Start() {
    if (!OpenPseudoTerminal(pty_)) {
        std::perror("upssim: pseudo-terminal");
        return false;
    }
    if (!options_.Link.empty()) {
        std::error_code ec;
        // Replaces only a symbolic link. An ordinary file at that path stays, and symlink then
        // fails.
        if (std::filesystem::is_symlink(options_.Link, ec))
            std::filesystem::remove(options_.Link, ec);
        if (symlink(pty_.SlavePath.c_str(), options_.Link.c_str()) != 0) {
            std::fprintf(stderr, "upssim: cannot link %s: %s\n", options_.Link.c_str(),
                         std::strerror(errno));
            // Clearing the path keeps the destructor from removing a file that this run did not
            // create.
            options_.Link.clear();
            return false;
        }
    }
    if (!options_.Dir.empty()) {
        log_ = std::fopen((options_.Dir + "/frames.log").c_str(), "w");
        listener_ = Listen(options_.Dir + "/control");
        if (!log_ || listener_ < 0) {
            std::fprintf(stderr, "upssim: cannot use folder %s\n", options_.Dir.c_str());
            return false;
        }
    }
    // Printed after the link and control socket are ready, so a program that waits for this line
    // can use them at once. The flush matters when stdout is a pipe, where the line would
    // otherwise stay in the buffer.
    std::printf("%s\n", pty_.SlavePath.c_str());
    std::fflush(stdout);
    return true;
}

void Simulator::LogFrame(const FRAME& frame) {
    // Counted before the log test, so the frames command works without --dir too.
    ++frames_;
    if (!log_) return;
    for (size_t i = 0; i < frame.size(); ++i) std::fprintf(log_, i ? " %02X" : "%02X", frame[i]);
    std::fputc('\n', log_);
    std::fflush(log_);
}

// The request is logged and counted before the answer is chosen, whatever that answer turns out to
// be.
void Simulator::Answer(const FRAME& request) {
    LogFrame(request);
    SIM_ANSWER answer = AnswerRequest(options_.Devices, request);
    if (!answer.Dribble) {
        SerialWrite(pty_.Master, answer.Bytes.data(), answer.Bytes.size(), WRITE_TIMEOUT_MS);
        return;
    }
    for (BYTE byte : answer.Bytes) {
        SerialWrite(pty_.Master, &byte, 1, WRITE_TIMEOUT_MS);
        std::this_thread::sleep_for(DRIBBLE_GAP);
    }
}

// One read may hold several requests or part of one. Each completed frame is answered before the
// next byte is fed, so answers keep the order of requests; an incomplete one stays in reader_ for
// the next read.
void Simulator::ReadLine() {
    BYTE buffer[512];
    int count = SerialRead(pty_.Master, buffer, sizeof buffer);
    if (count > 0) lastByte_ = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (reader_.Feed(buffer[i])) Answer(reader_.Frame());
}

void Simulator::Accept() {
    // Non-blocking, so that a client without data cannot hold up the line. A failed accept is
    // ignored and the loop goes on.
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) clients_.push_back({fd, ""});
}

// False when the client has gone.
bool Simulator::ServeClient(CLIENT& client) {
    char buffer[512];
    ssize_t n = read(client.Fd, buffer, sizeof buffer);
    // Zero bytes means the client closed its end. EAGAIN and EINTR only mean that nothing could be
    // read now, so the client is kept.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    if (n > 0) client.Pending.append(buffer, static_cast<size_t>(n));
    // Answers each complete line in turn and leaves an unfinished one in Pending until its newline
    // arrives.
    for (size_t end; (end = client.Pending.find('\n')) != std::string::npos;) {
        std::string line = client.Pending.substr(0, end);
        client.Pending.erase(0, end + 1);
        std::string reply = ExecuteControl(options_.Devices, line, frames_) + "\n";
        if (!SerialWrite(client.Fd, reinterpret_cast<const BYTE*>(reply.data()), reply.size(),
                         WRITE_TIMEOUT_MS))
            return false;
    }
    return true;
}

void Simulator::Run() {
    while (!StopRequested) {
        // Rebuilt on each pass in a fixed order: the terminal at 0, the listener at 1, then
        // clients_[i] at i + 2. The code below depends on these positions.
        std::vector<pollfd> fds = {{pty_.Master, POLLIN, 0}};
        if (listener_ >= 0) fds.push_back({listener_, POLLIN, 0});
        for (const auto& c : clients_) fds.push_back({c.Fd, POLLIN, 0});
        // A signal interrupts poll with EINTR; the pass then finds no events and the loop
        // condition sees the stop flag.
        if (poll(fds.data(), fds.size(), POLL_MS) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) ReadLine();
        // Drops a request that broke off, so that its remains are not joined to the start of the
        // next one.
        if (reader_.Partial() && std::chrono::steady_clock::now() - lastByte_ > PARTIAL_FRAME_LIFE)
            reader_.Reset();
        if (listener_ < 0) continue;
        if (fds[1].revents & POLLIN) Accept();
        for (size_t i = 0; i < clients_.size(); ++i) {
            // A client just added by Accept has no entry in fds yet, and the size test skips it
            // until the next pass. Testing for nonzero revents also catches hang-ups and errors,
            // which ServeClient then meets in read.
            bool ready =
                i + 2 < fds.size() && fds[i + 2].fd == clients_[i].Fd && fds[i + 2].revents;
            if (ready && !ServeClient(clients_[i])) {
                close(clients_[i].Fd);
                clients_.erase(clients_.begin() + static_cast<long>(i));
                break; // the poll indices no longer match; the next pass serves the rest
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!options.Send.empty()) return SendControlLine(options);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a client that has gone would otherwise end the process; with the signal ignored
    // the write fails and ServeClient drops the client.
    std::signal(SIGPIPE, SIG_IGN);
    Simulator simulator(std::move(options));
    if (!simulator.Start()) return 1;
    simulator.Run();
    return 0;
}
