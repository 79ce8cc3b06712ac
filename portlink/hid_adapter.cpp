/*
 * Carries serial frames over USB HID adapters of three kinds, which differ in report length and in
 * how they mark the used bytes. HidSearch opens the first known device and records its kind;
 * HidSend then packs frames with HidReports, and HidReadStep unpacks input reports into
 * Portlink.Received. Open, OpenPath and Kind describe the one open device: OpenKnown sets them
 * together and HidCloseDevice resets them together.
 */
#include "portlink/hid_adapter.h"

#include "portlink/portlink_state.h"
#include "portlink/portlink_trace.h"
#include "portlink/usb_backends.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace {

struct HID_KIND {
    std::uint16_t VendorID;
    std::uint16_t ProductID;
    int ReportLength; // input and output, report ID included
    int Group;        // frame bytes per full output report
};
// The position in this table is the kind, which the code also tests by number, so the order must
// stay. Beside the report ID, kind 0 has room for 4 frame bytes, kind 1 for a count byte and 7,
// and kind 2 for 8.
const HID_KIND HID_KINDS[] = {
    {0x0A6D, 0x0005, 5, 4},
    {0x04B4, 0x5500, 9, 7},
    {0x0665, 0x5161, 9, 8},
};
constexpr int FEATURE_LENGTH = 6;
// Bytes 1-4 little-endian: 1,200 baud.
constexpr std::uint8_t KIND1_SETUP[FEATURE_LENGTH] = {0x00, 0xB0, 0x04, 0x00, 0x00, 0x03};
// Equals KIND1_COUNT plus 7, the count byte of a full report; a remainder of 3 bytes is sent with
// 0x33.
constexpr std::uint8_t KIND1_FULL = 0x37;
constexpr std::uint8_t KIND1_COUNT = 0x30;
constexpr std::uint8_t KIND0_FILL = '0';
constexpr int REPORT_PAUSE_MS = 70;

// Atomic because the reader thread uses it while other code may open or close the device. At -1,
// HidReadStep returns without reading.
std::atomic<int> Kind{-1};
// Lets HidStillAttached recognise this very device in a new enumeration.
std::string OpenPath;
bool Open = false;

HidBackend& Hid() {
    return *PortlinkBackends().Hid;
}

int KindOf(const HID_DEVICE_INFO& info) {
    for (int k = 0; k < 3; ++k)
        if (HID_KINDS[k].VendorID == info.VendorID && HID_KINDS[k].ProductID == info.ProductID)
            return k;
    return -1;
}

// The bytes read are dropped; the call just traces whether the adapter answers. SetUpKind1 makes
// it before and after writing the setting.
void GetKind1Feature() {
    std::uint8_t feature[FEATURE_LENGTH] = {};
    if (Hid().GetFeature(feature, FEATURE_LENGTH) < 0) Trace("\n\rHidD_GetFeature error ! ");
}

// The kind-1 adapter's line runs at 1,200 baud once this feature report is written.
void SetUpKind1() {
    Trace("\n\rSet serial HID parameters (HidD_SetFeature) ");
    GetKind1Feature();
    if (Hid().SendFeature(KIND1_SETUP, FEATURE_LENGTH) < 0) Trace("\n\rHidD_SetFeature error ! ");
    GetKind1Feature();
}

bool OpenKnown(const HID_DEVICE_INFO& info, int kind) {
    Trace("\nOpen Hid Device");
    if (!Hid().Open(info.Path)) {
        Trace("\nClose Hid Device");
        return false;
    }
    Open = true;
    OpenPath = info.Path;
    Kind = kind;
    Tracef("\n - VendorID: %u", info.VendorID);
    if (kind == 1) SetUpKind1();
    return true;
}

// The bytes of an input report that carry frame bytes (hidapi leaves out the report ID).
void Unpack(int kind, const std::uint8_t* report, int size, const std::uint8_t*& from, int& count) {
    // Points into the caller's report and copies nothing, so the buffer must outlive the use of
    // from.
    from = report;
    count = 0;
    if (kind == 1) {
        // The count says how many follow, so zero bytes are data here.
        if (size < 1) return;
        from = report + 1;
        // The low three bits hold the count, limited to what arrived: 0x33 with 8 bytes read gives
        // 3, while 0x35 with 3 bytes read gives 2.
        count = std::min(report[0] & 0x07, size - 1);
        return;
    }
    // Kinds 0 and 2 carry no count: the bytes end at the first zero.
    int limit = kind == 0 ? std::min(size, 4) : size;
    while (count < limit && report[count] != 0) ++count;
}

} // namespace

