// A peer's GET_STATUS against the running agent: the built agent serves one simulated UPS
// with its UDP server on loopback, and a client asks it 1,000 times at random moments (so the
// requests fall at every phase of the agent's network step). Prints the median and maximum
// round trip beside the target.
//
//     udp_round_trip [--requests N]     (default 1000)
#include "bench/agent_sandbox.h"
#include "common/protocol/udp_protocol.h"
#include "platform/udp_socket.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr double TARGET_MEDIAN_MS = 1.0;
constexpr int WAIT_MS = 2000;

// A port that was free a moment ago, for the agent's server.
int FreePort() {
    int probe = UDP_OpenSocket(0);
    int port = probe > 0 ? UDP_SocketPort(probe) : 0;
    if (probe > 0) UDP_CloseSocket(probe);
    return port;
}

bool Answered(int client) {
    UDP_RECEIVED received;
    return UDP_ReceiveDatagram(client, received, WAIT_MS) == 0 &&
           received.Datagram.Length == UDP_HEADER_SIZE + sizeof(UDP_STATUS);
}

} // namespace

int main(int argc, char** argv) {
    int requests = 1000;
    if (argc == 3 && std::string(argv[1]) == "--requests")
        requests = std::max(1, std::atoi(argv[2]));
    const int port = FreePort();
    AgentSandbox box;
    if (port <= 0 || !box.SimulateLine({{"14:0", "Bench UPS", "MORVA1000000", 0}}) ||
        !box.Set("Network/Server", "1") || !box.Set("Network/Port", std::to_string(port)) ||
        !box.Start() || !Until([&] { return box.Dev(0).DataValid == 1; }, 60s)) {
        std::fprintf(stderr, "udp_round_trip: cannot set up the simulator and the agent\n");
        return 1;
    }
    int client = UDP_OpenSocket(0);
    std::mt19937 random(31415);
    std::uniform_int_distribution<int> pause(0, 20);
    std::vector<double> ms;
    for (int i = 0; i < requests; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        auto start = Clock::now();
        if (UDP_SendRequest(client, GET_STATUS, "127.0.0.1", 1, nullptr, 0, CONN_TCPIP, 0,
                            static_cast<WORD>(port)) != UDP_SEND_OK ||
            !Answered(client)) {
            std::fprintf(stderr, "udp_round_trip: request %d was not answered\n", i + 1);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    UDP_CloseSocket(client);
    std::sort(ms.begin(), ms.end());
    double median = ms[ms.size() / 2];
    std::printf("GET_STATUS round trip through the agent, loopback, %d requests: median %.3f ms, "
                "maximum %.3f ms, target median < %.0f ms: %s\n",
                requests, median, ms.back(), TARGET_MEDIAN_MS,
                median < TARGET_MEDIAN_MS ? "met" : "MISSED");
    return 0;
}
