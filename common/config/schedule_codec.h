// The text form of the scheduler entries: 18 hexadecimal digits in [Schedule_NN] Data.
#pragma once

#include "common/config/ini_structure.h"

// Rewrites Data of the 16 Schedule entries of INI from their fields; an entry with
// Action_type 0 is cleared whole.
void EncodeSchedules();
// Fills Time .. Day of every Schedule entry of INI whose Data is not empty; Data stays.
void DecodeSchedules();
// The byte that two hexadecimal digits spell (any other character counts as itself - '0').
BYTE HexToByte(const char* digits);
