#include "agent/network/html_pages.h"

#include "agent/control_cycle.h"
#include "agent/network/html_placeholders.h"
#include "common/config/ini_structure.h"
#include "common/debug_print.h"
#include "common/folders.h"
#include "common/os_version_text.h"
#include "platform/atomic_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned PAGE_MODE = 0644;
constexpr std::size_t COPY_BLOCK = 8192;
constexpr const char* HTML_SUBFOLDER = "html/";

struct PAGE_STATE {
    bool Refreshed = false; // a refresh ran
    std::uint32_t LastRefresh = 0;
    bool OverviewDue = false; // pages 32-34 wait for a write that works
    // What each device page shows as written last; empty: no page written for the device.
    std::array<std::vector<std::string>, HTML_DEVICE_PAGES> Written;
    std::array<bool, HTML_PAGE_COUNT> Failing{}; // its failure was traced
};
PAGE_STATE State;
std::string DataFolderOverride;

const char* TemplateName(int page) {
    switch (page) {
    case PAGE_OVERVIEW:
        return "maindefwin.htm";
    case PAGE_PARAMETERS:
        return "paramdef.htm";
    case PAGE_SYSTEM:
        return "kestreldef.htm";
    default:
        return DeviceConfigured(page) ? "upsdef.htm" : HTML_UNDEFINED_PAGE;
    }
}

std::string OutputName(int page) {
    switch (page) {
    case PAGE_OVERVIEW:
        return "main.htm";
    case PAGE_PARAMETERS:
        return "param.htm";
    case PAGE_SYSTEM:
        return "kestrel.htm";
    default:
        return DevicePageName(page);
    }
}

// Never the block's Dir or the current folder: users of the block may write those.
std::string DataPath(const std::string& name) {
    if (!DataFolderOverride.empty()) return DataFolderOverride + name;
    return FindDataFile(HTML_SUBFOLDER + name);
}

// One round of page writes: the output folder, worked out and stocked with the images once,
// and each template read once.
struct PAGE_ROUND {
    std::string Folder;
    std::map<std::string, std::optional<std::string>> Templates;
};

const std::optional<std::string>& Template(PAGE_ROUND& round, const std::string& name) {
    auto [at, added] = round.Templates.try_emplace(name);
    if (added) {
        std::ifstream in(DataPath(name), std::ios::binary);
        if (in) at->second = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return at->second;
}

std::string Fill(const std::string& templateText, const std::vector<std::string>& values) {
    std::string page;
    page.reserve(templateText.size() * 2);
    std::size_t mark = 0, from = 0;
    for (std::size_t at; (at = templateText.find('$', from)) != std::string::npos; from = at + 1) {
        page.append(templateText, from, at - from);
        page += mark < values.size() ? values[mark] : HTML_UNKNOWN;
        ++mark;
    }
    page.append(templateText, from);
    return page;
}

// Traces a page's failure once, until the page works again.
void NoteFailure(int page, const std::string& path, int error) {
    if (State.Failing[page]) return;
    State.Failing[page] = true;
    DebugPrintf(" HtmlData - Error during open: %s: %X ! ", path.c_str(), error);
}

void CopyImages(const std::string& folder) {
    for (const char* name : {HTML_LOGO_IMAGE, HTML_POINT_IMAGE, HTML_UNDEFINED_PAGE})
        CopyFileIfMissing(DataPath(name), folder + name);
}

PAGE_ROUND StartRound() {
    PAGE_ROUND round{HtmlOutputFolder(), {}};
    CopyImages(round.Folder);
    return round;
}

int WritePage(PAGE_ROUND& round, int page, const std::vector<std::string>& values) {
    std::string output = round.Folder + OutputName(page);
    DebugPrintf("\nUpdate HTML file:%s", output.c_str());
    const std::optional<std::string>& templateText = Template(round, TemplateName(page));
    if (!templateText) {
        NoteFailure(page, DataPath(TemplateName(page)), ENOENT);
        return HTML_NO_TEMPLATE;
    }
    // A temporary file renamed over the page: a web server never serves half a page, and a
    // symlink planted under the page's name is replaced, not followed. The control cycle does
    // not wait for the disk.
    int error =
        WriteFileAtomically(output, Fill(*templateText, values), PAGE_MODE, FILE_SYNC::NoWait);
    if (error) {
        NoteFailure(page, output, error);
        return HTML_NOT_WRITTEN;
    }
    State.Failing[page] = false;
    return HTML_WRITTEN;
}

bool WriteOverviewPages(PAGE_ROUND& round) {
    bool written = true;
    for (int page : {PAGE_OVERVIEW, PAGE_PARAMETERS, PAGE_SYSTEM})
        written = WritePage(round, page, PagePlaceholders(page)) == HTML_WRITTEN && written;
    return written;
}

// A clock set back counts as due, so the pages do not stop until it catches up.
bool RefreshDue(std::uint32_t now) {
    return !State.Refreshed || now < State.LastRefresh ||
           now - State.LastRefresh >= HTML_REFRESH_SECONDS;
}

void RefreshDevicePages(PAGE_ROUND& round, bool first) {
    for (int k = 0; k < HTML_DEVICE_PAGES; ++k) {
        std::vector<std::string> values = PagePlaceholders(k);
        if (!first && values == State.Written[k]) continue;
        if (values.empty()) {
            State.Written[k].clear(); // the device went away: the overview changes
            State.OverviewDue = true;
            continue;
        }
        if (WritePage(round, k, values) != HTML_WRITTEN) continue; // kept old: tried again
        State.Written[k] = std::move(values);
        State.OverviewDue = true;
    }
}

} // namespace

