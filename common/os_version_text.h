// The descriptive text of the running system and the names of the OS version codes.
#pragma once

inline constexpr int OS_TEXT_SIZE = 122; // at most 121 characters and a NUL

// Builds the OS text from the kernel's name, release and machine ("Linux 6.1.0 x86_64"), cut
// to 121 characters; when the system cannot tell, the text stays as it was.
void GetOSVersionText();
// The OS text ("" until GetOSVersionText has built it).
const char* OSText();
// The code of GetOSVersion (OSVER_NEWER here); with print, GetOSVersionText first.
int GetOSVersionCode(int print);
// The name printed after "Detected system: " for a code ("Unknow !" for one not in the table).
const char* OSVersionName(int code);
