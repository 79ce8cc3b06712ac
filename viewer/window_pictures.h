// The fixed pictures of the window's picture controls, by the names of their files in
// data/images/, and the branding the banner shows.
#pragma once

#include <span>

inline constexpr const char* PRODUCT_TITLE = "Kestrel";

struct PICTURE_ROW {
    const char* Control;
    const char* Picture;
    const char* Hover = nullptr; // none: the picture stays while hovered
};

std::span<const PICTURE_ROW> WindowPictures();
