// WMI of a remote Windows host, reached as WS-Management over its WinRM HTTPS listener: a
// class is a resource URI, a WQL query an Enumerate/Pull with the WQL dialect, a method an
// Invoke. Certificates are checked against the system store (SSL_CERT_FILE and SSL_CERT_DIR
// are honoured); every call ends within the connection's time-out.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Result codes of the calls, in the form of the WMI result codes they stand for.
enum WMI_RESULT : unsigned long {
    WMI_OK = 0,
    WMI_E_ACCESS_DENIED = 0x80070005, // the host refused the login
    WMI_E_INVALID_ARGUMENT = 0x80070057,
    WMI_E_CANNOT_CONNECT = 0x80338012, // no answer, refused, or the time-out passed
    WMI_E_CERTIFICATE = 0x80338023,    // the host's certificate is not trusted or names another
    WMI_E_FAULT = 0x80041001,          // the host answered with a SOAP fault
    WMI_E_PROTOCOL = 0x80338043,       // an answer that is no WS-Management message
    WMI_E_NOT_FOUND = 0x80041002,      // no such object or property
    WMI_E_NOT_CONNECTED = 0x80041016,  // a call before ConnectServer succeeded
};

// One property as the host sent it: WS-Management carries text; the reader asks for the type.
struct WMI_VALUE {
    bool Null = false;
    std::string Text; // UTF-8
    // The value as a whole decimal number, when it is one.
    std::optional<long long> Integer() const;
};

struct WMI_OBJECT {
    std::string ClassName;
    std::map<std::string, WMI_VALUE> Properties;
    // Null when the object has no such property.
    const WMI_VALUE* Find(const std::string& name) const;
};

constexpr std::chrono::seconds WMI_DEFAULT_TIMEOUT{30};
constexpr int WSMAN_HTTPS_PORT = 5986;

class WmiConnection {
  public:
    explicit WmiConnection(std::chrono::seconds timeout = WMI_DEFAULT_TIMEOUT);
    ~WmiConnection();
    WmiConnection(const WmiConnection&) = delete;
    WmiConnection& operator=(const WmiConnection&) = delete;

    // Opens the host ("name" or "name:port") for the namespace ("root\cimv2") with an
    // authenticated Identify. user may be "domain\user"; Basic and Negotiate are offered.
    unsigned long ConnectServer(const std::string& host, const std::string& nameSpace,
                                const std::string& user, const std::string& password);
    // Runs a WQL query in the namespace; objects gets every object of the answer.
    unsigned long ExecQuery(const std::string& wql, std::vector<WMI_OBJECT>& objects);
    // Calls a method of the instance of className picked by the selectors; output gets the
    // method's output parameters (ReturnValue among them).
    unsigned long InvokeMethod(const std::string& className,
                               const std::map<std::string, std::string>& selectors,
                               const std::string& method,
                               const std::vector<std::pair<std::string, std::string>>& input,
                               WMI_OBJECT& output);
    // What went wrong in the last call, for traces.
    const std::string& LastError() const { return lastError; }

  private:
    struct Transport;
    unsigned long Post(const std::string& envelope, std::string& answer);
    std::string ResourceUri(const std::string& className) const;

    std::chrono::seconds timeout;
    std::unique_ptr<Transport> transport;
    std::string url;
    std::string resourceBase; // the namespace's resource URI, ending in '/'
    std::string lastError;
};

// Starts the transport and XML libraries once per process: WMI_OK, or WMI_E_CANNOT_CONNECT.
unsigned long WmiInitialize();

// A WQL string literal's body: quote and backslash escaped.
std::string WqlEscape(const std::string& text);
