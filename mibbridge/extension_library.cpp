/*
 * Opens a library and looks up its four entry points by name; SNMP_EXTENSION is filled completely
 * or left empty, so a null Library means nothing to unload.
 */
#include "mibbridge/extension_library.h"

#include "platform/shared_library.h"

namespace {

template <typename Function>
bool Bind(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(LibrarySymbol(library, name));
    // Gathers the names instead of stopping at the first gap, so the message can read "lacks
    // SnmpExtensionTrap, SnmpExtensionClose".
    if (!function) missing += std::string(missing.empty() ? "" : ", ") + name;
    return function != nullptr;
}

} // namespace

std::string LoadExtension(const std::string& path, SNMP_EXTENSION& extension) {
    extension = {};
    void* library = LibraryOpen(path);
    if (!library) return "cannot load " + path + ": " + LibraryError();
    std::string missing;
    Bind(library, "SnmpExtensionInit", extension.Init, missing);
    Bind(library, "SnmpExtensionQuery", extension.Query, missing);
    Bind(library, "SnmpExtensionTrap", extension.Trap, missing);
    Bind(library, "SnmpExtensionClose", extension.Close, missing);
    if (!missing.empty()) {
        LibraryClose(library);
        extension = {};
        return path + " lacks " + missing;
    }
    extension.Library = library;
    return "";
}

// The function pointers die with the library and are cleared too; Close has to be called before.
void UnloadExtension(SNMP_EXTENSION& extension) {
    if (extension.Library) LibraryClose(extension.Library);
    extension = {};
}
