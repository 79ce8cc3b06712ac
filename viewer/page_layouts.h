// The layout tables of the command page and the two log pages (rows as in layout_table.h).
#pragma once

#include "viewer/layout_table.h"

#include <span>

std::span<const LAYOUT_ROW> CommandPageLayout();
std::span<const LAYOUT_ROW> LogPagesLayout();

// The slide buttons' resting place and how far a slide takes them.
inline constexpr int SLIDE_REST_X = 27;
inline constexpr int SLIDE_DISTANCE = 80;
