// What the CBX views show for a system record: the state and alarm lines of the system and
// of one cabinet, the cabinet outlines, the module state icons and the power-flow diagram.
// No widgets here, only the decisions.
#pragma once

#include "common/block/shared_memory_block.h"
#include "viewer/screens/standard_screen_rules.h"

// A state line: its state text, its alarm text (0 none) and the colour of both.
struct STATE_LABELS {
    int StateText = 0;
    int AlarmText = 0;
    ARGB Color = COLOR_NORMAL;
    bool operator==(const STATE_LABELS&) const = default;
};

// The language text of a system or cabinet state code (codes 0, 240, 241 have none).
int CbxStateText(BYTE code);
STATE_LABELS CbxSystemLabels(const SM_DEV& dev);
// The labels of cabinet entry 0-3; any other index is a cabinet without data.
STATE_LABELS CbxCabinetLabels(const SM_DEV& dev, int cabinet);
// The fill of cabinet entry 0-3's outline.
ARGB CbxCabinetOutline(const SM_DEV& dev, int cabinet);

// The state icon of module slot 0-6 (ImageListModuleState 0-6); -1: no module in the slot.
int ModuleStateIcon(const SM_DEV& dev, int slot);

// The on-line diagram of a CBX system; the bypass input takes the bypass's look.
ONLINE_FLOW CbxFlow(const SM_DEV& dev);
