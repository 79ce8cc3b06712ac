// The HTML status pages: while [Network] HTTP is set, static pages in [Network] HTTPPath (or
// the data folder's html/) that a web server can publish: one per device, an overview, a
// parameter page and a system page, each filled from its template of the shipped data.
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint32_t HTML_REFRESH_SECONDS = 5;

// Results of WriteHtmlPage.
enum HTML_WRITE_RESULT : int {
    HTML_WRITTEN = 0,
    HTML_NO_TEMPLATE = -1, // the old page stays
    HTML_NOT_WRITTEN = -2, // the output could not be written; the old page stays
};

// Gives the control cycle its page refresh.
void ConnectHtmlPages();

// At agent time now, at most every 5 s: rewrites the page of every configured device whose
// values changed, then, when one was written (or on the first refresh), the overview,
// parameter and system pages. 1 when HTTP is off, else 0.
int RefreshHtmlPages(std::uint32_t now);
// Writes page 0-34 (devices, main.htm, param.htm, kestrel.htm) from its template, after
// copying the images and undef.htm to the output folder when they are missing there.
int WriteHtmlPage(int page);
// Copies source to destination when the destination does not exist (a symlink counts as
// existing and is left alone). True when destination was created.
bool CopyFileIfMissing(const std::string& source, const std::string& destination);

// The folder the pages go to, ending in '/'; created when missing.
std::string HtmlOutputFolder();
// Where templates and images come from: the shipped data's html/ unless a test names another
// folder ("" goes back to the shipped one).
void SetHtmlDataFolder(const std::string& folder);
// Forgets what was written: the next refresh counts as the first.
void ResetHtmlPages();
