/*
 * Drives FTDI adapters through one libftdi context, created on first need, and one device list.
 * Count builds the list; List describes its entries and Open picks one by position, so an index
 * holds only until the next Count or Release. The line settings then act on the context that Open
 * used. Close ends the USB session but keeps context and list, while Release frees both.
 */
#include "portlink/libftdi_backend.h"

#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>
#include <type_traits>

namespace {

constexpr int TEXT_MAX = 64;
constexpr int INTERFACE_0 = 0;

class Libftdi final : public FtdiBackend {
  public:
    int Count() override {
        if (!Context()) return -1;
        // ftdi_usb_find_all overwrites the pointer, so the previous list has to be freed before
        // it. The ids 0, 0 make libftdi look for its built-in set of FTDI devices.
        Forget();
        int count = ftdi_usb_find_all(context, &list, 0, 0);
        return count < 0 ? -1 : count;
    }
    bool List(std::vector<FTDI_DEVICE_INFO>& devices) override {
        devices.clear();
        for (ftdi_device_list* d = list; d; d = d->next) {
            FTDI_DEVICE_INFO info;
            libusb_device_descriptor descriptor{};
            // A failure midway returns false with the entries gathered so far still in devices.
            if (libusb_get_device_descriptor(d->dev, &descriptor) != 0) return false;
            // Vendor in the high half, product in the low: 0x0403 and 0x6015 give 0x04036015.
            info.ID = static_cast<std::uint32_t>(descriptor.idVendor) << 16 | descriptor.idProduct;
            char manufacturer[TEXT_MAX] = {}, description[TEXT_MAX] = {}, serial[TEXT_MAX] = {};
            if (ftdi_usb_get_strings(context, d->dev, manufacturer, TEXT_MAX, description, TEXT_MAX,
                                     serial, TEXT_MAX) < 0)
                return false;
            info.Description = description;
            info.SerialNumber = serial;
            info.KernelDriver = KernelDriverActive(d->dev);
            devices.push_back(info);
        }
        return true;
    }
    bool Open(int index, bool detach) override {
        ftdi_device_list* d = list;
        // Index 0 takes no step and 2 takes two; running off the end leaves d null, which fails
        // below.
        for (int i = 0; d && i < index; ++i) d = d->next;
        if (!d || !Context()) return false;
        // ftdi_usb_open_dev reads this mode while claiming the interface, so it must be set before
        // the open.
        context->module_detach_mode = detach ? AUTO_DETACH_SIO_MODULE : DONT_DETACH_SIO_MODULE;
        open = ftdi_usb_open_dev(context, d->dev) == 0;
        return open;
    }
    bool SetBaudRate(int baud) override { return ftdi_set_baudrate(context, baud) == 0; }
    bool SetTimeouts(int readMs, int writeMs) override {
        // libftdi applies these fields to later transfers; nothing goes to the device here, so the
        // call cannot fail.
        context->usb_read_timeout = readMs;
        context->usb_write_timeout = writeMs;
        return true;
    }
    bool SetFlowControl(bool on, std::uint8_t xon, std::uint8_t xoff) override {
        if (on) return ftdi_setflowctrl_xonxoff(context, xon, xoff) == 0;
        return ftdi_setflowctrl(context, SIO_DISABLE_FLOW_CTRL) == 0;
    }
    bool SetDataCharacteristics(int bits, int stopBits, int parity) override {
        return ftdi_set_line_property(context, static_cast<ftdi_bits_type>(bits),
                                      static_cast<ftdi_stopbits_type>(stopBits),
                                      static_cast<ftdi_parity_type>(parity)) == 0;
    }
    int Read(std::uint8_t* buffer, int size) override {
        int got = open ? ftdi_read_data(context, buffer, size) : -1;
        return got < 0 ? -1 : got;
    }
    int Write(const std::uint8_t* bytes, int size) override {
        if (!open) return USB_WRITE_FAILED;
        int written = ftdi_write_data(context, bytes, size);
        return written < 0 ? USB_WRITE_FAILED : written;
    }
    void Close() override {
        if (open) ftdi_usb_close(context);
        open = false;
    }
    void Release() override {
        // The list goes before the context, because its entries refer to devices of the libusb
        // session that ftdi_free shuts down.
        Forget();
        if (context) ftdi_free(context);
        context = nullptr;
    }

  private:
    bool Context() {
        if (!context) context = ftdi_new();
        return context != nullptr;
    }
    void Forget() {
        if (list) ftdi_list_free(&list);
        list = nullptr;
    }
    // Whether the kernel's serial driver has the device's interface; a device we cannot ask
    // counts as held.
    bool KernelDriverActive(libusb_device* device) {
        libusb_device_handle* handle = nullptr;
        if (libusb_open(device, &handle) != 0) return true;
        int active = libusb_kernel_driver_active(handle, INTERFACE_0);
        libusb_close(handle);
        // libusb answers 1 for an attached driver, 0 for none and a negative code on error; errors
        // count as held too.
        return active != 0;
    }

    ftdi_context* context = nullptr;
    ftdi_device_list* list = nullptr;
    bool open = false;
};

Libftdi Backend;
static_assert(std::is_trivially_destructible_v<Libftdi>);

} // namespace

FtdiBackend& LibftdiBackend() {
    return Backend;
}