void ConnectHtmlPages() {
    if (OSText()[0] == '\0') GetOSVersionText();
    ControlHooks.RefreshHtmlPages = [](std::uint32_t now) { RefreshHtmlPages(now); };
}

int RefreshHtmlPages(std::uint32_t now) {
    if (!INI.Network.HTTP) return 1;
    if (!RefreshDue(now)) return 0;
    if (Debug.Level > 3) DebugPrint(":H");
    bool first = !State.Refreshed;
    PAGE_ROUND round = StartRound();
    RefreshDevicePages(round, first);
    if (first) State.OverviewDue = true;
    if (State.OverviewDue) State.OverviewDue = !WriteOverviewPages(round);
    State.LastRefresh = now;
    State.Refreshed = true;
    return 0;
}

int WriteHtmlPage(int page) {
    if (page < 0 || page >= HTML_PAGE_COUNT) return HTML_NO_TEMPLATE;
    PAGE_ROUND round = StartRound();
    return WritePage(round, page, PagePlaceholders(page));
}

bool CopyFileIfMissing(const std::string& source, const std::string& destination) {
    struct stat info;
    if (::lstat(destination.c_str(), &info) == 0) return false;
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     PAGE_MODE);
    bool copied = out >= 0 && ::fchmod(out, PAGE_MODE) == 0;
    char block[COPY_BLOCK];
    while (copied) {
        ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        copied = WriteAllBytes(out, block, static_cast<std::size_t>(n)) == 0;
    }
    ::close(in);
    if (out < 0) return false;
    if (::close(out) != 0) copied = false;
    if (!copied) ::unlink(destination.c_str()); // no half image: the next page tries again
    return copied;
}

std::string HtmlOutputFolder() {
    std::string folder(INI.Network.HTTPPath,
                       strnlen(INI.Network.HTTPPath, sizeof INI.Network.HTTPPath));
    // The program folder is root's: the pages go to the data folder when no path is set.
    if (folder.empty()) folder = DataFolder() + HTML_SUBFOLDER;
    if (folder.back() != '/') folder += '/';
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

void SetHtmlDataFolder(const std::string& folder) {
    DataFolderOverride = folder;
    if (!folder.empty() && folder.back() != '/') DataFolderOverride += '/';
}

void ResetHtmlPages() {
    State = PAGE_STATE{};
}
