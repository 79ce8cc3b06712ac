/*
 * Holds the constant layout rows of the address, password and network interface dialogs and hands
 * them out as one span.
 */
#include "viewer/layout_table.h"

namespace {

using K = CONTROL_KIND;

// Each label has its button as parent, starts at 0, 0 and repeats the button's size, such as 120
// by 32, so a change of one size has to be made in both rows. The names must match those that
// ConnectRemoteHandlers looks up.
constexpr LAYOUT_ROW REMOTE_DIALOGS[] = {
    {"EditInsertIpAddress", K::Edit, "PanelInsertIpAddress", 20, 45, 260, 30, 16},
    {"EditInsertIpDevice", K::Edit, "PanelInsertIpAddress", 20, 125, 260, 30, 16},
    {"ImageIpAddress", K::Picture, "PanelInsertIpAddress", 20, 163, 120, 32},
    {"LabelIpAddress", K::Label, "ImageIpAddress", 0, 0, 120, 32, 16},
    {"ImageReturnIPAddress", K::Picture, "PanelInsertIpAddress", 160, 163, 120, 32},
    {"LabelReturnIPAddress", K::Label, "ImageReturnIPAddress", 0, 0, 120, 32, 16},
    {"EditInsertUDPPassword", K::Edit, "PanelInsertUDPPassword", 20, 50, 260, 30, 16},
    {"ImagePasswordProtection", K::Picture, "PanelInsertUDPPassword", 20, 105, 120, 32},
    {"LabelPasswordProtection", K::Label, "ImagePasswordProtection", 0, 0, 120, 32, 16},
    {"ImageReturnPasswordProtection", K::Picture, "PanelInsertUDPPassword", 160, 105, 120, 32},
    {"LabelReturnPasswordProtection", K::Label, "ImageReturnPasswordProtection", 0, 0, 120, 32, 16},
    {"ListBoxDevices", K::ListBox, "PanelSelectNetworkInterface", 40, 70, 720, 480, 16},
    {"ImageReturnSelectNetworkInterface", K::Picture, "PanelSelectNetworkInterface", 40, 570, 160,
     44},
    {"LabelReturnSelectNetworkInterface", K::Label, "ImageReturnSelectNetworkInterface", 0, 0, 160,
     44, 16},
};

} // namespace

// The span points to a constant array of static lifetime, so it stays valid for the whole run.
std::span<const LAYOUT_ROW> RemoteDialogsLayout() {
    return REMOTE_DIALOGS;
}
