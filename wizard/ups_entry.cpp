/*
 * Translates between a device entry of the configuration and what pages 2 and 3 show. The
 * connection takes the most care, since the page shows less than the entry holds: an entry is
 * first reduced to its shown form, and that form decides whether the hidden fields are kept or
 * cleared. The shutdown settings are written outright.
 */
#include "wizard/ups_entry.h"

#include "common/config/connection_kinds.h"
#include "gui/text_rule.h"

#include <cstring>

namespace {

// Compares only the field that the kind uses; a port left in a remote connection makes no
// difference.
bool SameConnection(const WizardConnection& a, const WizardConnection& b) {
    return a.Remote == b.Remote && (a.Remote ? a.IPAddress == b.IPAddress : a.Port == b.Port);
}

} // namespace

WizardConnection ShownConnection(const INI_UPS& entry) {
    WizardConnection shown;
    shown.Remote = entry.Connection != CONN_SERIAL;
    if (shown.Remote)
        shown.IPAddress = FieldText(entry.IPAddress);
    else
        shown.Port = FieldText(entry.Port);
    return shown;
}

// The comparison is made against loaded and not entry, because an earlier pass over the page may
// already have changed entry.
void WriteUpsDevice(INI_UPS& entry, const INI_UPS& loaded, const QString& name,
                    const QString& model, const WizardConnection& shown) {
    StoreTextField(entry.Name, sizeof entry.Name, name);
    StoreTextField(entry.Type, sizeof entry.Type, model);
    // An empty name marks an entry that was not in use. Its connection fields are not worth
    // keeping, even if they happen to match.
    if (loaded.Name[0] != '\0' && SameConnection(shown, ShownConnection(loaded))) {
        // Copied back rather than left alone: a user who switched to a local port and then
        // returned to the old address gets the password and the other hidden fields back.
        entry.Connection = loaded.Connection;
        std::memcpy(entry.Port, loaded.Port, sizeof entry.Port);
        entry.Address = loaded.Address;
        std::memcpy(entry.IPAddress, loaded.IPAddress, sizeof entry.IPAddress);
        entry.Device = loaded.Device;
        entry.Password = loaded.Password;
        entry.HaveSensor = loaded.HaveSensor;
        std::memcpy(entry.SNMPGetComm, loaded.SNMPGetComm, sizeof entry.SNMPGetComm);
        std::memcpy(entry.SNMPSetComm, loaded.SNMPSetComm, sizeof entry.SNMPSetComm);
        return;
    }
    entry.Connection = shown.Remote ? CONN_TCPIP : CONN_SERIAL;
    StoreTextField(entry.Port, sizeof entry.Port, shown.Remote ? QString() : shown.Port);
    entry.Address = 0;
    StoreTextField(entry.IPAddress, sizeof entry.IPAddress,
                   shown.Remote ? shown.IPAddress : QString());
    entry.Device = shown.Remote ? 1 : 0;
    entry.Password = 0;
    entry.HaveSensor = 0;
    std::memset(entry.SNMPGetComm, 0, sizeof entry.SNMPGetComm);
    std::memset(entry.SNMPSetComm, 0, sizeof entry.SNMPSetComm);
}

// For example, AfterAcFail with Delay 5 and Autonomy off with Lead 10 gives SystemShutdown 1,
// SystemShutdownDelay 5 and SystemShutdownLead 0.
void WriteUpsShutdown(INI_UPS& entry, const WizardShutdown& shutdown) {
    entry.SystemShutdown = shutdown.AfterAcFail || shutdown.Autonomy ? 1 : 0;
    entry.SystemShutDelayAllow = shutdown.AfterAcFail ? 1 : 0;
    entry.SystemShutLeadAllow = shutdown.Autonomy ? 1 : 0;
    entry.SystemShutdownDelay = shutdown.AfterAcFail ? shutdown.Delay : 0;
    entry.SystemShutdownLead = shutdown.Autonomy ? shutdown.Lead : 0;
    entry.UPSShutdown = shutdown.UpsShutdown ? 1 : 0;
    entry.UPSShutdownDelay = shutdown.UpsShutdown ? shutdown.UpsDelay : 0;
    entry.UPSReboot = 1;
}
