// The agent's error messages before (or without) a user session to show them in: a line on
// standard error, which the journal keeps for a service run.
#pragma once

// Writes "title: text" and a line end to standard error.
void ShowErrorMessage(const char* text, const char* title);
