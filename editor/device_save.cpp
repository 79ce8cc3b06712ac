/*
 * Checks the values of the device page and writes them into one device entry. CheckDevice asks its
 * questions in a fixed order and stops at the first that fails, giving either a text slot or the
 * text that could not be read as a number. StoreDevice checks nothing itself, so it has to be
 * given a form that CheckDevice passed. Both see only a DEVICE_FORM, never a control.
 * IsSystemCabinet finds the devices whose shutdown fields belong to a CBX system, the case
 * keepShutdown is for.
 */
#include "editor/device_save.h"

#include "common/config/device_type.h"
#include "configui/address_check.h"
#include "editor/device_records.h"
#include "gui/number_reader.h"
#include "gui/text_rule.h"

#include <cstring>
#include <optional>

namespace {

constexpr qint64 FIELD_MAX = 65535; // the delays and device numbers are 16 bits wide
constexpr WORD UNUSED_DELAY = 5;    // what a rule that is off keeps in its field

// One numeric edit's check: a refusal gives text; a text that is no number fails the checks.
struct NumberCheck {
    DEVICE_CHECK* Result;
    bool operator()(const QString& text, qint64 lowest, int slot) const {
        switch (CheckFieldNumber(text, lowest)) {
        case FIELD_NUMBER::OK:
            return true;
        case FIELD_NUMBER::REFUSED:
            Result->Text = slot;
            return false;
        default:
            Result->Failed = true;
            Result->Unreadable = text;
            return false;
        }
    }
};

// The cast would turn 65536 into 0; CheckFieldNumber has refused such numbers before a field is
// stored.
WORD Number(const QString& text) {
    return static_cast<WORD>(ReadWholeNumber(text).value_or(0));
}

bool OtherLocalDevice(const INI_STRUCTURE& ini, int slot) {
    // The entry's own slot is skipped, so a local device can be saved again. A stored Connection
    // of 0 means local.
    for (int d = 0; d < MAX_UPS; ++d)
        if (d != slot && EntryUsed(ini.UPS[d].Name) && ini.UPS[d].Connection == 0) return true;
    return false;
}

// Checks 4-9: false at the first that fails, its outcome in result.
bool CheckConnection(const INI_STRUCTURE& ini, int slot, const DEVICE_FORM& form,
                     DEVICE_CHECK& result) {
    const NumberCheck number{&result};
    switch (form.Connection) {
    case CONNECT_LOCAL:
        if (OtherLocalDevice(ini, slot)) {
            result.Text = 250;
            return false;
        }
        // Port is also empty when "OTHER..." is selected and no free name was entered.
        if (form.PortItem < 0 || form.Port.isEmpty()) {
            result.Text = 267;
            return false;
        }
        return true;
    case CONNECT_REMOTE:
        // The address names the host polled: a name cut short or with spaces would name
        // another one, or none.
        if (!IsAgentAddress(form.IPAddress.toStdString())) {
            result.Text = 251;
            return false;
        }
        return number(form.RemoteDevice, 1, 252);
    case CONNECT_SNMP:
        if (form.SnmpAddress.isEmpty()) {
            result.Text = 251;
            return false;
        }
        return number(form.SnmpDevice, 1, 252);
    // CONNECT_NONE has nothing to check, as StoreDevice then leaves the connection fields alone.
    default:
        return true;
    }
}

bool CheckShutdown(const DEVICE_FORM& form, DEVICE_CHECK& result) {
    const NumberCheck number{&result};
    // The text of a rule that is off is not looked at. Autonomy needs at least 1 minute, the other
    // two delays may be 0.
    if (form.AcFail && !number(form.AcFailMinutes, 0, 253)) return false;
    if (form.Autonomy && !number(form.AutonomyMinutes, 1, 254)) return false;
    if (form.DeviceShutdown && !number(form.DeviceShutdownSeconds, 0, 255)) return false;
    return true;
}

// A MORVA model cannot use the USB adapter.
bool UsbRefused(const DEVICE_FORM& form) {
    if (form.Connection != CONNECT_LOCAL || form.PortItem != PORT_USB_ITEM) return false;
    // The test goes by the first two letters of the model text, so any other beginning is refused,
    // whatever the device type.
    return !form.Model.startsWith(QStringLiteral("KA")) &&
           !form.Model.startsWith(QStringLiteral("KE"));
}

bool TextsStorable(const DEVICE_FORM& form) {
    // IPAddress is not in the list: only a remote connection stores it, and CheckConnection has
    // then put it through IsAgentAddress.
    for (const QString* text : {&form.Name, &form.Serial, &form.Port, &form.SnmpAddress,
                                &form.GetCommunity, &form.SetCommunity})
        if (!StorableText(*text)) return false;
    return true;
}

// N comes from the array itself, so the size passed on cannot differ from the field's.
template <std::size_t N> void Store(char (&field)[N], const QString& text) {
    StoreTextField(field, N, text);
}
template <std::size_t N> void Empty(char (&field)[N]) {
    // The whole field is zeroed, not just its first byte: closing the form compares INI and
    // INICopy byte by byte, and remains of an old text would count as a change.
    std::memset(field, 0, N);
}

void StoreConnection(INI_UPS& u, const DEVICE_FORM& form) {
    // The fields of every connection type are emptied first, so a device changed from SNMP to
    // local keeps no community or address. Password is not among them; only the remote case writes
    // it.
    u.Address = 0;
    u.HaveSensor = 0;
    u.Device = 0;
    Empty(u.Port);
    Empty(u.IPAddress);
    Empty(u.SNMPGetComm);
    Empty(u.SNMPSetComm);
    switch (form.Connection) {
    case CONNECT_LOCAL:
        u.Connection = 0;
        Store(u.Port, form.Port);
        break;
    case CONNECT_REMOTE:
        u.Connection = 3;
        Store(u.IPAddress, form.IPAddress);
        u.Device = Number(form.RemoteDevice);
        u.HaveSensor = form.RemoteSensor ? 1 : 0;
        u.Password = form.PasswordChecksum;
        break;
    // This is the SNMP case. CONNECT_NONE would land here too, which is why StoreDevice does not
    // call for it.
    default:
        u.Connection = 5;
        Store(u.Port, form.SnmpAddress);
        Store(u.IPAddress, QStringLiteral("127.0.0.1"));
        u.Device = Number(form.SnmpDevice);
        Store(u.SNMPGetComm, form.GetCommunity);
        Store(u.SNMPSetComm, form.SetCommunity);
        break;
    }
}

void StoreShutdown(INI_UPS& u, const DEVICE_FORM& form) {
    const bool system = form.SystemShutdownShown;
    // With only AC fail on at 10 minutes, SystemShutdown and SystemShutDelayAllow become 1,
    // SystemShutLeadAllow 0, the delay 10 and the lead 5. When the group is not shown all three
    // flags are 0, whatever the switches say.
    u.SystemShutdown = system && (form.AcFail || form.Autonomy) ? 1 : 0;
    u.SystemShutDelayAllow = system && form.AcFail ? 1 : 0;
    u.SystemShutLeadAllow = system && form.Autonomy ? 1 : 0;
    u.SystemShutdownDelay = form.AcFail ? Number(form.AcFailMinutes) : UNUSED_DELAY;
    u.SystemShutdownLead = form.Autonomy ? Number(form.AutonomyMinutes) : UNUSED_DELAY;
    u.UPSShutdown = form.DeviceShutdownShown && form.DeviceShutdown ? 1 : 0;
    u.UPSShutdownDelay = form.DeviceShutdown ? Number(form.DeviceShutdownSeconds) : UNUSED_DELAY;
    u.UPSReboot = 1;
}

} // namespace

