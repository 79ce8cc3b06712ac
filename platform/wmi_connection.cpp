/*
 * Builds WS-Management requests as SOAP text, posts them with libcurl and reads the answers with
 * libxml2. ConnectServer has to succeed first: it creates the transport and sets the url and
 * resourceBase that later calls build on. Queries and method calls then take the same path, from
 * Envelope through Post to ReadObject, which turns an answer element into a WMI_OBJECT. Post sorts
 * transport, login, fault and format failures into result codes with a text in lastError, so its
 * callers pass the code on and check just for the element they need. The calls share one curl
 * handle and lastError without a lock, so a connection serves one thread at a time.
 */
#include "platform/wmi_connection.h"

#include <cerrno>
#include <cstdlib>
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/rand.h>

namespace {

constexpr const char* WMI_RESOURCE_ROOT = "http://schemas.microsoft.com/wbem/wsman/1/wmi/";
constexpr const char* WQL_DIALECT = "http://schemas.microsoft.com/wbem/wsman/1/WQL";
constexpr const char* ENUMERATION = "http://schemas.xmlsoap.org/ws/2004/09/enumeration";
constexpr const char* ANONYMOUS = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
// The most objects asked for in one Pull: a result of 70 objects needs at least three pulls.
constexpr int PULL_ELEMENTS = 32;

// Serves element text and attribute values alike, which is why both kinds of quote are replaced.
// Working by bytes is fine for UTF-8, whose multi-byte sequences contain none of these characters.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Sixteen random bytes become 32 hex digits, with hyphens before bytes 4, 6, 8 and 10, which gives
// the usual 8-4-4-4-12 grouping.
std::string MessageId() {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    static const char digits[] = "0123456789abcdef";
    std::string id = "uuid:";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        // High half first: byte 0xA7 is written as "a7".
        id += digits[bytes[i] >> 4];
        id += digits[bytes[i] & 15];
    }
    return id;
}

