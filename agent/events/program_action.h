// The Execute action: the program of an event's job, started with the job's parameters, each
// argument with its macros filled in, from an argument vector and never through a shell.
#pragma once

#include <string>
#include <vector>

// RunExecuteAction results.
constexpr int EXECUTE_STARTED = 0;
constexpr int EXECUTE_NOT_STARTED = 1; // the program is there but could not be started
constexpr int EXECUTE_NO_FILE = 99;    // no executable file of that name

// The arguments of a parameter line: blanks (space, tab) separate them; a double quote starts
// or ends a part in which blanks are kept, the quotes themselves dropped ("" alone is an empty
// argument; an unended quote runs to the end). No other character has a meaning.
std::vector<std::string> SplitCommandLine(const std::string& line);

// The program that the job's File names: an absolute path as it stands, a relative one in the
// data folder. Empty unless it is a regular file, longer than 0 bytes, that may be executed.
std::string ProgramPath(const std::string& file);

// Starts the File of the event's job (of EventDevice, else CurrentGroup) without waiting, with
// the arguments of its FileParameter, each expanded with name for $NAME: in the first user
// session as that user, or as the agent when no user session is there.
int RunExecuteAction(int event, const std::string& name, bool cbx);
