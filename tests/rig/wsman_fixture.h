// Test rig: the WS-Management hosts of wsman_fixture.py (beside this file) on 127.0.0.2 and
// 127.0.0.3, for the life of the object. The configuration is the script's JSON; Hosts()
// names each host as "address:port" in its order; requests.log in the folder logs each call.
#pragma once

#include "tests/rig/rig_process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class WsmanFixture {
  public:
    WsmanFixture(const std::filesystem::path& folder, const std::string& configJson)
        : folder(folder),
          process(Arguments(folder, configJson), (folder / "fixture.err").string()) {
        // Making the certificates takes a moment on a loaded machine.
        for (std::string line; process.ReadLine(line, 60000);) {
            if (line == "READY") {
                ready = true;
                return;
            }
            hosts.push_back(line);
        }
    }

    bool Ready() const { return ready; }
    const std::vector<std::string>& Hosts() const { return hosts; }
    std::string TrustedCertificate() const { return (folder / "trusted.pem").string(); }
    std::string Log() const {
        std::ifstream file(folder / "requests.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

  private:
    static std::vector<std::string> Arguments(const std::filesystem::path& folder,
                                              const std::string& configJson) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "config.json") << configJson;
        return {"/usr/bin/python3", KESTREL_SOURCE_DIR "/tests/rig/wsman_fixture.py",
                folder.string(), (folder / "config.json").string()};
    }
    std::filesystem::path folder;
    RigProcess process;
    bool ready = false;
    std::vector<std::string> hosts;
};
