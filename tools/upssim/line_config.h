// The agent's configuration for devices on a line that upssim simulates: their [UPS_NN]
// sections in place of the sample configuration's one device, and single keys set.
#pragma once

#include <string>
#include <vector>

struct LINE_DEVICE {
    std::string Sim; // upssim's description, e.g. "21:1:crc"
    std::string Name;
    std::string Type; // the product code that gives the device family
    int Address = 0;
};

// Sets an existing key ("Section/Key") in an ini text; false when the section or the key is
// missing.
bool SetIniKey(std::string& text, const std::string& sectionKey, const std::string& value);

// The [UPS_NN] sections of the devices on the port, numbered from 00. Keys left out read as
// 0, so none of them shuts the computer or the UPS down.
std::string DeviceSections(const std::vector<LINE_DEVICE>& devices, const std::string& port);

// Puts the sections in place of the sample's [UPS_00]; false when it has none.
bool ReplaceSampleDevice(std::string& text, const std::string& sections);
