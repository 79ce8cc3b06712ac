// The rig of the agent's UDP tests: a private block, the agent clock set by the test, the agent's
// sockets on ports the kernel picks, and a scripted peer on loopback.
#pragma once

#include "agent/agent_threads.h"
#include "agent/network/network_cycle.h"
#include "agent/network/remote_devices.h"
#include "agent/network/remote_request.h"
#include "agent/network/udp_server.h"
#include "common/block/shared_memory.h"
#include "common/config/ini_structure.h"
#include "common/language_texts.h"
#include "common/protocol/udp_protocol.h"
#include "platform/udp_socket.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

inline constexpr int RIG_WAIT_MS = 2000; // every loopback datagram has arrived by then
inline constexpr int RIG_QUIET_MS = 100; // how long "nothing came" is watched for

inline constexpr DWORD RIG_START_TIME = 1000000;

class UdpRig : public ::testing::Test {
  protected:
    void SetUp() override {
        block = std::make_unique<TSharedMemory>(SM_MODE_PRIVATE);
        ASSERT_TRUE(SMHeader);
        std::memset(&INI, 0, sizeof INI);
        AllocTexts();
        AgentTime = RIG_START_TIME;
        peer = UDP_OpenSocket(0);
        ASSERT_GT(peer, 0);
        peerPort = UDP_SocketPort(peer);
    }
    void TearDown() override {
        UDP_ClosePorts();
        UDP_CloseSocket(peer);
        NoComm = false;
        AgentTime = 0;
        RemoteTarget = 0xFFFF;
        LastPolledDevice = SM_DEV_COUNT - 1;
        RemoteDeviceCount = 0;
        block.reset();
    }

    // The agent's server socket, on a port the kernel picks.
    void OpenServer() {
        PassiveSocket = UDP_OpenSocket(0);
        ASSERT_GT(PassiveSocket, 0);
        serverPort = UDP_SocketPort(PassiveSocket);
        ASSERT_GT(serverPort, 4);
    }

    SM_DEV& Record(int index) { return *SMDevices[index]; }
    void Configure(int index, const char* name, BYTE type, BYTE connection = 0) {
        SM_DEV& dev = Record(index);
        UDP_SetText(dev.Name, name);
        dev.DeviceType = type;
        dev.Connection = connection;
    }

    // A request from the peer to the agent's server socket.
    void Ask(WORD type, WORD dev, WORD password = 0, const void* payload = nullptr,
             std::size_t length = 0) {
        ASSERT_EQ(UDP_SendRequest(peer, type, "127.0.0.1", dev, payload, length, CONN_TCPIP,
                                  password, serverPort),
                  UDP_SEND_OK);
    }
    // Raw bytes of any length from the peer to a port of this host.
    void SendRaw(const void* data, std::size_t length, WORD port) {
        ASSERT_EQ(UdpSocketSendTo(peer, {Loopback(), port}, data, length), 0);
    }

    // Lets socket take in one datagram, once one has arrived.
    static void ReceiveOne(int socket) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(RIG_WAIT_MS);
        while (UDP_Receive(socket) == UDP_RECEIVE_NOTHING) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "no datagram arrived";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The next datagram for socket, parsed; false when none came in time.
    static bool Take(int socket, UDP_DATAGRAM& parsed, UDP_RECEIVED* received = nullptr,
                     int waitMs = RIG_WAIT_MS) {
        UDP_RECEIVED own;
        UDP_RECEIVED& r = received ? *received : own;
        if (UDP_ReceiveDatagram(socket, r, waitMs) != 0) return false;
        EXPECT_EQ(UDP_ParseDatagram(r.Datagram.Data, r.Datagram.Length, parsed), UDP_PARSE_OK);
        return true;
    }
    static bool Quiet(int socket) {
        UDP_DATAGRAM parsed;
        return !Take(socket, parsed, nullptr, RIG_QUIET_MS);
    }

    static DWORD Loopback() {
        const BYTE bytes[4] = {127, 0, 0, 1};
        DWORD addr;
        std::memcpy(&addr, bytes, 4);
        return addr;
    }

    std::unique_ptr<TSharedMemory> block;
    int peer = 0;
    WORD peerPort = 0;
    WORD serverPort = 0;
};
