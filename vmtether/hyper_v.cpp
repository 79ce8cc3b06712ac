/*
 * Connects to a Hyper-V host through WMI and finds its virtual machines. Connect first reads the
 * system's language and version over a short-lived connection, because the version decides the
 * virtualization namespace and the language decides the caption that marks virtual machines. It
 * then opens the lasting connection, which the enumeration and lookup methods query; before a
 * successful Connect they return nullptr. Results are handed out as objects of their own, holding
 * names or properties already read.
 */
#include "vmtether/hyper_v.h"

#include "common/debug_print.h"

namespace {

constexpr const char* QUERY_OS = "select * from Win32_OperatingSystem";

// Takes a format with a single %lx for the code, and adds the connection's error text when there
// is one.
void TraceCode(const char* format, unsigned long code, const WmiConnection& connection) {
    DebugPrintf(format, code);
    if (!connection.LastError().empty()) DebugPrintf(" (%s)", connection.LastError().c_str());
}

} // namespace

std::string VirtualizationNameSpace(const std::string& osVersion) {
    auto point = osVersion.find('.');
    if (point != std::string::npos) {
        // The six characters after the first point decide: "6.1.7601" gives "1.7601" and the older
        // namespace, "10.0.14393" gives "0.1439" and v2. A version without a point also gets v2.
        std::string after = osVersion.substr(point + 1, 6);
        if (after == "1.7600" || after == "1.7601") return "root\\virtualization";
    }
    return "root\\virtualization\\v2";
}

// The host localizes Caption, so the query has to use its language; ids not listed here get the
// English text.
const char* MachineCaption(std::uint16_t languageId) {
    switch (languageId) {
    case 1031:
        return "Virtueller Computer";
    case 1034:
    case 3082:
        return "Maquina Virtual";
    case 1036:
        return "Ordinateur Virtuel";
    case 1040:
        return "Macchina virtuale";
    default:
        return "Virtual Machine";
    }
}

// Once the list is used up, name is left as it was.
bool CEnumHyperVVMs::Next(std::string& name) {
    if (index >= names.size()) return false;
    name = names[index++];
    return true;
}

unsigned long CHyperVVirtualMachine::GetProperty(const std::string& name, WMI_VALUE& value,
                                                 WMI_TYPE expected) const {
    const WMI_VALUE* found = object.Find(name);
    if (!found) return WMI_E_NOT_FOUND;
    value = *found;
    // A null value or, for VT_I4, one without an integer reading comes back as null with WMI_OK;
    // WMI_E_NOT_FOUND is kept for a missing property. VT_EMPTY turns the check off.
    bool wrongType = value.Null || (expected == VT_I4 && !value.Integer());
    if (expected != VT_EMPTY && wrongType) value = WMI_VALUE{true, {}};
    return WMI_OK;
}

void CHyperVVirtualMachine::GetStringProperty(const std::string& name, std::string& text) const {
    WMI_VALUE value;
    text.clear();
    if (GetProperty(name, value, VT_BSTR) == WMI_OK && !value.Null) text = value.Text;
}

bool CHyperVVirtualMachine::IsRunning() const {
    WMI_VALUE value;
    // An empty optional never equals 2, so a state without an integer reading counts as not
    // running.
    return GetProperty("EnabledState", value, VT_I4) == WMI_OK && value.Integer() == 2;
}

std::string CHyperV::Caption() const {
    return MachineCaption(m_LanguageId);
}

void CHyperV::SetAuthIdentity(const TServerData* server) {
    m_User = server->UserName;
    m_Domain = server->DomainName;
    m_Password = server->Password;
}

std::string CHyperV::UserText() const {
    return m_Domain.empty() ? m_User : m_Domain + "\\" + m_User;
}

// Returns 1 for success and 0 for failure, unlike Connect with 0 and -1. The members are set only
// after both properties were found, so a failure leaves the earlier language and version.
int CHyperV::GetLanguageId(const TServerData* server, bool local) {
    WmiConnection connection(m_Timeout);
    unsigned long result = WMI_E_CANNOT_CONNECT;
    // No local WMI on this system: a local host cannot be reached.
    if (!local) {
        result =
            connection.ConnectServer(server->ServerName, "root\\cimv2", UserText(), m_Password);
        if (result != WMI_OK)
            result = connection.ConnectServer(server->ServerName, "root\\default", UserText(),
                                              m_Password);
    }
    if (result != WMI_OK) {
        TraceCode("\nGetLanguageID: failed to connect IWbemLocator object. Err code = %lx", result,
                  connection);
        return 0;
    }
    if (Debug.Console)
        DebugPrint("\nGetLanguageId: execQuery [select * from Win32_OperatingSystem]");
    std::vector<WMI_OBJECT> objects;
    result = connection.ExecQuery(QUERY_OS, objects);
    if (result != WMI_OK) {
        TraceCode("\nGetLanguageId: failed m_pWbemServices->ExecQuery object. Err code = %lx",
                  result, connection);
        return 0;
    }
    if (objects.empty()) {
        DebugPrint("\nGetLanguageId: pEnumWbemClassObject->Next return None record");
        return 0;
    }
    const WMI_VALUE* language = objects[0].Find("OSLanguage");
    if (!language || !language->Integer()) {
        DebugPrint(
            "\nGetLanguageId: No OSLansguage properties on pEnumWbemClassObject->Next object");
        return 0;
    }
    const WMI_VALUE* version = objects[0].Find("Version");
    if (!version || version->Null) {
        DebugPrint("\nGetLanguageId: No Version properties on pEnumWbemClassObject->Next object");
        return 0;
    }
    m_LanguageId = static_cast<std::uint16_t>(*language->Integer() & 0xFFFF);
    m_OsVersion = version->Text;
    return 1;
}

