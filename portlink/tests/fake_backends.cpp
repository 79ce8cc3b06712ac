/*
 * Plays both kinds of adapter in memory for the tests. A test thread sets devices, queues input
 * and names failing calls, while the library's threads make the backend calls that consume and
 * record them. One mutex in each fake guards all this; it is not recursive, so methods finish
 * their calls to Record, Fails or NextInput before locking it themselves.
 */
#include "portlink/tests/fake_backends.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

FakeHid TestHid;
FakeFtdi TestFtdi;

// Has the same signature as the shipped definition, so a program links one or the other, and the
// library code runs unchanged on the fakes.
USB_BACKENDS PortlinkBackends() {
    return {&TestHid, &TestFtdi};
}

std::string Hex(const std::uint8_t* bytes, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Room for a space, two digits and the closing zero; the first byte gets no space, so 0x00
        // and 0x30 give "00 30".
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

std::vector<std::string> FakeRecord::Calls() {
    std::lock_guard guard(lock);
    return calls;
}

void FakeRecord::ClearCalls() {
    std::lock_guard guard(lock);
    calls.clear();
}

// The name keeps failing on every call until Heal or Reset removes it.
void FakeRecord::Fail(const std::string& name) {
    std::lock_guard guard(lock);
    failing.insert(name);
}

void FakeRecord::Heal(const std::string& name) {
    std::lock_guard guard(lock);
    failing.erase(name);
}

void FakeRecord::Queue(const BYTES& bytes) {
    std::lock_guard guard(lock);
    input.push_back(bytes);
    queued.notify_all();
}

bool FakeRecord::InputLeft() {
    std::lock_guard guard(lock);
    return !input.empty();
}

bool FakeRecord::Drained() {
    std::lock_guard guard(lock);
    // If read 5 takes the last input, both counters are 5 and this is false; it turns true when
    // read 6 begins, which shows the reader has come back from handling read 5.
    return input.empty() && readsBegun > lastTaken;
}

bool FakeRecord::Reading() {
    std::lock_guard guard(lock);
    return reading;
}

int FakeRecord::ReadsBegun() {
    std::lock_guard guard(lock);
    return readsBegun;
}

// The read counters run on across a reset, so a test should compare them with an earlier value and
// not with zero.
void FakeRecord::Reset() {
    std::lock_guard guard(lock);
    calls.clear();
    failing.clear();
    input.clear();
}

void FakeRecord::Record(const std::string& call) {
    std::lock_guard guard(lock);
    calls.push_back(call);
}

bool FakeRecord::Fails(const std::string& name) {
    std::lock_guard guard(lock);
    return failing.count(name) != 0;
}

bool FakeRecord::NextInput(BYTES& next, int limitMs) {
    std::unique_lock guard(lock);
    ++readsBegun;
    reading = true;
    bool came =
        queued.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return !input.empty(); });
    if (came) {
        next = input.front();
        input.pop_front();
        lastTaken = readsBegun;
    }
    reading = false;
    return came;
}

void FakeHid::Reset() {
    FakeRecord::Reset();
    // FakeRecord::Reset has released the lock by now, so SetDevices can take it.
    SetDevices({});
}

void FakeHid::SetDevices(const std::vector<HID_DEVICE_INFO>& devices) {
    std::lock_guard guard(lock);
    listed = devices;
}

bool FakeHid::Enumerate(std::vector<HID_DEVICE_INFO>& devices) {
    if (Fails("enumerate")) return false;
    std::lock_guard guard(lock);
    devices = listed;
    return true;
}

bool FakeHid::Open(const std::string& path) {
    Record("open " + path);
    return !Fails("open");
}

int FakeHid::Read(std::uint8_t* report, int size, int limitMs) {
    if (Fails("read")) return -1;
    BYTES next;
    if (!NextInput(next, limitMs)) return 0;
    // The queued entry is already removed, so what exceeds size is lost: 80 bytes read into 64
    // drop 16.
    int count = std::min(size, static_cast<int>(next.size()));
    std::memcpy(report, next.data(), static_cast<std::size_t>(count));
    return count;
}

