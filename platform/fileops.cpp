// Whole-file reading and writing with POSIX calls.
//
// Reading looks at what a path names before opening it, so that a folder,
// a FIFO or a device is refused at once instead of blocking or running
// forever. Writing goes to a new file in the same folder that is synced and
// renamed over the old file, so a failure at any point (full disk, I/O
// error, a killed process) leaves the old file as it was.
#include "fileops.h"

#include "codec.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <stdexcept>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr std::size_t kChunk = std::size_t(4) << 20;  // read unit and progress step

// Reasons are Text like everything else the callers show.
Text message(const char* utf8) { return codec::fromUtf8(utf8); }

// strerror_r comes in a GNU and an XSI flavour; take whichever this is.
[[maybe_unused]] inline const char* pickMessage(int rc, const char* buf) { return rc == 0 ? buf : "Unknown error"; }
[[maybe_unused]] inline const char* pickMessage(const char* msg, const char*) { return msg; }

const char* kFolderNotFile = "是文件夹，不是文件";

// The reasons a user meets most, in the program's language.
const char* ownWordsFor(int e)
{
    switch (e) {
    case ENOSPC: return "磁盘空间不足";
    case EACCES:
    case EPERM: return "没有权限";
    case EROFS: return "文件系统是只读的";
    case ENOENT: return "找不到该文件或文件夹";
    case EISDIR: return kFolderNotFile;
    case EFBIG: return "文件太大";
    case ENAMETOOLONG: return "文件名太长";
    case ELOOP: return "符号链接的层数太多";
    case EIO: return "输入/输出错误";
    default: return nullptr;
    }
}

Text notRegularReason(mode_t mode)
{
    return message(S_ISDIR(mode) ? kFolderNotFile : "不是普通文件");
}

// Sizes in whole MB, rounded up so that a file just over the limit never
// reads as being at it.
Text tooLargeReason(std::uint64_t size, std::uint64_t limit)
{
    const auto mb = [](std::uint64_t n) { return std::to_string(n / (1 << 20) + (n % (1 << 20) != 0)); };
    return message(("文件太大（" + mb(size) + " MB），最多只能打开 " + mb(limit) + " MB 的文件").c_str());
}

const char* kEmptyPath = "路径为空";

// The native name, or empty when the path cannot be one (empty, or holding a zero byte).
bool toNative(const Text& path, std::string& native, Text& reason)
{
    if (path.empty()) {
        reason = message(kEmptyPath);
        return false;
    }
    native = nativePath(path);
    if (native.find('\0') != std::string::npos) {
        reason = systemReason(EINVAL);
        return false;
    }
    return true;
}

