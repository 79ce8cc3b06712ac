// What the wizard writes into the first device entry [UPS_00].
#pragma once

#include "common/ini_structure.h"

#include <QString>

// Page 2's connection: a local port or the address of another agent.
struct WizardConnection {
    bool Remote = false;
    QString Port;      // local: the port item's text, or the free edit's with "OTHER..."
    QString IPAddress; // remote
};

// The connection page 2 shows for an entry: any Connection but 0 as remote.
WizardConnection ShownConnection(const INI_UPS& entry);

// Writes Name, Type and the connection into entry. When loaded (the entry as read from the
// files) was in use and shows the same kind, port and address, its connection fields stay as
// they are: a remote agent's password, an SNMP device's kind and addresses, a sensor. Else a
// local port (Connection 0, Device 0) or a remote agent (Connection 3, Device 1) is written
// with every other connection field cleared.
void WriteUpsDevice(INI_UPS& entry, const INI_UPS& loaded, const QString& name,
                    const QString& model, const WizardConnection& shown);

// Page 3's settings; a delay counts only while its switch is on.
struct WizardShutdown {
    bool AfterAcFail = false;
    bool Autonomy = false;
    bool UpsShutdown = false;
    WORD Delay = 0;    // minutes after a mains failure
    WORD Lead = 0;     // minutes of battery time left
    WORD UpsDelay = 0; // seconds before the UPS switches off
};

// Writes the shutdown fields; a switched-off delay is stored as 0, UPSReboot always 1.
void WriteUpsShutdown(INI_UPS& entry, const WizardShutdown& shutdown);
