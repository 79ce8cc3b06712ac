// The layout tables of the command page, the two log pages and the system screen's tabs,
// sensors and group page (rows as in layout_table.h).
#pragma once

#include "viewer/layout_table.h"

#include <span>

std::span<const LAYOUT_ROW> CommandPageLayout();
std::span<const LAYOUT_ROW> LogPagesLayout();
std::span<const LAYOUT_ROW> SystemScreenLayout();

// The slide buttons' resting place and how far a slide takes them.
inline constexpr int SLIDE_REST_X = 27;
inline constexpr int SLIDE_DISTANCE = 80;
