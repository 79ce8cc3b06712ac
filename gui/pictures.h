// The fixed pictures: our own SVG files in data/images/, found with FindDataFile and rendered
// at the size a screen draws them. A state variant is the same file with its marker colour
// replaced by a state colour.
//
// Names: "list_icon_NN" (list icons 0-26), "device_N" (device pictures 0-7, odd ones the
// hover looks), "block_<what>" and "block_<what>_hover" (white pictures for the coloured
// squares and tabs: input, battery, output, sensor, parallel, info, nominal, property,
// comm_lost), "cmd_<what>" (command images drawn in the marker colour: browse, direct_ip,
// data_log, event_log, ip_address, password, clear, export, print, return, refresh, command,
// setup, home, info, graph, detail, drawer, alarm, network_interface, cabinet, close,
// confirm), "module_state_N" (module states 0-6: ok, warning, fault, no communication,
// standby, bypass, mains failure), "banner" (1094 x 42) and "logo" (800 x 668).
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <optional>

// The colour that marks the part of a picture that takes a state colour (COLOR_NORMAL, so an
// unswapped picture shows the normal state).
inline constexpr const char* PICTURE_MARKER = "#00aef0";

inline constexpr QSize LIST_ICON_SIZE{42, 42};
inline constexpr QSize DEVICE_PICTURE_SIZE{84, 84};
inline constexpr QSize MODULE_STATE_SIZE{21, 21};
inline constexpr QSize BANNER_SIZE{1094, 42};
inline constexpr QSize LOGO_SIZE{800, 668};
inline constexpr int LIST_ICONS = 27;
inline constexpr int DEVICE_PICTURES = 8;
inline constexpr int MODULE_STATES = 7;

// "images/" + name + ".svg" through FindDataFile; "" when there is no such file.
QString PicturePath(const QString& name);
// The picture at size, its marker colour swapped for marker when given; a null pixmap when the
// file is missing or not a valid SVG. Rendered pictures are cached.
QPixmap RenderPicture(const QString& name, QSize size, std::optional<QColor> marker = {});

// Names of the numbered pictures: "list_icon_07", "device_3", "module_state_2".
QString ListIconName(int n);
QString DevicePictureName(int n);
QString ModuleStateName(int n);
// List icon n (0-26) at 42 x 42, device picture n (0-7) at 84 x 84, module state n (0-6) at
// 21 x 21; null when n is out of range.
QPixmap ListIcon(int n);
QPixmap DevicePicture(int n);
QPixmap ModuleStatePicture(int n);
