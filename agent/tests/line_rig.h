// An agent, run as a console program in its own sandbox, polling devices on a line that
// upssim simulates: the configuration with those devices in place of the sample's one, the
// simulator's control lines and the agent's block.
#pragma once

#include "agent_process.h"

#include "common/block/shared_memory.h"
#include "tools/upssim/line_config.h"
#include "tools/upssim/sim_process.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace agent_test {

// A setting of the configuration: "Section/Key" and its value.
using INI_SETTING = std::pair<std::string, std::string>;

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

    // Starts the simulator with the devices; "" when it runs, else why not. With a link path
    // the line is reached through that symbolic link, which a restarted simulator takes over.
    std::string StartSimulator(const std::vector<LINE_DEVICE>& line,
                               const std::string& linkPath = "") {
        devices = line;
        link = linkPath;
        fs::path dir = box.root / "sim";
        fs::create_directories(dir);
        std::vector<std::string> deviceOptions;
        for (const LINE_DEVICE& d : devices) deviceOptions.push_back(d.Sim);
        std::vector<std::string> options;
        if (!link.empty()) options = {"--link", link};
        return sim.Start(UPSSIM_PROGRAM, dir.string(), deviceOptions, options)
                   ? ""
                   : "upssim did not start";
    }
    // Writes the configuration (the devices on the simulator's line, then the settings) and
    // starts the agent (with agentArgs); "" once its block shows the devices and a poll has
    // reached the line.
    std::string StartAgent(const std::vector<INI_SETTING>& settings = {}) {
        fs::path ini = box.DataFolder() / "kestrel.ini";
        std::string text = ReadFile(ini);
        std::string devicePort = !port.empty() ? port : !link.empty() ? link : sim.SlavePath();
        if (!ReplaceSampleDevice(text, DeviceSections(devices, devicePort)))
            return "the sample configuration has no [UPS_00]";
        for (const auto& [key, value] : settings)
            if (!SetIniKey(text, key, value)) return "no key " + key + " in the sample";
        std::ofstream(ini, std::ios::binary) << text;
        agent = box.Start(agentArgs, program);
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

    // The agent's command line: a console run unless a test needs the service run (which
    // asks no confirmation before a system shutdown).
    std::vector<std::string> agentArgs{"-debug"};
    AgentSandbox box;
    // The agent to run, and the devices' port (empty: the simulator's line).
    std::string program = AgentSandbox::Program();
    std::string port;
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
    std::string link;
};

} // namespace agent_test
