// The library's own trace: to the console when the agent runs with one, and appended to the
// agent's debug log whose path the agent hands over.
#pragma once

#include <string>

// Stored by USB_COM_Init; read from every thread.
void SetTraceSwitches(bool console, bool log, const std::string& path);
bool ConsoleTrace();
bool LogTrace();
// The switches and path as USB_COM_Init stored them, for the re-initialisation inside a send.
std::string TracePath();

void Trace(const char* text);
void Tracef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The first ten bytes of an input area, with its size and the receive count, when the
// console is off and the log is on (the console would drown in them).
void TraceInput(const unsigned char* area, long size, int count);
