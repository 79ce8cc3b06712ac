// Backends that play adapters for the tests in process: they list what the test put there,
// replay its input as reads, record every call, and fail the calls the test names.
#pragma once

#include "portlink/usb_backends.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using BYTES = std::vector<std::uint8_t>;

// Hex bytes "00 30 41" for the call records.
std::string Hex(const std::uint8_t* bytes, int count);

// What both fakes share: the call record, failing calls and queued input.
class FakeRecord {
  public:
    // Every call so far, one entry each ("write 00 37 ...", "pause 70", "open 2").
    std::vector<std::string> Calls();
    void ClearCalls();
    // Calls named here fail (name as it starts the record: "open", "write", "baud").
    void Fail(const std::string& name);
    void Heal(const std::string& name);
    // Input for the reads, one read each.
    void Queue(const BYTES& input);
    bool InputLeft();
    // All input was read and handled: a later read has begun since the last input was taken.
    bool Drained();
    // Whether a read is waiting inside the backend now, and how many reads began.
    bool Reading();
    int ReadsBegun();
    void Reset();

  protected:
    void Record(const std::string& call);
    bool Fails(const std::string& name);
    // Takes the next queued input, waiting up to limitMs for one; false when none came.
    bool NextInput(BYTES& input, int limitMs);

    std::mutex lock;
    std::condition_variable queued;
    std::vector<std::string> calls;
    std::set<std::string> failing;
    std::deque<BYTES> input;
    bool reading = false;
    int readsBegun = 0;
    int lastTaken = 0;
};

class FakeHid final : public HidBackend, public FakeRecord {
  public:
    void Reset();
    void SetDevices(const std::vector<HID_DEVICE_INFO>& devices);
    bool Enumerate(std::vector<HID_DEVICE_INFO>& devices) override;
    bool Open(const std::string& path) override;
    int Read(std::uint8_t* report, int size, int limitMs) override;
    int Write(const std::uint8_t* report, int size) override;
    int GetFeature(std::uint8_t* report, int size) override;
    int SendFeature(const std::uint8_t* report, int size) override;
    void Close() override;
    void Pause(int ms) override;

  private:
    std::vector<HID_DEVICE_INFO> listed;
};

class FakeFtdi final : public FtdiBackend, public FakeRecord {
  public:
    void Reset();
    void SetDevices(const std::vector<FTDI_DEVICE_INFO>& devices);
    // Every byte written so far.
    BYTES Written();
    int Count() override;
    bool List(std::vector<FTDI_DEVICE_INFO>& devices) override;
    bool Open(int index, bool detach) override;
    bool SetBaudRate(int baud) override;
    bool SetTimeouts(int readMs, int writeMs) override;
    bool SetFlowControl(bool on, std::uint8_t xon, std::uint8_t xoff) override;
    bool SetDataCharacteristics(int bits, int stopBits, int parity) override;
    int Read(std::uint8_t* buffer, int size) override;
    int Write(const std::uint8_t* bytes, int size) override;
    void Close() override;
    void Pause(int ms) override;

  private:
    bool Step(const std::string& call, const std::string& name);
    std::vector<FTDI_DEVICE_INFO> listed;
    BYTES written;
};

extern FakeHid TestHid;
extern FakeFtdi TestFtdi;
