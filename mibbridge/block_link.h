// Mibbridge's own view of the agent's block: opened, never created, and only when it is the
// agent's (root's or ours, closed to other users) and of the right size.
#pragma once

#include "common/block/shared_memory_block.h"

// The library's version test of the system; on Linux every branch of the newest holds.
int GetWinVersion();

// 0 connected, 1 not (Incompatible() then tells whether a block was found but refused).
int ConnectSharedMemory();
void DisconnectSharedMemory();
void UnmapSharedMemory();

bool Connected();
bool Incompatible();
// The mapped header and device records; null while not connected.
SM_HEADER* BlockHeader();
SM_DEV* BlockDevice(int i);
