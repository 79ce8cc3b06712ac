// Where each program finds its files and names its system-wide objects.
#pragma once

#include <string>

// Folder of the running executable, ending in '/'.
const std::string& ProgramFolder();
// $ALLUSERSPROFILE/Kestrel/ when that variable is set, else /var/lib/kestrel/; ends in '/'.
const std::string& DataFolder();
// $KESTREL_RUNTIME_DIR when set, else /run/kestrel/; ends in '/'.
std::string RuntimeFolder();
// A system-wide object name: "/" + name, with "-" + $KESTREL_INSTANCE appended when set.
std::string GlobalObjectName(const std::string& name);
// A shipped data file (language files, templates, icons): beside the program, else in the
// installed data folder ../share/kestrel/, else in the source tree's data/ folder.
std::string FindDataFile(const std::string& name);
