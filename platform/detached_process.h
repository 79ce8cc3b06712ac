// Starting a program that outlives us: in a session of its own, its standard streams on
// /dev/null and with no signal blocked, from an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

// Starts argv[0] (a path) with argv as its arguments and this process's environment. Returns
// 0, or the errno that kept it from starting. The child is not waited for.
int StartDetachedProcess(const std::vector<std::string>& argv);