int openRetry(const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Pieces are gathered into a buffer this large before they are written: a
// text of many short stretches then costs no system call each, and large
// pieces go through it too, since the system copies from a small buffer
// that stays in the cache much faster than from a large text's own memory.
// Full buffers end exactly where progress is reported.
constexpr std::size_t kGather = std::size_t(1) << 20;
static_assert(kChunk % kGather == 0);

// Bytes already in one piece, as a source.
ByteSource wholeBytes(std::string_view b)
{
    return {b.size(), [b](const ByteSink& sink) { sink(b); }};
}

// Writes a source's pieces to fd in order, reporting progress after every
// kChunk bytes and at the end. After a failure the rest is dropped: the
// error is what counts.
class PieceWriter {
public:
    PieceWriter(int fd, std::uint64_t total, const ProgressFn& progress) : fd(fd), total(total), progress(progress)
    {
        pending.reserve(std::size_t(std::min<std::uint64_t>(total, kGather)));
    }

    void operator()(std::string_view piece)
    {
        while (!piece.empty() && error == 0) {
            const std::size_t n = std::min(kGather - pending.size(), piece.size());
            pending.append(piece.substr(0, n));
            piece.remove_prefix(n);
            if (pending.size() == kGather)
                flush();
        }
    }

    // Writes what is still gathered; 0 or the errno of the first failure.
    int finish()
    {
        if (error == 0)
            flush();
        return error;
    }
    std::uint64_t written() const { return done; }

private:
    void flush()
    {
        if (pending.empty())
            return;
        error = writeFully(pending);
        if (error != 0)
            return;
        done += pending.size();
        pending.clear();
        if (progress && (done % kChunk == 0 || done == total))
            progress(done, total);
    }

    int writeFully(std::string_view b) const
    {
        for (std::size_t at = 0; at < b.size();) {
            const ssize_t k = ::write(fd, b.data() + at, b.size() - at);
            if (k < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (k == 0)
                return EIO;  // no progress and no error: give up rather than spin
            at += std::size_t(k);
        }
        return 0;
    }

    int fd;
    std::uint64_t total;
    const ProgressFn& progress;
    std::string pending;
    std::uint64_t done = 0;
    int error = 0;
};

// Writes all of the source; returns 0 or the errno of the failure, and how
// many bytes went out.
int writeAll(int fd, const ByteSource& source, const ProgressFn& progress, std::uint64_t* written = nullptr)
{
    try {
        PieceWriter writer(fd, source.size, progress);
        source.feed([&writer](std::string_view piece) { writer(piece); });
        const int e = writer.finish();
        if (written)
            *written = writer.written();
        return e;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

int syncAndClose(int fd)
{
    int e = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)  // EINVAL: the file cannot be synced at all
        e = errno;
    if (::close(fd) != 0 && errno != EINTR && e == 0)
        e = errno;
    return e;
}

std::string folderOf(const std::string& native)
{
    const std::size_t slash = native.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

// A name for the temporary file next to target; O_EXCL makes a clash harmless.
std::string tempNameFor(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::uint64_t x = std::uint64_t(ts.tv_nsec) ^ (std::uint64_t(ts.tv_sec) << 30) ^ (std::uint64_t(::getpid()) << 16)
                      ^ (std::uint64_t(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    static const char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (int i = 0; i < 10; ++i, x >>= 4)
        suffix += kHex[x & 15];
    return prefix + "." + base.substr(0, 64) + "." + suffix + ".tmp";
}

// Follows symbolic links from native to the name that is to be written. On
// return, exists tells whether that name exists and st describes it.
bool resolveTarget(const std::string& native, std::string& target, bool& exists, struct stat& st, int& err)
{
    target = native;
    for (int hops = 0;; ++hops) {
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                exists = false;  // a new file, or the missing target of a link
                return true;
            }
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return true;
        }
        if (hops >= 40) {
            err = ELOOP;
            return false;
        }
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t k = ::readlink(target.c_str(), link.data(), link.size());
        if (k < 0) {
            err = errno;
            return false;
        }
        if (std::size_t(k) >= link.size()) {  // changed under us; try again
            continue;
        }
        link.resize(std::size_t(k));
        if (!link.empty() && link[0] == '/') {
            target = link;
        } else {
            const std::size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
}

// Reads what is left of fd from its current offset; false on a read error.
bool readRest(int fd, std::string& out)
{
    char buf[64 * 1024];
    for (;;) {
        const ssize_t k = ::read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            return false;
        if (k == 0)
            return true;
        out.append(buf, std::size_t(k));
    }
}

constexpr std::string_view kRescueHead = "qirun in-place copy 1\n";

std::mutex rescueMutex;
std::string rescueFolder;  // native, under rescueMutex

Result writeChecked(const Text& path, const ByteSource& source, const ProgressFn& progress, mode_t newMode);

// Keeps a whole copy of target's old bytes in the rescue folder; the copy's
// name, empty when none is kept. The copy is written whole or not at all.
std::string keepRescueCopy(const std::string& target, const std::string& old)
{
    std::string folder;
    {
        const std::lock_guard lock(rescueMutex);
        folder = rescueFolder;
    }
    if (folder.empty())
        return {};
    static std::atomic<unsigned> counter{0};
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const std::string name = folder + "/" + std::string(kRescuePrefix) + std::to_string(ts.tv_sec) + "-" +
                             std::to_string(ts.tv_nsec) + "-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    const std::string head = std::string(kRescueHead) + std::to_string(target.size()) + "\n" + target;
    const ByteSource source{head.size() + old.size(), [&](const ByteSink& sink) {
                                sink(head);
                                sink(old);
                            }};
    return writeChecked(pathFromNative(name), source, {}, 0600).ok ? name : std::string();
}

// Overwrites the file's content without truncating it first, so that a
// failed write (a full disk, a size limit) can put the old bytes back into
// the blocks they already occupy. Returns 0 or the errno of the failure.
int rewriteInPlace(const std::string& target, const ByteSource& source, const ProgressFn& progress)
{
    std::string old;
    bool haveOld = false;
    int fd = openRetry(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        int re = 0;
        try {
            if (!readRest(fd, old))
                re = errno != 0 ? errno : EIO;
        } catch (const std::bad_alloc&) {
            re = ENOMEM;
        }
        if (re == 0 && ::lseek(fd, 0, SEEK_SET) != 0)
            re = errno;
        if (re != 0) {
            ::close(fd);  // nothing written yet
            return re;
        }
        haveOld = true;
    } else if (errno == EACCES || errno == EPERM) {
        // Writable but not readable: nothing to restore from, so write as before.
        fd = openRetry(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0)
        return errno;
    // The one moment the file is neither old nor new is covered by a copy
    // of the old bytes elsewhere.
    const std::string rescue = haveOld ? keepRescueCopy(target, old) : std::string();
    std::uint64_t written = 0;
    int e = writeAll(fd, source, progress, &written);
    if (e == 0 && ::ftruncate(fd, off_t(written)) != 0)
        e = errno;
    if (e == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        e = errno;
    bool whole = e == 0;
    if (e != 0 && haveOld && ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, wholeBytes(old), {}) == 0)
        whole = ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0;
    const int ce = syncAndClose(fd);
    // Kept when the file could not be made whole again.
    if (!rescue.empty() && whole)
        ::unlink(rescue.c_str());
    return e != 0 ? e : ce;
}

void syncFolder(const std::string& folder)
{
    const int fd = openRetry(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: the data itself is already safe
        ::close(fd);
    }
}

// The replacement file while it is written. Where the file system allows, it
// has no name until it is complete, so that a save killed midway leaves
// nothing behind; elsewhere it is a hidden name beside the target.
struct Replacement {
    int fd = -1;
    std::string name;  // empty while the file is unnamed

    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() { discard(); }

    void discard()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.empty())
            ::unlink(name.c_str());
        fd = -1;
        name.clear();
    }

    // 0 or the errno of the failure.
    int create(const std::string& target, mode_t mode)
    {
        fd = openRetry(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0)
            return 0;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)  // refused only by this file system
            return errno;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temp = tempNameFor(target);
            fd = openRetry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) {
                name = temp;
                return 0;
            }
            if (errno != EEXIST)
                break;
        }
        return errno;
    }

    // Syncs the written file and puts it in the target's place; 0 or the errno.
    int replace(const std::string& target)
    {
        int e = 0;
        if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
            e = errno;
        if (e == 0 && name.empty())
            e = giveName(target);
        const int ce = ::close(fd) != 0 && errno != EINTR ? errno : 0;
        fd = -1;
        if (e == 0)
            e = ce;
        if (e == 0 && ::rename(name.c_str(), target.c_str()) != 0)
            e = errno;
        if (e != 0)
            return e;
        name.clear();
        syncFolder(folderOf(target));
        return 0;
    }

private:
    // Links the unnamed file in under a hidden name for the rename: there is
    // no call that puts it over an existing file directly.
    int giveName(const std::string& target)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temp = tempNameFor(target);
            int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno == ENOENT)  // no /proc: the direct way, which needs privileges
                rc = ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH);
            if (rc == 0) {
                name = temp;
                return 0;
            }
            if (errno != EEXIST)
                break;
        }
        return errno;
    }
};

