// The window's controls as tables: one row per named control with its kind, its parent and
// its rectangle in the parent. The window is built from these tables alone.
#pragma once

#include <span>

enum class CONTROL_KIND {
    Panel,    // a plain area
    Label,    // a text
    Picture,  // a picture used as a button (PictureButton)
    Block,    // a filled block of a flow diagram or behind a square's picture (FlowBlock)
    Gauge,    // an arc gauge
    Bar,      // a level bar (countdown)
    List,     // a device list view
    Expander, // a list column part with a header that opens and closes it
    Spinner,  // a busy spinner
    ListBox,  // a list of texts (alarms)
    Combo,    // a drop-down choice
    SpinBox,  // a number entry
    Grid,     // a read-only table of texts (logs)
    Chart,    // a horizontal bar chart (the input cards)
    Edit,     // a line of typed text
    Switch,   // an on/off switch
};

struct LAYOUT_ROW {
    const char* Name;
    CONTROL_KIND Kind;
    const char* Parent; // nullptr: the window's client area
    int X, Y, W, H;
    int Font = 0;        // pixel size of a label's font; 0 the default
    bool Hidden = false; // hidden at start
};

// The tables, in build order (a parent always comes before its children).
std::span<const LAYOUT_ROW> BannerLayout();
std::span<const LAYOUT_ROW> ListsLayout();
std::span<const LAYOUT_ROW> StartPageLayout();
std::span<const LAYOUT_ROW> DevicePageLayout(); // strips, command bar, the device page layers
std::span<const LAYOUT_ROW> StandardOnLineLayout();
std::span<const LAYOUT_ROW> StandardOffLineLayout();
std::span<const LAYOUT_ROW> DetailLayout();        // the detail screen's tabs and pages
std::span<const LAYOUT_ROW> SystemAndInfoLayout(); // the system screen's way on, the info screen
std::span<const LAYOUT_ROW> OtherPagesLayout();    // comm-lost page, later pages, message panel
// The direct-address and password dialogs' edits and buttons, the interface page's list.
std::span<const LAYOUT_ROW> RemoteDialogsLayout();

inline constexpr int CLIENT_WIDTH = 1094;
inline constexpr int CLIENT_HEIGHT = 710;
// The command bars' positions: closed, and open (the no-selection bar wider with OEMMode bit 1).
inline constexpr int BAR_CLOSED_X = 773;
inline constexpr int COMMAND_BAR_OPEN_X = 332;
inline constexpr int NOSELECT_BAR_OPEN_X = 475;
inline constexpr int NOSELECT_BAR_OPEN_X_WIDE = 403;
inline constexpr int LOCAL_LIST_HEIGHT = 641;
inline constexpr int LOCAL_LIST_HEIGHT_SHARED = 289; // while the remote list is open
inline constexpr int EXPANDER_HEADER = 27;
inline constexpr int REMOTE_LIST_HEIGHT = 350;