// m_pWbemServices is replaced only at the very end, so a failed call keeps the connection of an
// earlier one. A local server ends in -1, since GetLanguageId makes no connection for it.
int CHyperV::Connect(const TServerData* server) {
    if (!server) return -1;
    bool local = server->IsLocal != 0;
    if (!local) SetAuthIdentity(server);
    if (!GetLanguageId(server, local)) {
        DebugPrint("\nConnect: failed to retrieve languageID remote server.");
        return -1;
    }
    DebugPrintf("\nConnect: retrieve languageID remote server: %u [OsVersion = %s]", m_LanguageId,
                m_OsVersion.c_str());
    m_NameSpace = VirtualizationNameSpace(m_OsVersion);
    auto services = std::make_unique<WmiConnection>(m_Timeout);
    unsigned long result =
        services->ConnectServer(server->ServerName, m_NameSpace, UserText(), m_Password);
    if (result != WMI_OK) {
        TraceCode("\nConnect: failed to connect IWbemLocator object. Err code = %lx", result,
                  *services);
        return -1;
    }
    m_pWbemServices = std::move(services);
    return 0;
}

void CHyperV::Disconnect() {
    m_pWbemServices.reset();
}

// Msvm_ComputerSystem also lists the host itself; the caption filter leaves it out. The condition
// is appended as it stands, so it must begin with " and " and have its values escaped by the
// caller.
std::string CHyperV::MachineQuery(const std::string& condition) const {
    return "select * from Msvm_ComputerSystem where Caption='" + WqlEscape(Caption()) + "'" +
           condition;
}

// Callers must have checked m_pWbemServices; it is used here without a test.
bool CHyperV::RunQuery(const char* caller, const std::string& query,
                       std::vector<WMI_OBJECT>& objects) {
    if (Debug.Console) DebugPrintf("\n%s: execQuery [%s]", caller, query.c_str());
    unsigned long result = m_pWbemServices->ExecQuery(query, objects);
    if (result == WMI_OK) return true;
    DebugPrintf("\n%s: failed m_pWbemServices->ExecQuery object. Err code = %lx", caller, result);
    DebugPrintf(" (%s)", m_pWbemServices->LastError().c_str());
    return false;
}

// nullptr means no connection or a failed query; a host without machines gives an enumerator whose
// Next returns false at once.
std::unique_ptr<CEnumHyperVVMs> CHyperV::EnumVirtualMachines(const TServerData*) {
    std::vector<WMI_OBJECT> objects;
    if (!m_pWbemServices || !RunQuery("EnumVirtualMachines", MachineQuery(), objects))
        return nullptr;
    std::vector<std::string> names;
    for (const WMI_OBJECT& object : objects) {
        const WMI_VALUE* name = object.Find("Name");
        if (!name || name->Null) continue;
        names.push_back(name->Text);
        DebugPrintf("\nEnumVirtualMachines: add VM: %s", name->Text.c_str());
    }
    DebugPrint("\nEnumVirtualMachines: pEnumWbemClassObject->Next return None record");
    return std::make_unique<CEnumHyperVVMs>(std::move(names));
}

// The name is compared with the Name property, the one EnumVirtualMachines collects, and not with
// the display name in ElementName.
std::unique_ptr<CHyperVVirtualMachine> CHyperV::GetVirtualMachine(const std::string& name,
                                                                  const TServerData*) {
    if (!m_pWbemServices || name.empty()) return nullptr;
    std::vector<WMI_OBJECT> objects;
    if (!RunQuery("GetVirtualMachine", MachineQuery(" and Name='" + WqlEscape(name) + "'"),
                  objects))
        return nullptr;
    if (objects.empty()) {
        DebugPrint("\nnGetVirtualMachine: pEnumWbemClassObject->Next return None record");
        return nullptr;
    }
    return std::make_unique<CHyperVVirtualMachine>(std::move(objects[0]));
}
