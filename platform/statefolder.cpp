/*
 * Finds the program's state and settings folders from XDG variables, makes private folders, lists
 * entries, checks processes and takes exclusive file locks. Paths cross to native bytes only
 * through nativePath and pathFromNative. A FileLock owns its descriptor, and closing it in the
 * destructor drops the flock.
 */
#include "statefolder.h"

#include "fileops.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

namespace {

// XDG paths must be absolute; a relative one is to be ignored.
std::string absoluteEnv(const char* name)
{
    // Unset, empty and relative values all come back as an empty string, which callers treat as
    // missing.
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

}  // namespace

Text stateFolder()
{
    std::string base = absoluteEnv("XDG_STATE_HOME");
    if (base.empty())
        base = absoluteEnv("HOME") + "/.local/state";
    // Trailing slashes go but a lone "/" stays, so "/tmp//" gives "/tmp/qirun-notepad".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return pathFromNative(base + "/qirun-notepad");
}

Text settingsFolder()
{
    std::string base = absoluteEnv("XDG_CONFIG_HOME");
    if (base.empty())
        base = absoluteEnv("HOME") + "/.config";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return pathFromNative(base + "/qirun-notepad");
}

Result makePrivateFolder(const Text& path)
{
    const std::string native = nativePath(path);
    if (native.empty())
        return Result::failure(systemReason(ENOENT));
    // Makes each prefix that ends before a slash, skipping the leading one, then the whole path
    // once find returns npos: for "/a/b", first "/a", then "/a/b".
    for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
        const std::string part = native.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Result::failure(systemReason(errno));
        if (slash == std::string::npos)
            break;
    }
    // A folder made earlier by someone less careful is closed now.
    if (::chmod(native.c_str(), 0700) != 0)
        return Result::failure(systemReason(errno));
    return Result::success();
}

TextList folderEntries(const Text& folder, int* error)
{
    TextList names;
    DIR* d = ::opendir(nativePath(folder).c_str());
    if (error)
        *error = d ? 0 : errno;
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(pathFromNative(name));
    }
    ::closedir(d);
    return names;
}

bool removeEmptyFolder(const Text& folder) { return ::rmdir(nativePath(folder).c_str()) == 0; }

bool processRuns(long pid)
{
    // Signal 0 only tests whether the process exists; EPERM means it does but belongs to another
    // user. Zero and negative ids are refused, since kill would address process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

std::unique_ptr<FileLock> FileLock::tryTake(const Text& path, int* error)
{
    // Close-on-exec: a helper process we start must not carry the lock on.
    const int fd = ::open(nativePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        if (error)
            *error = errno;
        return nullptr;
    }
    int rc;
    // A signal that interrupts flock leads to a retry; LOCK_NB makes a held lock fail at once with
    // EWOULDBLOCK.
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (error)
            *error = errno;
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock() { ::close(fd); }
