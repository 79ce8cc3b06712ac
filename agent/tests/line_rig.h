// An agent, run as a console program in its own sandbox, polling devices on a line that
// upssim simulates: the configuration with those devices in place of the sample's one, the
// simulator's control lines and the agent's block.
#pragma once

#include "agent_process.h"

#include "common/shared_memory.h"
#include "tools/upssim/sim_process.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace agent_test {

struct LINE_DEVICE {
    std::string Sim; // upssim's description, e.g. "21:1:crc"
    std::string Name;
    std::string Type; // the product code that gives the device family
    BYTE Address = 0;
};

// A setting of the configuration: "Section/Key" and its value.
using INI_SETTING = std::pair<std::string, std::string>;

// Sets an existing key of a section in an ini text; false when the section or key is missing.
inline bool SetIniKey(std::string& text, const std::string& sectionKey, const std::string& value) {
    size_t slash = sectionKey.find('/');
    std::string section = "[" + sectionKey.substr(0, slash) + "]";
    std::string key = sectionKey.substr(slash + 1);
    size_t start = text.find(section);
    if (start == std::string::npos) return false;
    size_t at = text.find("\n" + key + "=", start);
    if (at == std::string::npos || at > text.find("\n[", start + 1)) return false;
    size_t end = text.find_first_of("\r\n", at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    return true;
}

// The [UPS_NN] sections of the devices on the port, numbered from 00. Keys left out read as
// 0, so none of them shuts the computer or the UPS down.
inline std::string DeviceSections(const std::vector<LINE_DEVICE>& devices,
                                  const std::string& port) {
    std::string text;
    for (size_t i = 0; i < devices.size(); ++i) {
        char header[32];
        std::snprintf(header, sizeof header, "[UPS_%02zu]", i);
        const LINE_DEVICE& d = devices[i];
        text += std::string(header) + "\nName=\"" + d.Name + "\"\nType=\"" + d.Type +
                "\"\nConnection=0\nPort=\"" + port + "\"\nAddress=" + std::to_string(d.Address) +
                "\nDevice=1\n\n";
    }
    return text;
}

// Puts the sections in place of the sample's [UPS_00]; false when it has none.
inline bool ReplaceSampleDevice(std::string& text, const std::string& sections) {
    size_t start = text.find("[UPS_00]");
    if (start == std::string::npos) return false;
    size_t end = text.find("\n[", start);
    text.replace(start, end == std::string::npos ? end : end + 1 - start, sections);
    return true;
}

class LineRig {
  public:
    LineRig() { ::setenv("KESTREL_INSTANCE", box.instance.c_str(), 1); }
    ~LineRig() {
        if (agent.pid > 0 && agent.status < 0) {
            ::kill(agent.pid, SIGTERM);
            agent.Wait();
        }
        block.reset();
        sim.Stop();
        ::unsetenv("KESTREL_INSTANCE");
    }
    LineRig(const LineRig&) = delete;
    LineRig& operator=(const LineRig&) = delete;

    // Starts the simulator with the devices; "" when it runs, else why not.
    std::string StartSimulator(const std::vector<LINE_DEVICE>& line) {
        devices = line;
        fs::path dir = box.root / "sim";
        fs::create_directories(dir);
        std::vector<std::string> specs;
        for (const LINE_DEVICE& d : devices) specs.push_back(d.Sim);
        return sim.Start(UPSSIM_PROGRAM, dir.string(), specs) ? "" : "upssim did not start";
    }
    // Writes the configuration (the devices on the simulator's line, then the settings) and
    // starts the agent; "" once its block shows the devices and a poll has reached the line.
    std::string StartAgent(const std::vector<INI_SETTING>& settings = {}) {
        fs::path ini = box.DataFolder() / "kestrel.ini";
        std::string text = ReadFile(ini);
        if (!ReplaceSampleDevice(text, DeviceSections(devices, sim.SlavePath())))
            return "the sample configuration has no [UPS_00]";
        for (const auto& [key, value] : settings)
            if (!SetIniKey(text, key, value)) return "no key " + key + " in the sample";
        std::ofstream(ini, std::ios::binary) << text;
        agent = box.Start({"-debug"});
        bool up = WaitUntil([&] {
            return (block || OpenBlock()) &&
                   block->GetDevice(static_cast<int>(devices.size()) - 1)->Name[0] != '\0' &&
                   !sim.Frames().empty();
        });
        return up ? "" : "the agent did not poll the line:\n" + AgentOutput();
    }
    std::string Start(const std::vector<LINE_DEVICE>& line,
                      const std::vector<INI_SETTING>& settings = {}) {
        std::string failure = StartSimulator(line);
        return failure.empty() ? StartAgent(settings) : failure;
    }

    const SM_DEV& Dev(int i) const { return *block->GetDevice(i); }
    std::string Control(const std::string& line) const { return sim.Control(line); }
    size_t FrameCount() const { return sim.Frames().size(); }
    std::string AgentOutput() const { return ReadFile(box.Output()); }
    // Stops the agent with SIGTERM; its exit code.
    int StopAgent() {
        ::kill(agent.pid, SIGTERM);
        return agent.Wait();
    }

    AgentSandbox box;
    SimProcess sim;
    AgentProcess agent;
    std::unique_ptr<TSharedMemory> block;

  private:
    bool OpenBlock() {
        block = std::make_unique<TSharedMemory>(SM_MODE_OPEN);
        if (!block->IsOk()) block.reset();
        return block != nullptr;
    }
    std::vector<LINE_DEVICE> devices;
};

} // namespace agent_test
