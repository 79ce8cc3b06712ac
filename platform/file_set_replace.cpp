/*
 * Replaces several files as a set, in two rounds. The first writes and syncs every new file beside
 * its target, so a full disk shows up before any target is touched; the second links each old file
 * to a backup name and renames the new one over it. The Staged entries run parallel to files and
 * record how far each got, which is what Undo goes by after a failure in either round.
 */
#include "platform/file_set_replace.h"

#include "platform/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty name means there is nothing to clean up under it.
struct Staged {
    std::string Temp;
    std::string Backup; // a second link to the old file; "" when there was none
    bool Renamed = false;
};

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteTemp(const FILE_CONTENTS& file, unsigned mode, std::string& temp) {
    std::string pattern = file.Path + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return errno;
    // Recorded as soon as the file exists, so Undo can remove it even when a later step here
    // fails.
    temp = pattern;
    int error = WriteAllBytes(fd, file.Contents.data(), file.Contents.size());
    if (!error && ::fchmod(fd, mode) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    return error;
}

// Keeps the old file reachable under another name while the new one takes its place.
int KeepOld(const std::string& path, Staged& staged) {
    struct stat st {};
    // lstat looks at the entry itself and does not follow a symbolic link. A missing file is no
    // error and leaves Backup empty.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(st.st_mode)) return 0; // the rename over it fails and says why
    std::string backup = staged.Temp + ".old";
    // A hard link copies no data, and the old file stays at its path until the rename replaces it.
    if (::link(path.c_str(), backup.c_str()) != 0) return errno;
    staged.Backup = backup;
    return 0;
}

// Say the second of three renames fails: the first file is renamed back from its backup, the
// second loses its temporary file and backup, and the third only its temporary file.
void Undo(const std::vector<FILE_CONTENTS>& files, std::vector<Staged>& staged) {
    for (std::size_t i = 0; i < staged.size(); ++i) {
        Staged& s = staged[i];
        if (s.Renamed) {
            if (!s.Backup.empty())
                ::rename(s.Backup.c_str(), files[i].Path.c_str());
            else
                ::unlink(files[i].Path.c_str());
        } else {
            if (!s.Temp.empty()) ::unlink(s.Temp.c_str());
            if (!s.Backup.empty()) ::unlink(s.Backup.c_str());
        }
    }
}

void SyncFolders(const std::vector<FILE_CONTENTS>& files) {
    std::string last;
    for (const FILE_CONTENTS& file : files) {
        std::string folder = FolderOf(file.Path);
        // Skips a folder only when it equals the one just before, so files grouped by folder cost
        // one sync per folder.
        if (folder == last) continue;
        last = folder;
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) continue;
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

int ReplaceFileSet(const std::vector<FILE_CONTENTS>& files, unsigned mode, std::size_t* failed) {
    std::vector<Staged> staged(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (int error = WriteTemp(files[i], mode, staged[i].Temp)) {
            if (failed) *failed = i;
            Undo(files, staged);
            return error;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        int error = KeepOld(files[i].Path, staged[i]);
        if (!error && ::rename(staged[i].Temp.c_str(), files[i].Path.c_str()) != 0) error = errno;
        if (error) {
            if (failed) *failed = i;
            Undo(files, staged);
            return error;
        }
        // From here on the temporary name is gone, and undoing means restoring the target.
        staged[i].Renamed = true;
    }
    // Backups are dropped only after the last rename, since until then Undo may need them.
    for (const Staged& s : staged)
        if (!s.Backup.empty()) ::unlink(s.Backup.c_str());
    SyncFolders(files);
    return 0;
}
