// Which language text each named control of the window shows, and which hover hint each
// picture control carries. Later screens add their rows.
#pragma once

#include <span>

struct TEXT_ROW {
    const char* Control;
    int Text;
};

std::span<const TEXT_ROW> WindowTexts();
std::span<const TEXT_ROW> WindowHints();
// Accessible names of the picture controls that carry no hover hint.
std::span<const TEXT_ROW> WindowPictureNames();

// The hint that keeps its box at the right edge (the command image sits there).
inline constexpr int HINT_COMMAND = 849;
