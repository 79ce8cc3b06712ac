// Replacing several files as one change: readers of the set never find some files new and
// others old after a failure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FILE_CONTENTS {
    std::string Path;
    std::string Contents;
};

// Writes every file to a temporary beside it (flushed and fsynced), and only when all are
// written renames them into place. When a rename fails, the files already renamed get their
// old contents back (or are removed when there was none). Returns 0, or the errno of the first
// step that failed (and its file's index in failed, when given); on failure every file is as it
// was and no temporary remains.
int ReplaceFileSet(const std::vector<FILE_CONTENTS>& files, unsigned mode,
                   std::size_t* failed = nullptr);