// The extended attributes of a file (ACLs among them) by name, read with
// list(buffer, size) and get(name, buffer, size) as the xattr calls do;
// false when they cannot be read. A file system without them gives none.
using Attributes = std::map<std::string, std::string>;
template <class List, class Get>
bool readAttributes(List list, Get get, Attributes& out)
{
    // Each value is read twice, for its size and then itself: ERANGE says it grew meanwhile.
    const auto fetch = [](std::string& into, const auto& call) {
        for (;;) {
            const ssize_t size = call(nullptr, 0);
            if (size < 0)
                return false;
            into.assign(std::size_t(size), '\0');
            const ssize_t k = call(into.data(), into.size());
            if (k >= 0) {
                into.resize(std::size_t(k));
                return true;
            }
            if (errno != ERANGE)
                return false;
        }
    };
    out.clear();
    std::string names;
    if (!fetch(names, list))
        return errno == ENOTSUP;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        if (!fetch(out[name], [&](char* buf, std::size_t n) { return get(name.c_str(), buf, n); }))
            return false;
    }
    return true;
}

// Gives the replacement what the old file has beside its bytes: owner and
// group, permissions, extended attributes and ACLs (and none it inherited
// from the folder that the old file lacks). False when any of it cannot be
// given; the file is then written in place instead.
bool takeOver(int fd, const std::string& target, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    // Changing the owner clears set-id bits, so it goes before the permissions.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    Attributes wanted, inherited;
    const char* t = target.c_str();
    if (!readAttributes([t](char* b, std::size_t n) { return ::listxattr(t, b, n); },
                        [t](const char* name, char* b, std::size_t n) { return ::getxattr(t, name, b, n); }, wanted)
        || !readAttributes([fd](char* b, std::size_t n) { return ::flistxattr(fd, b, n); },
                           [fd](const char* name, char* b, std::size_t n) { return ::fgetxattr(fd, name, b, n); },
                           inherited))
        return false;
    for (const auto& [name, value] : inherited)
        if (!wanted.count(name) && ::fremovexattr(fd, name.c_str()) != 0)
            return false;
    // Permissions before the ACL, which carries them too and must win.
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    for (const auto& [name, value] : wanted) {
        const auto same = inherited.find(name);
        if ((same == inherited.end() || same->second != value)
            && ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// A second hard link would keep the old bytes if the file were replaced.
bool mustWriteInPlace(const struct stat& st) { return st.st_nlink > 1; }

Result inPlace(const std::string& target, const ByteSource& source, const ProgressFn& progress)
{
    const int e = rewriteInPlace(target, source, progress);
    return e == 0 ? Result::success() : Result::failure(systemReason(e));
}

Result writeChecked(const Text& path, const ByteSource& source, const ProgressFn& progress, mode_t newMode)
{
    std::string native;
    Text reason;
    if (!toNative(path, native, reason))
        return Result::failure(reason);
    std::string target;
    bool exists = false;
    struct stat st {};
    int err = 0;
    if (!resolveTarget(native, target, exists, st, err))
        return Result::failure(systemReason(err));
    if (exists && !S_ISREG(st.st_mode))
        return Result::failure(notRegularReason(st.st_mode));
    if (target.empty() || target.back() == '/')
        return Result::failure(systemReason(EISDIR));
    // Replacing a file that may not be written would go around its permissions.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return Result::failure(systemReason(errno));
    if (exists && mustWriteInPlace(st))
        return inPlace(target, source, progress);

    Replacement temp;
    if (const int e = temp.create(target, exists ? 0600 : newMode); e != 0) {
        // The folder takes no new files but the file itself may be written:
        // rewrite it in place (the only way left, without the safety net).
        if (exists && (e == EACCES || e == EPERM || e == EROFS))
            return inPlace(target, source, progress);
        return Result::failure(systemReason(e));
    }
    // Set before any data is written, so that it is never readable by more people than the old file.
    if (exists && !takeOver(temp.fd, target, st)) {
        temp.discard();
        return inPlace(target, source, progress);
    }
    int e = writeAll(temp.fd, source, progress);
    if (e == 0)
        e = temp.replace(target);
    return e == 0 ? Result::success() : Result::failure(systemReason(e));
}

}  // namespace

std::string nativePath(const Text& path) { return codec::nativeName(path); }

Text pathFromNative(std::string_view native) { return codec::nameFromNative(native); }

Text systemReason(int e)
{
    if (const char* own = ownWordsFor(e))
        return message(own);
    char buf[256] = {};
    return message("系统错误：") + message(pickMessage(strerror_r(e, buf, sizeof buf), buf));
}

namespace {

// What tells that a file is still the one that was read: a file replaced
// or written since differs in one of these.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Identity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

Identity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

ReadResult readFileNow(const Text& path, const ProgressFn& progress, std::uint64_t maxBytes, Identity* read);

// Files read on a thread of their own before they are asked for.
struct ReadAhead {
    struct File {
        Text path;
        bool done = false;
        ReadResult result;
        Identity identity;
    };
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<File> files;  // under mutex, the results too
    std::thread thread;
    ~ReadAhead()
    {
        if (thread.joinable())
            thread.join();
    }
};

ReadAhead& readAhead()
{
    static ReadAhead ahead;
    return ahead;
}

// The file's bytes when they were read ahead and the file has not changed
// since; waits for them when they are still being read.
std::optional<ReadResult> takeReadAhead(const Text& path, std::uint64_t maxBytes)
{
    ReadAhead& ahead = readAhead();
    std::unique_lock lock(ahead.mutex);
    const auto it = std::find_if(ahead.files.begin(), ahead.files.end(), [&](const auto& f) { return f.path == path; });
    if (it == ahead.files.end())
        return std::nullopt;
    ahead.finished.wait(lock, [&] { return it->done; });
    ReadAhead::File file = std::move(*it);
    ahead.files.erase(it);
    lock.unlock();
    std::string native;
    Text reason;
    struct stat st {};
    if (!file.result.ok || file.result.bytes.size() > maxBytes || !toNative(path, native, reason) ||
        ::stat(native.c_str(), &st) != 0 || !(identityOf(st) == file.identity))
        return std::nullopt;
    return std::move(file.result);
}

}  // namespace

void readFilesAhead(const std::vector<Text>& paths, std::uint64_t maxBytes)
{
    ReadAhead& ahead = readAhead();
    if (ahead.thread.joinable())
        ahead.thread.join();
    if (paths.empty())
        return;
    const std::lock_guard lock(ahead.mutex);
    for (const Text& path : paths)
        ahead.files.push_back({path, false, {}, {}});
    ahead.thread = std::thread([&ahead, paths, maxBytes] {
        for (const Text& path : paths) {
            Identity identity;
            ReadResult r = readFileNow(path, {}, maxBytes, &identity);
            const std::lock_guard lock(ahead.mutex);
            for (ReadAhead::File& f : ahead.files) {
                if (f.path == path && !f.done) {
                    f.result = std::move(r);
                    f.identity = identity;
                    f.done = true;
                    break;
                }
            }
            ahead.finished.notify_all();
        }
    });
}

void dropFilesReadAhead()
{
    ReadAhead& ahead = readAhead();
    if (ahead.thread.joinable())
        ahead.thread.join();
    const std::lock_guard lock(ahead.mutex);
    ahead.files.clear();
}

ReadResult readFileChecked(const Text& path, const ProgressFn& progress, std::uint64_t maxBytes)
{
    if (std::optional<ReadResult> read = takeReadAhead(path, maxBytes)) {
        if (progress)
            progress(read->bytes.size(), read->bytes.size());
        return std::move(*read);
    }
    return readFileNow(path, progress, maxBytes, nullptr);
}

namespace {

ReadResult readFileNow(const Text& path, const ProgressFn& progress, std::uint64_t maxBytes, Identity* read)
{
    ReadResult res;
    std::string native;
    if (!toNative(path, native, res.reason))
        return res;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        const int e = errno;
        // A link to nothing names no file either: opening it starts an
        // empty document that the first save creates through the link.
        res.notFound = e == ENOENT || e == ENOTDIR;
        res.reason = systemReason(e);
        return res;
    }
    if (!S_ISREG(st.st_mode)) {
        res.reason = notRegularReason(st.st_mode);
        return res;
    }
    // O_NONBLOCK: should the name have been swapped for a FIFO since the
    // stat, opening it must not wait for a writer.
    const int fd = openRetry(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        res.reason = systemReason(errno);
        return res;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        res.reason = S_ISREG(st.st_mode) ? systemReason(errno) : notRegularReason(st.st_mode);
        ::close(fd);
        return res;
    }
    if (std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        res.reason = tooLargeReason(std::uint64_t(st.st_size), maxBytes);
        res.tooLarge = true;
        res.size = std::uint64_t(st.st_size);
        return res;
    }
    try {
        const std::size_t expected = std::size_t(st.st_size);
        res.bytes.resize(expected);
        std::size_t got = 0;
        std::size_t nextReport = kChunk;
        // Whether the file ends where its size said is asked with a small
        // read of its own: growing the whole buffer for that question would
        // double the memory a large file takes while it opens.
        char probe[4096];
        for (;;) {
            const bool full = got == res.bytes.size();
            char* into = full ? probe : res.bytes.data() + got;
            const std::size_t want = full ? sizeof probe : std::min(kChunk, res.bytes.size() - got);
            const ssize_t k = ::read(fd, into, want);
            if (k < 0) {
                if (errno == EINTR)
                    continue;
                const int e = errno;
                ::close(fd);
                res.bytes.clear();
                res.reason = systemReason(e);
                return res;
            }
            if (k == 0)
                break;
            if (full)  // longer than its size said (a growing or synthetic file)
                res.bytes.append(probe, std::size_t(k));
            got += std::size_t(k);
            if (got > maxBytes) {  // grew past the limit while being read
                ::close(fd);
                res.bytes = Bytes();
                res.reason = tooLargeReason(got, maxBytes);
                res.tooLarge = true;
                res.size = got;
                return res;
            }
            if (progress && (got >= nextReport || got == expected)) {
                progress(got, std::max(expected, got));
                nextReport = got + kChunk;
            }
        }
        res.bytes.resize(got);
        if (read && ::fstat(fd, &st) == 0)
            *read = identityOf(st);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        res.bytes = Bytes();
        res.reason = systemReason(ENOMEM);
        return res;
    } catch (const std::length_error&) {
        ::close(fd);
        res.bytes = Bytes();
        res.reason = systemReason(EFBIG);
        return res;
    }
    ::close(fd);
    res.ok = true;
    return res;
}

}  // namespace

Result writeFileChecked(const Text& path, const ByteSource& source, const ProgressFn& progress)
{
    return writeChecked(path, source, progress, 0666);
}

Result writeFileChecked(const Text& path, std::string_view b, const ProgressFn& progress)
{
    return writeChecked(path, wholeBytes(b), progress, 0666);
}

Result writePrivateFileChecked(const Text& path, std::string_view b) { return writeChecked(path, wholeBytes(b), {}, 0600); }

Result appendPrivateFileSynced(const Text& path, std::uint64_t size, std::string_view b)
{
    const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Result::failure(systemReason(errno));
    struct stat st {};
    int e = 0;
    if (::fstat(fd, &st) != 0)
        e = errno;
    else if (std::uint64_t(st.st_size) != size)
        e = ESTALE;  // not the file as last written here
    for (std::size_t done = 0; e == 0 && done < b.size();) {
        const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            e = n < 0 ? errno : EIO;
            break;
        }
        done += std::size_t(n);
    }
    if (e == 0 && ::fdatasync(fd) != 0)
        e = errno;
    if (e != 0 && e != ESTALE)
        (void)::ftruncate(fd, off_t(size));
    ::close(fd);
    return e == 0 ? Result::success() : Result::failure(systemReason(e));
}

