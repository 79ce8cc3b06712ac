// A private snmpd on a loopback port with the fragment's views and access lines, a snmptrapd
// as its trap sink on another, and the built mibbridged on the snmpd's AgentX socket, all in a
// sandbox folder. Never the system's snmpd: its configuration, files and ports stay untouched.
#pragma once

#include "agent/tests/agent_process.h"
#include "common/config/snmp_registration.h"

#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>

namespace mib_test {

namespace fs = std::filesystem;
using agent_test::AgentProcess;
using agent_test::AgentSandbox;
using agent_test::ReadFile;

inline constexpr const char* READ_COMMUNITY = "kestrel-read";
inline constexpr const char* WRITE_COMMUNITY = "kestrel-write";

// A UDP port on 127.0.0.1 that the kernel has just handed out (0 when none).
inline int FreeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// The fragment's lines as this snmpd takes them: the socket in the sandbox, the test's own group
// for kestrel (the test machine may have none), the access lines uncommented with the test's
// communities.
inline std::string PrivateFragment(const std::string& socket) {
    std::istringstream in(SnmpFragment());
    std::string text, line;
    while (std::getline(in, line)) {
        if (line.rfind("agentXSocket ", 0) == 0) line = "agentXSocket " + socket;
        if (line.rfind("agentXPerms ", 0) == 0 && line.size() > 8 &&
            line.compare(line.size() - 8, 8, " kestrel") == 0)
            line.replace(line.size() - 7, 7, ::getgrgid(::getegid())->gr_name);
        if (line.rfind("#com2sec", 0) == 0 || line.rfind("#group", 0) == 0 ||
            line.rfind("#access", 0) == 0)
            line.erase(0, 1);
        if (std::size_t at = line.find("READ-COMMUNITY"); at != std::string::npos)
            line.replace(at, 14, READ_COMMUNITY);
        if (std::size_t at = line.find("WRITE-COMMUNITY"); at != std::string::npos)
            line.replace(at, 15, WRITE_COMMUNITY);
        text += line + "\n";
    }
    return text;
}

struct COMMAND_RESULT {
    int Exit = -1;
    std::string Output;
};

class SnmpRig {
  public:
    explicit SnmpRig(AgentSandbox& sandbox) : box(sandbox) {
        // Net-SNMP's tools keep state under the persistent folder: the sandbox's, not the
        // machine's; and they need no MIB files, the test speaks numbers.
        box.env["SNMP_PERSISTENT_DIR"] = (box.root / "snmp").string();
        box.env["MIBS"] = "";
        box.env["SNMPCONFPATH"] = (box.root / "snmp").string();
        fs::create_directories(box.root / "snmp");
    }
    ~SnmpRig() {
        Stop(mibbridged);
        Stop(snmpd);
        Stop(trapd);
    }

    // "" when snmptrapd, snmpd and mibbridged are up, else why not.
    std::string Start() {
        agentPort = FreeUdpPort();
        trapPort = FreeUdpPort();
        if (!agentPort || !trapPort) return "no free UDP port";
        std::ofstream(box.root / "snmptrapd.conf") << "disableAuthorization yes\n";
        std::ofstream(box.root / "snmpd.conf")
            << "agentaddress udp:127.0.0.1:" << agentPort << "\n"
            << PrivateFragment(Socket().string()) << "trap2sink udp:127.0.0.1:" << trapPort
            << " public\n";
        trapd =
            box.Start({"-f", "-C", "-c", (box.root / "snmptrapd.conf").string(), "-On", "-Lf",
                       TrapLogPath().string(), "--persistentDir=" + (box.root / "snmp").string(),
                       "udp:127.0.0.1:" + std::to_string(trapPort)},
                      "/usr/sbin/snmptrapd");
        if (!WaitUntil([&] { return fs::exists(TrapLogPath()); }, 30s)) return "no snmptrapd";
        if (std::string error = StartSnmpd(); !error.empty()) return error;
        return StartMibbridged();
    }

    std::string StartSnmpd() {
        snmpd = box.Start({"-f", "-C", "-c", (box.root / "snmpd.conf").string(), "-Lf",
                           (box.root / "snmpd.log").string(),
                           "--persistentDir=" + (box.root / "snmp").string()},
                          "/usr/sbin/snmpd");
        if (!WaitUntil([&] { return fs::exists(Socket()); }, 30s))
            return "snmpd did not open its AgentX socket:\n" + ReadFile(box.root / "snmpd.log");
        return "";
    }
    std::string StartMibbridged() {
        mibbridged = box.Start({"-x", Socket().string()}, MIBBRIDGED_PROGRAM);
        mibbridgedOutput = box.Output();
        // Up once snmpd answers for the UPS-MIB.
        if (!WaitUntil(
                [&] { return Get("1.3.6.1.2.1.33.1.1.2.0").find("STRING") != std::string::npos; },
                30s))
            return "mibbridged did not register:\n" + ReadFile(mibbridgedOutput);
        return "";
    }

    COMMAND_RESULT Run(const std::string& program, const std::vector<std::string>& args) {
        AgentProcess process = box.Start(args, program);
        COMMAND_RESULT result;
        result.Exit = process.Wait();
        result.Output = ReadFile(box.Output());
        return result;
    }
    std::string Agent() const { return "127.0.0.1:" + std::to_string(agentPort); }
    std::string Get(const std::string& oid, const char* community = READ_COMMUNITY) {
        return Run("/usr/bin/snmpget", {"-v2c", "-c", community, "-On", "-t", "3", Agent(), oid})
            .Output;
    }
    COMMAND_RESULT Set(const char* community, const std::string& oid, const std::string& type,
                       const std::string& value) {
        return Run("/usr/bin/snmpset",
                   {"-v2c", "-c", community, "-On", "-t", "3", Agent(), oid, type, value});
    }
    // The walk's object lines (without the end-of-view note); program snmpwalk (GETNEXT) or
    // snmpbulkwalk (GETBULK).
    std::string Walk(const std::string& oid = "1.3.6.1.2.1.33",
                     const std::string& program = "/usr/bin/snmpwalk") {
        std::istringstream in(
            Run(program, {"-v2c", "-c", READ_COMMUNITY, "-On", "-t", "3", Agent(), oid}).Output);
        std::string lines, line;
        while (std::getline(in, line))
            if (line.rfind(".1.3.6.1.2.1.33.", 0) == 0 &&
                line.find("No more variables") == std::string::npos)
                lines += line + "\n";
        return lines;
    }
    std::string TrapLog() const { return ReadFile(TrapLogPath()); }

    void Stop(AgentProcess& process) {
        if (process.pid <= 0 || process.status >= 0) return;
        ::kill(process.pid, SIGTERM);
        process.Wait();
    }

    fs::path Socket() const { return box.root / "agentx"; }
    fs::path TrapLogPath() const { return box.root / "snmptrapd.log"; }

    AgentSandbox& box;
    int agentPort = 0;
    int trapPort = 0;
    AgentProcess trapd, snmpd, mibbridged;
    fs::path mibbridgedOutput;
};

} // namespace mib_test
