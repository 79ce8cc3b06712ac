// The virtual machines of one Hyper-V host: CHyperV connects (the virtualization namespace
// and the caption of its machines depend on the host's version and language), CEnumHyperVVMs
// holds the names one enumeration gave, CHyperVVirtualMachine reads one machine.
#pragma once

#include "platform/wmi_connection.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A host of the server list (texts UTF-8).
struct TServerData {
    std::string ServerName;
    std::string DomainName;
    std::string UserName;
    std::string Password;
    int IsLocal = 0; // 1 for the local computer
};

// A machine of the machine lists.
struct TVmsData {
    std::string VmsName;       // display name, written into the shutdown file
    std::string VmsLookupName; // what the duplicate test compares
    int Running = 0;
    int Delay = 10; // seconds
    std::string HostName;
};

// The property types a reader may insist on.
enum WMI_TYPE { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8 };

class CEnumHyperVVMs {
  public:
    explicit CEnumHyperVVMs(std::vector<std::string> names = {}) : names(std::move(names)) {}
    bool Next(std::string& name);
    std::size_t Count() const { return names.size(); }

  private:
    std::vector<std::string> names;
    std::uint32_t index = 0;
};

class CHyperVVirtualMachine {
  public:
    explicit CHyperVVirtualMachine(WMI_OBJECT object) : object(std::move(object)) {}
    // WMI_OK with value filled, or WMI_E_NOT_FOUND; a value of another type than expected
    // (VT_EMPTY: any) is cleared.
    unsigned long GetProperty(const std::string& name, WMI_VALUE& value, WMI_TYPE expected) const;
    // The text, or "" when the property is missing or null.
    void GetStringProperty(const std::string& name, std::string& text) const;
    void GetElementName(std::string& text) const { GetStringProperty("ElementName", text); }
    bool IsRunning() const;
    const WMI_OBJECT& Object() const { return object; }

  private:
    WMI_OBJECT object;
};

class CHyperV {
  public:
    explicit CHyperV(std::chrono::seconds timeout = WMI_DEFAULT_TIMEOUT) : m_Timeout(timeout) {}
    // 0 connected, -1 not (a local host has no WS-Management here: it never connects).
    int Connect(const TServerData* server);
    void Disconnect();
    // Null without a connection or when the query failed; else the list, possibly empty.
    std::unique_ptr<CEnumHyperVVMs> EnumVirtualMachines(const TServerData* server);
    std::unique_ptr<CHyperVVirtualMachine> GetVirtualMachine(const std::string& name,
                                                             const TServerData* server);

    std::uint16_t LanguageId() const { return m_LanguageId; }
    const std::string& OsVersion() const { return m_OsVersion; }
    // The virtualization namespace Connect chose.
    const std::string& NameSpace() const { return m_NameSpace; }
    // The machines' caption in the host's language.
    std::string Caption() const;
    // The WQL query of the host's machines, with a further condition (" and Name='x'").
    std::string MachineQuery(const std::string& condition = "") const;
    // The connection to the virtualization namespace, null before Connect succeeded.
    WmiConnection* Services() const { return m_pWbemServices.get(); }

  private:
    int GetLanguageId(const TServerData* server, bool local);
    bool RunQuery(const char* caller, const std::string& query, std::vector<WMI_OBJECT>& objects);
    void SetAuthIdentity(const TServerData* server);
    std::string UserText() const;

    std::unique_ptr<WmiConnection> m_pWbemServices;
    std::string m_User, m_Domain, m_Password;
    std::uint16_t m_LanguageId = 0;
    std::string m_OsVersion;
    std::string m_NameSpace;
    std::chrono::seconds m_Timeout;
};

// "root\virtualization" for Windows 6.1 builds 7600 and 7601, else "root\virtualization\v2".
std::string VirtualizationNameSpace(const std::string& osVersion);
// The caption of a virtual machine for a Windows language identifier.
const char* MachineCaption(std::uint16_t languageId);
