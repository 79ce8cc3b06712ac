// Saving the device page: what the user entered, checked in a fixed order, then written into
// one [UPS_NN] entry. Kept apart from the controls so that every check and write is plain.
#pragma once

#include "common/config/ini_structure.h"

#include <QString>

// The radio button checked on the device page; none for an entry whose stored connection
// the page does not offer, whose connection fields a save then keeps.
enum DEVICE_CONNECTION : int {
    CONNECT_NONE = -1,
    CONNECT_LOCAL,
    CONNECT_REMOTE,
    CONNECT_SNMP,
};

// The port items of the local connection: COM1-COM8, then these two.
inline constexpr int PORT_USB_ITEM = 8;
inline constexpr int PORT_OTHER_ITEM = 9;

// What the device page holds when Save is pressed.
struct DEVICE_FORM {
    QString Name;
    QString Model;    // the selected model item's text; empty when none is selected
    bool Dbx = false; // the STS type box is shown with "DBX" chosen
    QString Serial;
    int Connection = CONNECT_NONE;
    int PortItem = -1; // the selected port item, -1 none
    QString Port;      // that item's text, or the free port name with "OTHER..."
    QString IPAddress;
    QString RemoteDevice;
    bool RemoteSensor = false;
    WORD PasswordChecksum = 0;
    QString SnmpAddress;
    QString SnmpDevice;
    QString GetCommunity;
    QString SetCommunity;
    bool SystemShutdownShown = true;
    bool DeviceShutdownShown = true;
    bool AcFail = false;
    bool Autonomy = false;
    bool DeviceShutdown = false;
    QString AcFailMinutes;
    QString AutonomyMinutes;
    QString DeviceShutdownSeconds;
};

// The outcome of the checks: the text slot of the first that failed (0 when all pass), or
// an edit's text that is no whole number (Unreadable set, Text 0).
struct DEVICE_CHECK {
    int Text = 0;
    bool Failed = false;
    QString Unreadable;
};

// A 16-bit number typed into an edit: empty, below lowest or past the field is refused with
// the edit's text; a text that is no whole number is unreadable.
enum class FIELD_NUMBER { OK, REFUSED, UNREADABLE };
FIELD_NUMBER CheckFieldNumber(const QString& text, qint64 lowest);

// Checks the page for entry slot of ini, in the order the page asks them.
DEVICE_CHECK CheckDevice(const INI_STRUCTURE& ini, int slot, const DEVICE_FORM& form);

// Writes a checked page into entry slot. keepShutdown keeps the entry's shutdown fields: a
// cabinet of a CBX system carries the system's rules, which its own page sets.
void StoreDevice(INI_UPS& device, const DEVICE_FORM& form, bool keepShutdown);

// True when device slot is a cabinet of a named CBX system.
bool IsSystemCabinet(const INI_STRUCTURE& ini, int slot);
