// Test rig: the aiosmtpd server of smtp_server.py (beside this file), for the life of the
// object. It writes what it received under the record folder and its own log to
// record/server.log; its listening port comes first on its output.
#pragma once

#include "common/config/ini_structure.h"

#include "tests/rig/rig_process.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class SmtpServer {
  public:
    // args: MODE [CERT KEY] [USER PASSWORD], as smtp_server.py takes them.
    SmtpServer(const std::filesystem::path& record, const std::vector<std::string>& args)
        : process(Arguments(record, args), (record / "server.log").string()) {
        std::string line;
        process.ReadLine(line, 20000);
        port = static_cast<WORD>(std::atoi(line.c_str()));
    }

    // 0 when the server did not come up.
    WORD Port() const { return port; }

  private:
    static std::vector<std::string> Arguments(const std::filesystem::path& record,
                                              const std::vector<std::string>& args) {
        std::filesystem::create_directories(record);
        std::vector<std::string> argv = {
            "/usr/bin/python3", KESTREL_SOURCE_DIR "/tests/rig/smtp_server.py", record.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    RigProcess process;
    WORD port = 0;
};