FIELD_NUMBER CheckFieldNumber(const QString& text, qint64 lowest) {
    // An empty edit is answered with the edit's own text rather than as unreadable. With lowest 1,
    // "0" and "70000" are refused as well.
    if (text.isEmpty()) return FIELD_NUMBER::REFUSED;
    const std::optional<qint64> value = ReadWholeNumber(text);
    if (!value) return FIELD_NUMBER::UNREADABLE;
    return *value < lowest || *value > FIELD_MAX ? FIELD_NUMBER::REFUSED : FIELD_NUMBER::OK;
}

DEVICE_CHECK CheckDevice(const INI_STRUCTURE& ini, int slot, const DEVICE_FORM& form) {
    DEVICE_CHECK result;
    if (form.Name.isEmpty()) {
        result.Text = 248;
        return result;
    }
    if (form.Model.isEmpty() || GetDeviceType(form.Model.toUtf8().constData()) == DEVTYPE_NONE) {
        result.Text = 249;
        return result;
    }
    if (!CheckConnection(ini, slot, form, result) || !CheckShutdown(form, result)) return result;
    if (UsbRefused(form)) {
        result.Text = 257;
        return result;
    }
    // Both values exist here, because CheckShutdown has read them when their switches are on. Two
    // minutes are 120 seconds: a device delay of 120 passes, 121 is refused.
    if (form.Autonomy && form.DeviceShutdown &&
        *ReadWholeNumber(form.AutonomyMinutes) * 60 <
            *ReadWholeNumber(form.DeviceShutdownSeconds)) {
        result.Text = 258;
        return result;
    }
    if (!TextsStorable(form)) result.Text = TEXT_RULE_MESSAGE;
    return result;
}

void StoreDevice(INI_UPS& device, const DEVICE_FORM& form, bool keepShutdown) {
    Store(device.Name, form.Name);
    QByteArray model = form.Model.toUtf8();
    // Index 5 is the sixth byte, so the text must have at least six.
    if (form.Dbx && model.size() > 5) model[5] = '4';
    Store(device.Type, QString::fromUtf8(model));
    Store(device.Serial, form.Serial);
    if (form.Connection != CONNECT_NONE) StoreConnection(device, form);
    if (!keepShutdown) StoreShutdown(device, form);
}

bool IsSystemCabinet(const INI_STRUCTURE& ini, int slot) {
    for (const INI_MODULAR& system : ini.Modular) {
        if (!EntryUsed(system.Name)) continue;
        // Cabinets are stored counting from one, so device 0 is looked for as 1.
        for (WORD cabinet : system.BPUIndex)
            if (cabinet == slot + 1) return true;
    }
    return false;
}
