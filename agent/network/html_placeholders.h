// The values the HTML status pages put in place of their templates' '$' marks: the n-th mark
// of a template takes value n of its page kind. Texts are ready for HTML: escaped, valid UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr int HTML_DEVICE_PAGES = 32; // pages 0-31: one per device record
constexpr int PAGE_OVERVIEW = 32;     // main.htm
constexpr int PAGE_PARAMETERS = 33;   // param.htm
constexpr int PAGE_SYSTEM = 34;       // kestrel.htm
constexpr int HTML_PAGE_COUNT = 35;

inline constexpr const char* HTML_UNKNOWN = "?"; // a mark without a value
inline constexpr const char* HTML_POINT_IMAGE = "pointg.gif";
inline constexpr const char* HTML_LOGO_IMAGE = "log2_02.png"; // the logo without a web link
inline constexpr const char* HTML_UNDEFINED_PAGE = "undef.htm";

// Bar width in percent: (value - base) * 100 / span, at least 1 and at most 100.
int Percent(int value, int base, int span);

// The text as HTML character data: & < > " ' escaped; bytes that are no valid UTF-8, and
// characters HTML does not allow, become U+FFFD.
std::string HtmlText(std::string_view text);

// "ups_01.htm" .. "ups_32.htm": the page of device record k.
std::string DevicePageName(int k);
// True when device record k holds a configured device (its Name is set).
bool DeviceConfigured(int k);

// The values of a page, in mark order; marks beyond them take HTML_UNKNOWN. The page of a
// device that is not configured has none.
std::vector<std::string> PagePlaceholders(int page);
