// Test rig: a GSM modem on a pseudo-terminal. It answers each command line with OK (ERROR for
// the refused ones, nothing at all when silent), "AT+CMGS=" with ">" and the PDU that follows,
// up to Ctrl-Z, with "+CMGS:". It records the commands and the PDUs.
#pragma once

#include "platform/pseudo_terminal.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class ScriptedModem {
  public:
    // refused: whole command lines answered with ERROR; "AT+CMGS=" refuses every send.
    explicit ScriptedModem(std::set<std::string> refused = {}, bool silent = false)
        : refused_(std::move(refused)), silent_(silent) {
        EXPECT_TRUE(OpenPseudoTerminal(pty_));
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedModem() {
        stop_ = true;
        thread_.join();
        ClosePseudoTerminal(pty_);
    }
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;

    const std::string& Path() const { return pty_.SlavePath; }
    std::vector<std::string> Commands() {
        std::lock_guard guard(lock_);
        return commands_;
    }
    std::vector<std::string> Pdus() {
        std::lock_guard guard(lock_);
        return pdus_;
    }

  private:
    bool Refused(const std::string& command) const {
        return refused_.count(command) ||
               (command.starts_with("AT+CMGS=") && refused_.count("AT+CMGS="));
    }
    void Answer(const std::string& text) {
        if (!silent_) (void)!::write(pty_.Master, text.data(), text.size());
    }
    void Take(std::string& input) {
        for (;;) {
            if (inPdu_) {
                auto end = input.find('\x1A');
                if (end == std::string::npos) return;
                {
                    std::lock_guard guard(lock_);
                    pdus_.push_back(input.substr(0, end));
                }
                input.erase(0, end + 1);
                inPdu_ = false;
                Answer("\r\n+CMGS: 7\r\n\r\nOK\r\n");
                continue;
            }
            auto end = input.find('\r');
            if (end == std::string::npos) return;
            std::string command = input.substr(0, end);
            input.erase(0, end + 1);
            if (!input.empty() && input[0] == '\n') input.erase(0, 1);
            {
                std::lock_guard guard(lock_);
                commands_.push_back(command);
            }
            const bool refused = Refused(command);
            inPdu_ = !refused && command.starts_with("AT+CMGS=");
            Answer(refused ? "\r\nERROR\r\n" : inPdu_ ? "\r\n> " : "\r\nOK\r\n");
        }
    }
    // Bounded: ends on request, and at the latest after two minutes.
    void Serve() {
        std::string input;
        pollfd entry{pty_.Master, POLLIN, 0};
        for (int i = 0; i < 2400 && !stop_; ++i) {
            if (::poll(&entry, 1, 50) <= 0 || !(entry.revents & POLLIN)) continue;
            char buffer[512];
            ssize_t got = ::read(pty_.Master, buffer, sizeof buffer);
            if (got > 0) input.append(buffer, static_cast<std::size_t>(got));
            Take(input);
        }
    }
    std::set<std::string> refused_;
    bool silent_;
    PSEUDO_TERMINAL pty_;
    std::atomic<bool> stop_{false};
    bool inPdu_ = false;
    std::mutex lock_;
    std::vector<std::string> commands_, pdus_;
    std::thread thread_;
};
