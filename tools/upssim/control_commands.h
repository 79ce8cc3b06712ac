// The simulator's control lines, one command a line, one reply a line:
//   set N KEY VALUE      change device N (from 1): battery, low, overload, bypass, fault,
//                        crc (on/off); charge, runtime, vin, vout, vbat, fin, fout, load, iout,
//                        temperature, kva, variant (numbers)
//   set N raw I V        extra status bits: byte I (0-15) of the family's status area
//   inject N FAULT       none, silence, badcheck, nak, dribble, noise
//   get N [KEY]          the device's state as "key=value ..." (or the one value)
//   frames               the number of request frames received so far
// Replies: "ok", the value(s) asked for, or "error: " and the reason.
#pragma once

#include "tools/upssim/sim_device.h"

#include <string>
#include <vector>

std::string ExecuteControl(std::vector<SIM_DEVICE>& devices, const std::string& line,
                           unsigned long framesReceived);
