// The state colours of the window programs, 32-bit ARGB as the screens store them.
#pragma once

#include <QColor>
#include <cstdint>

inline constexpr uint32_t COLOR_NORMAL = 0xFF00AEF0;
inline constexpr uint32_t COLOR_BYPASS = 0xFF003875;
inline constexpr uint32_t COLOR_WARNING = 0xFFF79432;
inline constexpr uint32_t COLOR_ALARM = 0xFFEE1C25;
inline constexpr uint32_t COLOR_NO_DATA = 0xFFA7A7A7;
// Fill of the hover hints' callout box.
inline constexpr uint32_t COLOR_TOOLTIP = 0xFFF5F5DC;
// Background arc of the gauges.
inline constexpr uint32_t COLOR_GAUGE_BACK = 0xFFC0C0C0;

inline QColor ArgbColor(uint32_t argb) {
    return QColor::fromRgba(argb);
}
inline uint32_t ColorArgb(const QColor& color) {
    return color.rgba();
}