void setInPlaceRescueFolder(const Text& folder)
{
    const std::lock_guard lock(rescueMutex);
    rescueFolder = folder.empty() ? std::string() : nativePath(folder);
}

std::optional<RescuedFile> readRescuedFile(const Text& path)
{
    const ReadResult r = readFileChecked(path);
    std::string_view rest = r.bytes;
    if (!r.ok || rest.substr(0, kRescueHead.size()) != kRescueHead)
        return std::nullopt;
    rest.remove_prefix(kRescueHead.size());
    const std::size_t newline = rest.find('\n');
    std::size_t length = 0;
    if (newline == std::string_view::npos
        || std::from_chars(rest.data(), rest.data() + newline, length).ptr != rest.data() + newline)
        return std::nullopt;
    rest.remove_prefix(newline + 1);
    if (length == 0 || length > rest.size())
        return std::nullopt;
    return RescuedFile{pathFromNative(rest.substr(0, length)), Bytes(rest.substr(length))};
}

Result copyFile(const Text& from, const Text& to)
{
    const ReadResult r = readFileChecked(from);
    if (!r.ok)
        return Result::failure(r.reason);
    // A new copy gets the source's permissions (an executable stays one).
    struct stat st {};
    const mode_t mode = ::stat(nativePath(from).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0666;
    return writeChecked(to, wholeBytes(r.bytes), {}, mode);
}

Result deleteFile(const Text& path)
{
    std::string native;
    Text reason;
    if (!toNative(path, native, reason))
        return Result::failure(reason);
    if (::unlink(native.c_str()) != 0)
        return Result::failure(systemReason(errno));
    return Result::success();
}

bool fileExists(const Text& path)
{
    std::string native;
    Text reason;
    if (!toNative(path, native, reason))
        return false;
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 || ::lstat(native.c_str(), &st) == 0;
}

FileStamp stampOf(const Text& path)
{
    FileStamp stamp;
    std::string native;
    Text reason;
    struct stat st {};
    if (!toNative(path, native, reason) || ::stat(native.c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = std::uint64_t(st.st_size);
    stamp.modifiedNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

bool fileWillBeCreated(const Text& path)
{
    std::string native;
    Text reason;
    if (!toNative(path, native, reason))
        return false;
    struct stat st {};
    return ::stat(native.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

Text pathFromShown(std::string_view utf8, const std::function<std::string(std::string_view native)>& shown)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
    std::string native;
    std::size_t at = 0;
    while (at <= utf8.size()) {
        const std::size_t slash = std::min(utf8.find('/', at), utf8.size());
        std::string part(utf8.substr(at, slash - at));
        struct stat st {};
        if (part.find(kReplacement) != std::string::npos && ::lstat((native + part).c_str(), &st) != 0) {
            std::string match;
            int matches = 0;
            if (DIR* d = ::opendir(native.empty() ? "." : native.c_str())) {
                while (const dirent* e = ::readdir(d))
                    if (shown(e->d_name) == part && ++matches == 1)
                        match = e->d_name;
                ::closedir(d);
            }
            if (matches == 1)
                part = match;
        }
        native += part;
        if (slash < utf8.size())
            native += '/';
        at = slash + 1;
    }
    return pathFromNative(native);
}

Text absolutePath(const Text& path)
{
    if (path.empty() || path.front() == '/')
        return path;
    std::string cwd(256, '\0');
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE)
            return path;  // no working folder to name: the best there is
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    std::string_view rest = path;
    while (rest.substr(0, 2) == "./")
        rest.remove_prefix(2);
    return pathFromNative(cwd + (cwd == "/" ? "" : "/")) + Text(rest);
}

std::uint64_t availableMemory()
{
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
        std::fclose(f);
        if (found)
            return std::uint64_t(kb) * 1024;
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : UINT64_MAX;
}
