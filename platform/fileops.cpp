// Whole-file reading and writing with POSIX calls.
//
// Reading looks at what a path names before opening it, so that a folder,
// a FIFO or a device is refused at once instead of blocking or running
// forever. Writing goes to a temporary file in the same folder that is
// synced and renamed over the old file, so a failure at any point (full
// disk, I/O error, a killed process) leaves the old file as it was.
#include "fileops.h"

#include "codec.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kChunk = std::size_t(4) << 20;  // read/write unit and progress step

// Reasons are Text like everything else the callers show.
Text message(const char* utf8) { return codec::fromUtf8(utf8); }

// strerror_r comes in a GNU and an XSI flavour; take whichever this is.
[[maybe_unused]] inline const char* pickMessage(int rc, const char* buf) { return rc == 0 ? buf : "Unknown error"; }
[[maybe_unused]] inline const char* pickMessage(const char* msg, const char*) { return msg; }

Text errnoReason(int e)
{
    char buf[256] = {};
    return message(pickMessage(strerror_r(e, buf, sizeof buf), buf));
}

Text notRegularReason(mode_t mode)
{
    return message(S_ISDIR(mode) ? "是文件夹，不是文件" : "不是普通文件");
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
        reason = errnoReason(EINVAL);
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

// Writes all of b; returns 0 or the errno of the failure.
int writeAll(int fd, std::string_view b, const ProgressFn& progress)
{
    std::size_t done = 0;
    while (done < b.size()) {
        const std::size_t want = std::min(kChunk, b.size() - done);
        std::size_t chunkDone = 0;
        while (chunkDone < want) {
            const ssize_t k = ::write(fd, b.data() + done + chunkDone, want - chunkDone);
            if (k < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (k == 0)
                return EIO;  // no progress and no error: give up rather than spin
            chunkDone += std::size_t(k);
        }
        done += want;
        if (progress)
            progress(done, b.size());
    }
    return 0;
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

// Overwrites the file's content without truncating it first, so that a
// failed write (a full disk, a size limit) can put the old bytes back into
// the blocks they already occupy. Returns 0 or the errno of the failure.
int rewriteInPlace(const std::string& target, std::string_view b, const ProgressFn& progress)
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
    int e = writeAll(fd, b, progress);
    if (e == 0 && ::ftruncate(fd, off_t(b.size())) != 0)
        e = errno;
    if (e == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        e = errno;
    if (e != 0 && haveOld && ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, old, {}) == 0)
        (void)!::ftruncate(fd, off_t(old.size()));
    const int ce = syncAndClose(fd);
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

Result writeChecked(const Text& path, std::string_view b, const ProgressFn& progress, mode_t newMode)
{
    Result res;
    std::string native;
    if (!toNative(path, native, res.reason))
        return res;
    std::string target;
    bool exists = false;
    struct stat st {};
    int err = 0;
    if (!resolveTarget(native, target, exists, st, err)) {
        res.reason = errnoReason(err);
        return res;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        res.reason = notRegularReason(st.st_mode);
        return res;
    }
    if (target.empty() || target.back() == '/') {
        res.reason = errnoReason(EISDIR);
        return res;
    }
    // Replacing a file that may not be written would go around its permissions.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        res.reason = errnoReason(errno);
        return res;
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = tempNameFor(target);
        fd = openRetry(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, exists ? 0600 : newMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int e = errno;
        if (!(exists && (e == EACCES || e == EPERM || e == EROFS))) {
            res.reason = errnoReason(e);
            return res;
        }
        // The folder takes no new files but the file itself may be written:
        // rewrite it in place (the only way left, without the safety net).
        const int we = rewriteInPlace(target, b, progress);
        if (we != 0) {
            res.reason = errnoReason(we);
            return res;
        }
        res.ok = true;
        return res;
    }

    if (exists) {
        // Keep the old file's owner and permissions; set before any data is written.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)!::fchown(fd, st.st_uid, st.st_gid);
        ::fchmod(fd, st.st_mode & 07777);
    }
    int e = writeAll(fd, b, progress);
    const int ce = syncAndClose(fd);
    if (e == 0)
        e = ce;
    if (e == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        e = errno;
    if (e != 0) {
        ::unlink(temp.c_str());
        res.reason = errnoReason(e);
        return res;
    }
    syncFolder(folderOf(target));
    res.ok = true;
    return res;
}

}  // namespace

std::string nativePath(const Text& path) { return codec::toUtf8(path); }

Text pathFromNative(std::string_view native) { return codec::fromUtf8(native); }

ReadResult readFileChecked(const Text& path, const ProgressFn& progress, std::uint64_t maxBytes)
{
    ReadResult res;
    std::string native;
    if (!toNative(path, native, res.reason))
        return res;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        const int e = errno;
        struct stat lst {};
        res.notFound = (e == ENOENT || e == ENOTDIR) && ::lstat(native.c_str(), &lst) != 0;
        res.reason = errnoReason(e);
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
        res.reason = errnoReason(errno);
        return res;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        res.reason = S_ISREG(st.st_mode) ? errnoReason(errno) : notRegularReason(st.st_mode);
        ::close(fd);
        return res;
    }
    if (std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        res.reason = tooLargeReason(std::uint64_t(st.st_size), maxBytes);
        return res;
    }
    try {
        const std::size_t expected = std::size_t(st.st_size);
        res.bytes.resize(expected);
        std::size_t got = 0;
        std::size_t nextReport = kChunk;
        for (;;) {
            if (got == res.bytes.size())  // longer than its size said (a growing or synthetic file)
                res.bytes.resize(got + std::max<std::size_t>(got / 2, 64 * 1024));
            const std::size_t want = std::min(kChunk, res.bytes.size() - got);
            const ssize_t k = ::read(fd, res.bytes.data() + got, want);
            if (k < 0) {
                if (errno == EINTR)
                    continue;
                const int e = errno;
                ::close(fd);
                res.bytes.clear();
                res.reason = errnoReason(e);
                return res;
            }
            if (k == 0)
                break;
            got += std::size_t(k);
            if (got > maxBytes) {  // grew past the limit while being read
                ::close(fd);
                res.bytes = Bytes();
                res.reason = tooLargeReason(got, maxBytes);
                return res;
            }
            if (progress && (got >= nextReport || got == expected)) {
                progress(got, std::max(expected, got));
                nextReport = got + kChunk;
            }
        }
        res.bytes.resize(got);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        res.bytes = Bytes();
        res.reason = errnoReason(ENOMEM);
        return res;
    } catch (const std::length_error&) {
        ::close(fd);
        res.bytes = Bytes();
        res.reason = errnoReason(EFBIG);
        return res;
    }
    ::close(fd);
    res.ok = true;
    return res;
}

Result writeFileChecked(const Text& path, std::string_view b, const ProgressFn& progress)
{
    return writeChecked(path, b, progress, 0666);
}

Result copyFile(const Text& from, const Text& to)
{
    const ReadResult r = readFileChecked(from);
    if (!r.ok)
        return Result::failure(r.reason);
    // A new copy gets the source's permissions (an executable stays one).
    struct stat st {};
    const mode_t mode = ::stat(nativePath(from).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0666;
    return writeChecked(to, r.bytes, {}, mode);
}

Result deleteFile(const Text& path)
{
    std::string native;
    Text reason;
    if (!toNative(path, native, reason))
        return Result::failure(reason);
    if (::unlink(native.c_str()) != 0)
        return Result::failure(errnoReason(errno));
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
