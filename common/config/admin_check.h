// Who may write the configuration: only root, because the agent runs what it names.
#pragma once

#include <sys/types.h>

// 1 when the process runs with effective uid 0, else 0 (also when it cannot be found).
int IsProcessAdmin(pid_t process);
// 1 when the calling user is root.
int IsShellUserAdmin();
// 0 may save, 5 not an administrator. With the skip set (the editors' -i) 0 at once.
int CheckAdministrator();
void SetAdministratorCheckSkipped(bool skip);