// The address, resource and action are escaped here, but extraHeaders and body go in as they are,
// so callers must escape the values inside them. The seconds become a duration: 30 is sent as
// PT30S.
std::string Envelope(const std::string& to, const std::string& resource, const std::string& action,
                     const std::string& extraHeaders, const std::string& body, long seconds) {
    std::string header;
    // An empty action leaves the SOAP header empty, which is how ConnectServer sends its Identify.
    if (!action.empty()) {
        header = "<a:To>" + XmlEscape(to) + "</a:To><w:ResourceURI s:mustUnderstand=\"true\">" +
                 XmlEscape(resource) + "</w:ResourceURI><a:ReplyTo><a:Address " +
                 "s:mustUnderstand=\"true\">" + ANONYMOUS + "</a:Address></a:ReplyTo>" +
                 "<a:Action s:mustUnderstand=\"true\">" + XmlEscape(action) + "</a:Action>" +
                 "<w:MaxEnvelopeSize s:mustUnderstand=\"true\">512000</w:MaxEnvelopeSize>" +
                 "<a:MessageID>" + MessageId() + "</a:MessageID><w:OperationTimeout>PT" +
                 std::to_string(seconds) + "S</w:OperationTimeout>" + extraHeaders;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:w=\"http://schemas.dmtf.org/wbem/wsman/1/wsman.xsd\" "
           "xmlns:n=\"" +
           std::string(ENUMERATION) + "\"><s:Header>" + header + "</s:Header><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

// libxml2 keeps the prefix apart from the name, so "Body" matches s:Body or any other prefix a
// host may choose. The namespace itself is not compared.
bool IsNamed(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The first element of that local name at any depth below node.
const xmlNode* FindElement(const xmlNode* node, const char* name) {
    // Depth first, in document order; node itself is not tested. A null node gives null, so
    // callers can pass Body() without checking it.
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (IsNamed(child, name)) return child;
        if (const xmlNode* found = FindElement(child, name)) return found;
    }
    return nullptr;
}

const xmlNode* FirstElementChild(const xmlNode* node) {
    // Skips the text nodes that white space between elements produces.
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return child;
    return nullptr;
}

// libxml2 returns an allocated copy, which has to go back through xmlFree. For an element with
// children, the text of all its descendants is joined.
std::string NodeText(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// The node must be an element, as other node types have no attribute list. The prefix is ignored,
// so xsi:nil matches "nil".
bool IsNil(const xmlNode* node) {
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if (xmlStrcmp(attribute->name, reinterpret_cast<const xmlChar*>("nil")) == 0)
            return NodeText(reinterpret_cast<const xmlNode*>(attribute)) == "true";
    return false;
}

// An object element: its properties are its element children (the first of a repeated one).
WMI_OBJECT ReadObject(const xmlNode* node) {
    WMI_OBJECT object;
    object.ClassName = reinterpret_cast<const char*>(node->name);
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        std::string name = reinterpret_cast<const char*>(child->name);
        if (object.Properties.count(name)) continue;
        WMI_VALUE value;
        // A nil property is kept with Null set and an empty Text, so a reader can tell it from an
        // empty string and from a property that is absent.
        value.Null = IsNil(child);
        if (!value.Null) value.Text = NodeText(child);
        object.Properties.emplace(std::move(name), std::move(value));
    }
    return object;
}

// Owns the parsed tree. Nodes found in it are plain pointers that die with this object, so callers
// copy names and text into strings before it goes out of scope.
struct XmlDocument {
    xmlDoc* Doc = nullptr;
    explicit XmlDocument(const std::string& text) {
        // No network and no entity expansion: the answer is outside input.
        Doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    // xmlFreeDoc accepts null, which is what Doc holds after text that could not be parsed.
    ~XmlDocument() { xmlFreeDoc(Doc); }
    // Null for text that is not XML, for a root other than Envelope and for an envelope without a
    // Body, so one test covers all three.
    const xmlNode* Body() const {
        const xmlNode* root = Doc ? xmlDocGetRootElement(Doc) : nullptr;
        return IsNamed(root, "Envelope") ? FindElement(root, "Body") : nullptr;
    }
};

// libcurl may deliver an answer in several pieces, hence the append. Returning anything but the
// full byte count would make it abort the transfer.
size_t CollectAnswer(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

unsigned long WmiInitialize() {
    // The static makes concurrent first callers wait for one initialisation. A failed result is
    // kept as well and is not tried again.
    static const unsigned long result = [] {
        xmlInitParser();
        return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? WMI_OK : WMI_E_CANNOT_CONNECT;
    }();
    return result;
}

// "42" and "-7" give numbers; "", "+42", " 42", "42 " and "4.2" give nothing. The test of the
// first character is needed because strtoll itself skips leading white space and accepts a plus
// sign.
std::optional<long long> WMI_VALUE::Integer() const {
    if (Null || Text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it, so a value left by an earlier
    // call would look like a failure.
    errno = 0;
    long long value = std::strtoll(Text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || !(Text[0] == '-' || (Text[0] >= '0' && Text[0] <= '9')))
        return std::nullopt;
    return value;
}

// The name is matched with its case. The pointer leads into Properties, so it lasts no longer than
// that entry.
const WMI_VALUE* WMI_OBJECT::Find(const std::string& name) const {
    auto found = Properties.find(name);
    return found == Properties.end() ? nullptr : &found->second;
}

// O'Brien becomes O\'Brien, and C:\Temp becomes C:\\Temp. The caller adds the surrounding quotes;
// XML escaping follows later in ExecQuery and must not be done beforehand.
std::string WqlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Keeps the curl types out of the header. The handle lives as long as the connection, so libcurl
// can reuse an open TLS connection between posts.
struct WmiConnection::Transport {
    CURL* Curl = nullptr;
    std::string User, Password;
    ~Transport() {
        if (Curl) curl_easy_cleanup(Curl);
    }
};

// Initialises the libraries before any curl handle is made, because curl_global_init should not be
// left to run implicitly when threads may be involved.
WmiConnection::WmiConnection(std::chrono::seconds timeout) : timeout(timeout) {
    WmiInitialize();
}

// Defined here, where Transport is complete, since the unique_ptr in the header cannot delete an
// incomplete type.
WmiConnection::~WmiConnection() = default;

unsigned long WmiConnection::ConnectServer(const std::string& host, const std::string& nameSpace,
                                           const std::string& user, const std::string& password) {
    // The old connection goes first, so a failed attempt leaves the object unconnected and not
    // tied to the previous host.
    transport.reset();
    // These characters would change how the URL is split: in "a@b" the "a" would become a user
    // name, and "/", "?" or "#" would end the host early. Bracketed IPv6 addresses are refused
    // too.
    if (host.empty() || host.find_first_of("/@?#[] ") != std::string::npos) {
        lastError = "invalid host name";
        return WMI_E_INVALID_ARGUMENT;
    }
    auto opened = std::make_unique<Transport>();
    opened->Curl = curl_easy_init();
    if (!opened->Curl) {
        lastError = "no transport";
        return WMI_E_CANNOT_CONNECT;
    }
    opened->User = user;
    opened->Password = password;
    // Has to happen before the Identify below, because Post takes the handle and the login from
    // the member.
    transport = std::move(opened);
    std::string address = host;
    // "server" becomes "server:5986", while "server:443" keeps its own port.
    if (host.find(':') == std::string::npos) address += ":" + std::to_string(WSMAN_HTTPS_PORT);
    url = "https://" + address + "/wsman";
    std::string path = nameSpace;
    // Resource URIs use forward slashes: root\cimv2 gives a base ending in "wmi/root/cimv2/".
    for (char& c : path)
        if (c == '\\') c = '/';
    resourceBase = WMI_RESOURCE_ROOT + path + "/";
    std::string answer;
    unsigned long result =
        Post(Envelope(url, "", "", "",
                      "<wsmid:Identify xmlns:wsmid=\"http://schemas.dmtf.org/wbem/wsman/"
                      "identity/1/wsmanidentity.xsd\"/>",
                      timeout.count()),
             answer);
    if (result == WMI_OK) {
        XmlDocument doc(answer);
        // A SOAP answer alone is not enough: without this element the service at that address is
        // not taken for WS-Management.
        if (!FindElement(doc.Body(), "IdentifyResponse")) {
            lastError = "no identify answer";
            result = WMI_E_PROTOCOL;
        }
    }
    // Dropping the transport makes later calls end with WMI_E_NOT_CONNECTED. The result and
    // lastError still tell why connecting failed.
    if (result != WMI_OK) transport.reset();
    return result;
}

// Returned unescaped; Envelope and InvokeMethod escape it where they put it into XML.
std::string WmiConnection::ResourceUri(const std::string& className) const {
    return resourceBase + className;
}

// Returns WMI_OK only for HTTP 200 with a SOAP Body that holds no fault, so after success callers
// can look straight for their own element.
unsigned long WmiConnection::Post(const std::string& envelope, std::string& answer) {
    if (!transport) {
        lastError = "not connected";
        return WMI_E_NOT_CONNECTED;
    }
    CURL* curl = transport->Curl;
    // Clears the options of the previous post but keeps live connections, so every option has to
    // be set again below.
    curl_easy_reset(curl);
    curl_slist* headers =
        curl_slist_append(nullptr, "Content-Type: application/soap+xml;charset=UTF-8");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect is not followed, so the login and the request stay with the configured address.
    // Without a SOAP fault in it, a 302 ends as WMI_E_PROTOCOL.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // libcurl keeps its own built-in store; honour the variables OpenSSL itself reads.
    if (const char* file = std::getenv("SSL_CERT_FILE"))
        curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR")) curl_easy_setopt(curl, CURLOPT_CAPATH, dir);
    // Given more than one method, libcurl picks one of those the server offers.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_NEGOTIATE);
    curl_easy_setopt(curl, CURLOPT_USERNAME, transport->User.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, transport->Password.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout.count()));
    // This limit covers one whole request, connecting included. ExecQuery makes several requests,
    // and each starts its own count.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps the pointer and does not copy the text, so envelope must stay unchanged until
    // the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
    // CollectAnswer appends, and ExecQuery passes the same string for each pull; without this, a
    // new answer would follow the old one.
    answer.clear();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Tested before the HTTP status, which means nothing when the transfer itself failed.
    // Time-outs and name lookup failures fall under WMI_E_CANNOT_CONNECT.
    if (code != CURLE_OK) {
        lastError = curl_easy_strerror(code);
        return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE
                   ? WMI_E_CERTIFICATE
                   : WMI_E_CANNOT_CONNECT;
    }
    // Decided from the status alone, since a refused login need not carry a SOAP body.
    if (status == 401 || status == 403) {
        lastError = "login refused (HTTP " + std::to_string(status) + ")";
        return WMI_E_ACCESS_DENIED;
    }
    XmlDocument doc(answer);
    // Looked for before the status test because SOAP faults commonly come with HTTP 500; the other
    // order would lose the host's reason and report WMI_E_PROTOCOL.
    if (const xmlNode* fault = FindElement(doc.Body(), "Fault")) {
        const xmlNode* reason = FindElement(fault, "Text");
        lastError = reason ? NodeText(reason) : "fault";
        return WMI_E_FAULT;
    }
    if (status != 200 || !doc.Body()) {
        lastError = "unexpected answer (HTTP " + std::to_string(status) + ")";
        return WMI_E_PROTOCOL;
    }
    return WMI_OK;
}

// Enumerate opens the query and yields a context; the Pull loop then fetches the objects. If a
// later pull fails, objects keeps what earlier pulls brought, so the result code has to be checked
// before the list is used.
unsigned long WmiConnection::ExecQuery(const std::string& wql, std::vector<WMI_OBJECT>& objects) {
    objects.clear();
    const std::string resource = ResourceUri("*");
    std::string answer;
    unsigned long result =
        Post(Envelope(url, resource, std::string(ENUMERATION) + "/Enumerate", "",
                      "<n:Enumerate><w:Filter Dialect=\"" + std::string(WQL_DIALECT) + "\">" +
                          XmlEscape(wql) + "</w:Filter></n:Enumerate>",
                      timeout.count()),
             answer);
    if (result != WMI_OK) return result;
    std::string context;
    {
        XmlDocument doc(answer);
        const xmlNode* found = FindElement(doc.Body(), "EnumerationContext");
        if (!found) {
            lastError = "no enumeration context";
            return WMI_E_PROTOCOL;
        }
        // Copied out because the document ends with this block and answer is overwritten by the
        // first pull.
        context = NodeText(found);
    }
    for (;;) {
        result = Post(Envelope(url, resource, std::string(ENUMERATION) + "/Pull", "",
                               "<n:Pull><n:EnumerationContext>" + XmlEscape(context) +
                                   "</n:EnumerationContext><n:MaxElements>" +
                                   std::to_string(PULL_ELEMENTS) + "</n:MaxElements></n:Pull>",
                               timeout.count()),
                      answer);
        if (result != WMI_OK) return result;
        XmlDocument doc(answer);
        const xmlNode* response = FindElement(doc.Body(), "PullResponse");
        if (!response) {
            lastError = "no pull answer";
            return WMI_E_PROTOCOL;
        }
        const xmlNode* items = FindElement(response, "Items");
        for (const xmlNode* item = items ? items->children : nullptr; item; item = item->next)
            if (item->type == XML_ELEMENT_NODE) objects.push_back(ReadObject(item));
        // Checked after the items are stored, as the last answer can carry objects too, and before
        // the context, which a final answer need not contain.
        if (FindElement(response, "EndOfSequence")) return WMI_OK;
        const xmlNode* next = FindElement(response, "EnumerationContext");
        if (!next) {
            lastError = "pull answer without context";
            return WMI_E_PROTOCOL;
        }
        // The host may hand out a new context with each answer, so the next pull must use the
        // latest one.
        context = NodeText(next);
    }
}

// The method and input names become XML element names unescaped, so they must be valid names; the
// values are escaped. Inputs keep the caller's order, while selectors come sorted by name from the
// map. For class C and method M, the action is the resource URI of C plus "/M", and the body
// element is M_INPUT.
unsigned long WmiConnection::InvokeMethod(
    const std::string& className, const std::map<std::string, std::string>& selectors,
    const std::string& method, const std::vector<std::pair<std::string, std::string>>& input,
    WMI_OBJECT& output) {
    const std::string resource = ResourceUri(className);
    std::string selectorSet = "<w:SelectorSet>";
    for (const auto& [name, value] : selectors)
        selectorSet +=
            "<w:Selector Name=\"" + XmlEscape(name) + "\">" + XmlEscape(value) + "</w:Selector>";
    selectorSet += "</w:SelectorSet>";
    std::string body = "<p:" + method + "_INPUT xmlns:p=\"" + XmlEscape(resource) + "\">";
    for (const auto& [name, value] : input)
        body += "<p:" + name + ">" + XmlEscape(value) + "</p:" + name + ">";
    body += "</p:" + method + "_INPUT>";
    std::string answer;
    unsigned long result =
        Post(Envelope(url, resource, resource + "/" + method, selectorSet, body, timeout.count()),
             answer);
    if (result != WMI_OK) return result;
    XmlDocument doc(answer);
    // Taken whatever its name, which ends up in output.ClassName. A fault cannot arrive here, as
    // Post has already turned it into an error.
    const xmlNode* out = FirstElementChild(doc.Body());
    if (!out) {
        lastError = "no method answer";
        return WMI_E_PROTOCOL;
    }
    // Reached only on success; on the error paths output keeps its former content.
    output = ReadObject(out);
    return WMI_OK;
}
