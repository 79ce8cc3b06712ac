// The block the viewer works on: the agent's named block, or a private one of the same size
// that no agent writes while the named one cannot be had.
#pragma once

#include "common/block/shared_memory.h"

enum class BLOCK_KIND { None, Created, Opened, Private };

// Attaches the block: only a viewer allowed to create it (run as root) makes the named block;
// the others open it, and take the private block when that fails too.
BLOCK_KIND AttachViewerBlock(bool mayCreate);
// On the private block: opens the named block once more; true when the viewer now works on
// it. The private mapping stays until exit, as the poll thread may still be reading it.
bool RetryNamedBlock();
BLOCK_KIND ViewerBlockKind();

// The header and device records in use; null while no block is attached. Safe to read from
// the poll thread while the window thread switches blocks.
SM_HEADER* ViewerHeader();
SM_DEV* ViewerDevice(int i);

// Drops every block (end of the run, or between tests).
void DetachViewerBlock();
