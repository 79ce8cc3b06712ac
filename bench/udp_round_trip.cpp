// The agent's UDP server on loopback: the round trip of GET_STATUS (median and maximum over
// 1,000 requests, the server taking each datagram as soon as it arrives), and the network
// thread's CPU time while one client asks once a second and the step runs every 250 ms.
#include "agent/agent_threads.h"
#include "agent/network_cycle.h"
#include "common/ini_structure.h"
#include "common/shared_memory.h"
#include "common/udp_protocol.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int REQUESTS = 1000;
constexpr int WAIT_MS = 2000;

// A private block with one device and the agent's server socket.
class Server {
  public:
    Server() : block(SM_MODE_PRIVATE) {
        std::memset(&INI, 0, sizeof INI);
        UDP_SetText(SMDevices[0]->Name, "Bench UPS");
        UDP_SetText(SMDevices[0]->CurrentStateText, "On line");
        PassiveSocket = UDP_OpenSocket(0);
        port = UDP_SocketPort(PassiveSocket);
        client = UDP_OpenSocket(0);
    }
    ~Server() {
        UDP_CloseSocket(client);
        UDP_ClosePorts();
    }
    bool Ask() const {
        return UDP_SendRequest(client, GET_STATUS, "127.0.0.1", 1, nullptr, 0, CONN_TCPIP, 0,
                               port) == UDP_SEND_OK;
    }
    bool Answered() const {
        UDP_RECEIVED received;
        return UDP_ReceiveDatagram(client, received, WAIT_MS) == 0 &&
               received.Datagram.Length == UDP_HEADER_SIZE + sizeof(UDP_STATUS);
    }

  private:
    TSharedMemory block;
    WORD port = 0;
    int client = 0;
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void GetStatusRoundTrip(benchmark::State& state) {
    Server server;
    std::atomic<bool> stop{false};
    std::thread serving([&] {
        while (!stop) UDP_ReceiveNested(PassiveSocket, 50);
    });
    std::vector<double> micros;
    micros.reserve(REQUESTS);
    for (auto _ : state) {
        auto start = Clock::now();
        if (!server.Ask() || !server.Answered()) {
            state.SkipWithError("no answer");
            break;
        }
        std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
    }
    stop = true;
    serving.join();
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
}
BENCHMARK(GetStatusRoundTrip)->Iterations(REQUESTS)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The network thread as the agent runs it: a step every 250 ms; one request a second.
void NetworkStepCpu(benchmark::State& state) {
    constexpr int SECONDS = 10;
    Server server;
    std::atomic<bool> stop{false};
    std::atomic<double> cpu{0};
    std::thread network([&] {
        double start = ThreadCpuSeconds();
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            SetAgentTime();
            NetworkCycle();
        }
        cpu = ThreadCpuSeconds() - start;
    });
    int answered = 0;
    for (auto _ : state) {
        for (int i = 0; i < SECONDS; ++i) {
            auto next = Clock::now() + std::chrono::seconds(1);
            if (server.Ask() && server.Answered()) ++answered;
            std::this_thread::sleep_until(next);
        }
    }
    stop = true;
    network.join();
    state.counters["answered"] = answered;
    state.counters["cpu_percent"] = 100.0 * cpu / SECONDS;
}
BENCHMARK(NetworkStepCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
