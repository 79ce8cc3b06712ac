#include "viewer/window_pictures.h"

namespace {

constexpr PICTURE_ROW PICTURES[] = {
    {"ImageLogoBanner", "banner"},
    {"ImageLogo", "logo"},
    {"ImageNavigationDraw", "nav_drawer", "nav_drawer_hover"},
    {"ImageNavDrawerNoSelect", "nav_drawer", "nav_drawer_hover"},
    {"ImageBrowse", "browse", "browse_hover"},
    {"ImageBrowseNoSelect", "browse", "browse_hover"},
    {"ImageDirectIP", "direct_ip", "direct_ip_hover"},
    {"ImageDirectIpNoSelect", "direct_ip", "direct_ip_hover"},
    {"ImageEventLog", "event_log", "event_log_hover"},
    {"ImageEventlogNoSelect", "event_log", "event_log_hover"},
    {"ImageDataLog", "data_log", "data_log_hover"},
    {"ImageDatalogNoSelect", "data_log", "data_log_hover"},
    {"ImageCommand", "command", "command_hover"},
    {"ImageSetup", "setup", "setup_hover"},
    {"ImageSelectNetwork", "network_card", "network_card_hover"},
    {"ImageCommLost", "comm_lost"},
    {"ImageRefreshCommLost", "refresh", "refresh_hover"},
    {"ImageStandardAlarm", "alarm_list", "alarm_list_hover"},
    {"ImageStandardInput", "block_input", "block_input_hover"},
    {"ImageStandardBattery", "block_battery", "block_battery_hover"},
    {"ImageStandardOutput", "block_output", "block_output_hover"},
    {"ImageStandardInputOffLine", "block_input", "block_input_hover"},
    {"ImageStandardBatteryOffLine", "block_battery", "block_battery_hover"},
    {"ImageStandardOutputOffLine", "block_output", "block_output_hover"},
    {"ImageStandardSystemOffLine", "device_0", "device_1"},
    {"ImageStandardGraphOnLine", "card_chart"},
    {"ImageStandardGraphOffLine", "card_chart"},
    {"ImageStandardDetailOnLine", "card_values"},
    {"ImageStandardDetailOffLine", "card_values"},
};

} // namespace

std::span<const PICTURE_ROW> WindowPictures() {
    return PICTURES;
}