int FakeHid::Write(const std::uint8_t* report, int size) {
    // Recorded before the failure checks, so a test sees failed attempts too.
    Record("write " + Hex(report, size));
    if (Fails("write")) return USB_WRITE_FAILED;
    if (Fails("write-late")) return USB_WRITE_TIMED_OUT;
    // Reports one byte fewer than asked, which lets a test tell a partial write from an error or a
    // timeout.
    if (Fails("write-short")) return size - 1;
    return size;
}

int FakeHid::GetFeature(std::uint8_t*, int size) {
    Record("get feature");
    return Fails("get feature") ? -1 : size;
}

int FakeHid::SendFeature(const std::uint8_t* report, int size) {
    Record("send feature " + Hex(report, size));
    return Fails("send feature") ? -1 : size;
}

void FakeHid::Close() {
    Record("close");
}

void FakeHid::Pause(int ms) {
    // Only records the length and does not sleep, so tests can check the pauses without waiting
    // for them.
    Record("pause " + std::to_string(ms));
}

void FakeFtdi::Reset() {
    FakeRecord::Reset();
    std::lock_guard guard(lock);
    listed.clear();
    written.clear();
}

void FakeFtdi::SetDevices(const std::vector<FTDI_DEVICE_INFO>& devices) {
    std::lock_guard guard(lock);
    listed = devices;
}

BYTES FakeFtdi::Written() {
    std::lock_guard guard(lock);
    return written;
}

int FakeFtdi::Count() {
    if (Fails("count")) return -1;
    std::lock_guard guard(lock);
    return static_cast<int>(listed.size());
}

bool FakeFtdi::List(std::vector<FTDI_DEVICE_INFO>& devices) {
    if (Fails("list")) return false;
    std::lock_guard guard(lock);
    devices = listed;
    return true;
}

// Takes the full record text and the shorter name to fail by: "baud 9600" is recorded, but
// Fail("baud") makes it fail at any rate.
bool FakeFtdi::Step(const std::string& call, const std::string& name) {
    Record(call);
    return !Fails(name);
}

bool FakeFtdi::Open(int index, bool detach) {
    // Open(2, true) records "open 2 detach", and Open(2, false) just "open 2".
    return Step("open " + std::to_string(index) + (detach ? " detach" : ""), "open");
}

bool FakeFtdi::SetBaudRate(int baud) {
    return Step("baud " + std::to_string(baud), "baud");
}

bool FakeFtdi::SetTimeouts(int readMs, int writeMs) {
    return Step("timeouts " + std::to_string(readMs) + " " + std::to_string(writeMs), "timeouts");
}

bool FakeFtdi::SetFlowControl(bool on, std::uint8_t xon, std::uint8_t xoff) {
    // The values 0x11 and 0x13 with on set are recorded as "flow on 11 13".
    return Step(std::string("flow ") + (on ? "on " : "off ") + Hex(&xon, 1) + " " + Hex(&xoff, 1),
                "flow");
}

bool FakeFtdi::SetDataCharacteristics(int bits, int stopBits, int parity) {
    return Step("data " + std::to_string(bits) + " " + std::to_string(stopBits) + " " +
                    std::to_string(parity),
                "data");
}

int FakeFtdi::Read(std::uint8_t* buffer, int size) {
    if (Fails("read")) return -1;
    BYTES next;
    // The adapter answers within one read slice; an empty read comes back at once here.
    if (!NextInput(next, 0)) return 0;
    int count = std::min(size, static_cast<int>(next.size()));
    std::memcpy(buffer, next.data(), static_cast<std::size_t>(count));
    return count;
}

int FakeFtdi::Write(const std::uint8_t* bytes, int size) {
    Record("write " + Hex(bytes, size));
    if (Fails("write")) return USB_WRITE_FAILED;
    // A short write keeps all but the last byte, so Written matches the count returned; a failed
    // write has already left without storing anything.
    int count = Fails("write-short") ? size - 1 : size;
    std::lock_guard guard(lock);
    written.insert(written.end(), bytes, bytes + count);
    return count;
}

void FakeFtdi::Close() {
    Record("close");
}

// Sleeps one millisecond whatever length is asked, which gives other threads a turn without
// slowing the tests.
void FakeFtdi::Pause(int) {
    // The reader's idle pause is not recorded: it comes too often to tell anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
