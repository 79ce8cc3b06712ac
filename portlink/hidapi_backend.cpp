/*
 * Carries HidBackend's calls to hidapi through one device handle, which Open sets and Close
 * clears. While that handle is null, reads, writes and feature calls return a failure value
 * without reaching hidapi. Each Enumerate calls hid_init first, so a search after Release brings
 * hidapi up again.
 */
#include "portlink/hidapi_backend.h"

#include <hidapi/hidapi.h>
#include <type_traits>

namespace {

class Hidapi final : public HidBackend {
  public:
    bool Enumerate(std::vector<HID_DEVICE_INFO>& devices) override {
        devices.clear();
        if (hid_init() != 0) return false;
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next)
            devices.push_back(
                {d->path ? d->path : "", d->vendor_id, d->product_id, d->release_number});
        hid_free_enumeration(list);
        return true;
    }
    bool Open(const std::string& path) override {
        // Drops an earlier handle first; the assignment below would otherwise leak it.
        Close();
        device = hid_open_path(path.c_str());
        return device != nullptr;
    }
    int Read(std::uint8_t* report, int size, int limitMs) override {
        if (!device) return -1;
        // Returns 0 when limitMs passes without a report and -1 on error.
        return hid_read_timeout(device, report, static_cast<size_t>(size), limitMs);
    }
    int Write(const std::uint8_t* report, int size) override {
        if (!device) return USB_WRITE_FAILED;
        int written = hid_write(device, report, static_cast<size_t>(size));
        return written < 0 ? USB_WRITE_FAILED : written;
    }
    int GetFeature(std::uint8_t* report, int size) override {
        return device ? hid_get_feature_report(device, report, static_cast<size_t>(size)) : -1;
    }
    int SendFeature(const std::uint8_t* report, int size) override {
        return device ? hid_send_feature_report(device, report, static_cast<size_t>(size)) : -1;
    }
    void Close() override {
        if (device) hid_close(device);
        device = nullptr;
    }
    void Release() override { hid_exit(); }

  private:
    hid_device* device = nullptr;
};

Hidapi Backend;
// No destructor runs at exit or unload, so only Close and Release free anything.
static_assert(std::is_trivially_destructible_v<Hidapi>);

} // namespace

HidBackend& HidapiBackend() {
    return Backend;
}