// The kind must be 0 to 2, as it indexes the table unchecked. Ten bytes make three reports for
// kind 0 (2, 4 and 4 frame bytes) and two for kind 1 (7 and 3) or kind 2 (8 and 2). An empty frame
// makes none.
std::vector<HID_REPORT> HidReports(int kind, const std::uint8_t* frame, int length) {
    const int group = HID_KINDS[kind].Group;
    const int size = HID_KINDS[kind].ReportLength;
    const int full = length / group;
    const int rest = length % group;
    std::vector<HID_REPORT> reports;
    auto add = [&](const std::uint8_t* prefix, int prefixSize, const std::uint8_t* bytes,
                   int count) {
        // Starts zeroed, which supplies report ID 0 and the zero bytes after a short group.
        HID_REPORT r;
        r.Size = size;
        std::memcpy(r.Bytes + 1, prefix, static_cast<std::size_t>(prefixSize));
        std::memcpy(r.Bytes + 1 + prefixSize, bytes, static_cast<std::size_t>(count));
        reports.push_back(r);
    };
    const std::uint8_t fill[4] = {KIND0_FILL, KIND0_FILL, KIND0_FILL, KIND0_FILL};
    // Kind 0 leads with the partial group, filled up with "0" characters.
    int start = 0;
    if (kind == 0 && rest != 0) {
        // For ten bytes, rest is 2: this report holds "00" and the first two frame bytes, and the
        // full groups then begin at start = 2.
        add(fill, group - rest, frame, rest);
        start = rest;
    }
    const std::uint8_t full1 = KIND1_FULL;
    for (int i = 0; i < full; ++i) add(&full1, kind == 1 ? 1 : 0, frame + start + group * i, group);
    if (rest != 0 && kind != 0) {
        const std::uint8_t count = static_cast<std::uint8_t>(KIND1_COUNT + rest);
        // Kind 2 passes a prefix size of 0, so its count byte is not sent and the zeros behind the
        // data mark the end.
        add(&count, kind == 1 ? 1 : 0, frame + group * full, rest);
    }
    return reports;
}

bool HidSearch() {
    std::vector<HID_DEVICE_INFO> devices;
    if (!Hid().Enumerate(devices)) {
        Trace("\nError on EnumInterface");
        return false;
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        Tracef("\n Internal FindKnownDevice = %li", static_cast<long>(i));
        int kind = KindOf(devices[i]);
        // Only known adapters are opened: other HID devices are none of our business.
        if (kind >= 0 && OpenKnown(devices[i], kind)) return true;
    }
    // Also reached when a known adapter was listed but could not be opened, so HidDeviceOpen is
    // what tells whether one is in use.
    return true;
}

int HidKnownKind() {
    return Open ? Kind.load() : -1;
}

bool HidStillAttached() {
    std::vector<HID_DEVICE_INFO> devices;
    if (!Hid().Enumerate(devices)) return false;
    for (const HID_DEVICE_INFO& d : devices) {
        if (d.Path != OpenPath) continue;
        int kind = KindOf(d);
        if (kind < 0) return false;
        // Refreshed because the same path may now belong to an adapter of another kind, which
        // needs its own packing.
        Kind = kind;
        return true;
    }
    return false;
}

void HidCloseDevice() {
    if (!Open) return;
    Hid().Close();
    Open = false;
    OpenPath.clear();
    Kind = -1;
}

bool HidDeviceOpen() {
    return Open;
}

// Needs an open device, since Kind goes to HidReports as a table index. After a failed report the
// remaining ones are still sent, and the result is false.
bool HidSend(const std::uint8_t* frame, int length) {
    Tracef("\nUSB: Send_USB_Packet: WriteFile [%i]", length);
    bool all = true;
    for (const HID_REPORT& r : HidReports(Kind, frame, length)) {
        int written = Hid().Write(r.Bytes, r.Size);
        if (written == r.Size) {
            // Any complete write resets the counter, so it holds the failures in a row, across
            // frames too.
            Portlink.WriteFailures = 0;
            if (!ConsoleTrace() && LogTrace()) {
                const std::uint8_t* b = r.Bytes;
                Tracef("\nWrited: %li [%X %X %X %X %X %X %X %X %X]", static_cast<long>(written),
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]);
            }
        } else {
            // Failed and short writes count too: an unplugged adapter fails, it does not wait.
            ++Portlink.WriteFailures;
            all = false;
            if (written == USB_WRITE_TIMED_OUT)
                Trace("\nUSB Write Wait result: [258]");
            else
                Tracef("\nUSB write error:%i ", written);
        }
        // Follows each report, failed or not: a ten-byte frame on kind 0 makes three reports and
        // so 210 ms of pauses.
        Hid().Pause(REPORT_PAUSE_MS);
    }
    if (all) Trace(" OK ");
    return all;
}

void HidReadStep() {
    std::uint8_t area[INPUT_AREA] = {};
    // One copy for the whole step, so that the read length and the unpacking agree even if Kind
    // changes meanwhile.
    int kind = Kind;
    if (kind < 0) return;
    int size = Hid().Read(area, HID_KINDS[kind].ReportLength - 1, READ_SLICE_MS);
    // No report came within the slice. The read has already waited, so no pause is needed, unlike
    // after an error.
    if (size == 0) return;
    if (size < 0) {
        Trace("\nUSB read error ");
        Hid().Pause(IDLE_PAUSE_MS);
        return;
    }
    const std::uint8_t* from;
    int count;
    Unpack(kind, area, size, from, count);
    int held = Portlink.Received.Append(from, count);
    TraceInput(area, count, held);
}
