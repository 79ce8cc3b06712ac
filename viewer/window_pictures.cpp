/*
 * Keeps a constant table that pairs picture controls with picture names, and hands it out as a
 * read-only view.
 */
#include "viewer/window_pictures.h"

namespace {

// Controls for two states of one function have a row each, even with the same picture: ImageBrowse
// and ImageBrowseNoSelect both show cmd_browse. A row with two strings leaves Hover at nullptr,
// while ImageStandardInput has block_input_hover for it.
constexpr PICTURE_ROW PICTURES[] = {
    {"ImageLogoBanner", "banner"},
    {"ImageLogo", "logo"},
    {"ImageNavigationDraw", "cmd_drawer"},
    {"ImageNavDrawerNoSelect", "cmd_drawer"},
    {"ImageBrowse", "cmd_browse"},
    {"ImageBrowseNoSelect", "cmd_browse"},
    {"ImageDirectIP", "cmd_direct_ip"},
    {"ImageDirectIpNoSelect", "cmd_direct_ip"},
    {"ImageEventLog", "cmd_event_log"},
    {"ImageEventlogNoSelect", "cmd_event_log"},
    {"ImageDataLog", "cmd_data_log"},
    {"ImageDatalogNoSelect", "cmd_data_log"},
    {"ImageCommand", "cmd_command"},
    {"ImageSetup", "cmd_setup"},
    {"ImageSelectNetwork", "cmd_network_interface"},
    {"ImageCommLost", "block_comm_lost"},
    {"ImageRefreshCommLost", "cmd_refresh"},
    {"ImageStandardAlarm", "cmd_alarm"},
    {"ImageStandardInput", "block_input", "block_input_hover"},
    {"ImageStandardBattery", "block_battery", "block_battery_hover"},
    {"ImageStandardOutput", "block_output", "block_output_hover"},
    {"ImageStandardInputOffLine", "block_input", "block_input_hover"},
    {"ImageStandardBatteryOffLine", "block_battery", "block_battery_hover"},
    {"ImageStandardOutputOffLine", "block_output", "block_output_hover"},
    {"ImageStandardSystemOffLine", "device_0", "device_1"},
    {"ImageStandardGraphOnLine", "cmd_graph"},
    {"ImageStandardGraphOffLine", "cmd_graph"},
    {"ImageStandardDetailOnLine", "cmd_detail"},
    {"ImageStandardDetailOffLine", "cmd_detail"},
};

} // namespace

// The span takes its length from the array, so a new row needs no count changed, and it stays
// valid for the whole run.
std::span<const PICTURE_ROW> WindowPictures() {
    return PICTURES;
}
