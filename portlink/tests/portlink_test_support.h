// The library's exports on the fake backends: a fixture that starts every test with no
// adapter and ends it with the final close, and the adapters the tests put in place.
#pragma once

#include "common/portlink_exports.h"
#include "portlink/tests/fake_backends.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

inline const HID_DEVICE_INFO HID_KIND0{"/dev/hidraw10", 0x0A6D, 0x0005, 1};
inline const HID_DEVICE_INFO HID_KIND1{"/dev/hidraw11", 0x04B4, 0x5500, 1};
inline const HID_DEVICE_INFO HID_KIND2{"/dev/hidraw12", 0x0665, 0x5161, 1};
inline const HID_DEVICE_INFO HID_KEYBOARD{"/dev/hidraw0", 0x046D, 0xC31C, 1};
inline const FTDI_DEVICE_INFO FT230X{0x04036015, "DK0AB1CD", "FT230X Basic UART", true};
inline const FTDI_DEVICE_INFO OTHER_FTDI{0x04036001, "A600XYZ", "FT232R USB UART", false};
inline const FTDI_DEVICE_INFO CONSOLE_FTDI{0x04036001, "A600CON", "FT232R USB UART", true};

// Waits for what another thread brings about; false when it never comes (the limit only
// keeps a broken run from hanging).
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline BYTES Frame(const std::string& text) {
    return BYTES(text.begin(), text.end());
}

struct PortlinkTest : ::testing::Test {
    void SetUp() override {
        TestHid.Reset();
        TestFtdi.Reset();
    }
    void TearDown() override { USB_COM_Close(0); }

    // USB_COM_Init with the console trace on; what it traced goes to trace.
    int Init() {
        testing::internal::CaptureStdout();
        int result = USB_COM_Init(1, 0, "");
        trace = testing::internal::GetCapturedStdout();
        return result;
    }
    // Sends a frame (with the room for the closing zero the export needs); its result.
    int Send(const BYTES& frame) {
        BYTES buffer = frame;
        buffer.push_back(0xEE);
        testing::internal::CaptureStdout();
        int result = Send_USB_Packet(buffer.data(), static_cast<int>(frame.size()));
        trace = testing::internal::GetCapturedStdout();
        EXPECT_EQ(buffer.back(), 0) << "the closing zero";
        return result;
    }
    // The recorded calls that begin with prefix.
    static std::vector<std::string> CallsOf(FakeRecord& fake, const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& c : fake.Calls())
            if (c.rfind(prefix, 0) == 0) found.push_back(c);
        return found;
    }
    // Collects received bytes until count have come.
    static BYTES Collect(std::size_t count) {
        BYTES got;
        WaitFor([&] {
            std::uint8_t packet[PORTLINK_PACKET_MAX];
            int n = Get_USB_Packet(packet);
            got.insert(got.end(), packet, packet + n);
            return got.size() >= count;
        });
        return got;
    }

    std::string trace;
};
