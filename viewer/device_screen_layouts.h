// The layout tables of the CBX, STS and DBX screens (rows as in layout_table.h).
#pragma once

#include "viewer/layout_table.h"

#include <span>

std::span<const LAYOUT_ROW> CbxLayout(); // the cabinet selectors, drawing, tabs and value pages
std::span<const LAYOUT_ROW> StsLayout(); // the one-line diagram, source cards, loads, info
std::span<const LAYOUT_ROW> DbxLayout(); // input, unit, bus bar, eight outputs, card, gauge
