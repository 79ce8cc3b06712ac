// Writing the configuration back to the eight ini file kinds.
#pragma once

// Writes every ini file from INI. 0 all written; 5 the user is not an administrator (nothing
// written); EINVAL a text holds a double quote, CR or LF (nothing written); otherwise the
// errno of the first file that could not be written, and every file is left as it was.
int SaveINI();

// Each writes its file(s) from INI and returns 0 or the errno of the failure (EINVAL for a
// text that cannot be written, in which case that file is left as it was).
int SaveKestrelINI();
int SaveJobsINI();
int SaveJobsSTSINI();
// Writes the groups in use renumbered from group_00.ini and deletes the group files after
// the last one written.
int SaveGroupsINI();
int SaveSensorINI();
int SaveModularINI();
int SaveJobsCBXINI();
int SaveJobsDBXINI();
