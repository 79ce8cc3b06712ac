// mibbridged: hosts libmibbridge.so for snmpd as an AgentX subagent.
//   mibbridged [-x AGENTX-SOCKET]
#include "common/config/snmp_registration.h"
#include "common/folders.h"
#include "mibbridge/agentx_subagent.h"
#include "mibbridge/extension_library.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string socket = SNMP_AGENTX_SOCKET;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-x") == 0 && i + 1 < argc) {
            socket = argv[++i];
        } else {
            std::fprintf(stderr, "usage: mibbridged [-x AGENTX-SOCKET]\n");
            return 2;
        }
    }
    // Only the library beside the program: no path from outside reaches dlopen.
    SNMP_EXTENSION extension;
    std::string error = LoadExtension(ProgramFolder() + MIB_LIBRARY_FILE, extension);
    if (!error.empty()) {
        std::fprintf(stderr, "mibbridged: %s\n", error.c_str());
        return 3;
    }
    int code = RunSubagent(extension, socket);
    UnloadExtension(extension);
    return code;
}
