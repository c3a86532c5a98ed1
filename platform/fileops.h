#pragma once
// Whole-file reading and writing on paths held as Text (GB18030 bytes); the
// conversion to the file system's names happens here and nowhere else.
#include "progress.h"
#include "result.h"
#include "text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Why a call failed with errno e, as shown to the user: the common reasons
// in Chinese, any other as the system words it after a Chinese lead.
Text systemReason(int e);

struct ReadResult : Result {
    bool notFound = false;  // the path names nothing at all
    bool tooLarge = false;  // over maxBytes; size says how large
    std::uint64_t size = 0;
    Bytes bytes;
};

// Reads the whole file. Folders, FIFOs, devices and other special files are
// refused with a reason instead of being opened, and so is a file of more
// than maxBytes, before anything of it is read.
ReadResult readFileChecked(const Text& path, const ProgressFn& progress = {},
                           std::uint64_t maxBytes = UINT64_MAX);

// Starts reading these files on a thread of their own, as readFileChecked
// would, while the program does other things (makes its window). A later
// readFileChecked of one of them takes its bytes from there, waiting for them
// if need be, when the read went well, fits its maxBytes, and the file was
// not changed or replaced since; otherwise it reads the file itself.
void readFilesAhead(const std::vector<Text>& paths, std::uint64_t maxBytes);
// Lets go of what was read ahead and not taken.
void dropFilesReadAhead();

// Writes b as the file's whole content. The old file stays whole if the
// write fails: the bytes go to a new file beside it, unnamed until it is
// written and synced (where the file system allows), which then replaces the
// old one with its owner, group, permissions, extended attributes and ACLs.
// When the replacement could not keep all of these, or the file has a second
// hard link, or the folder is not writable but the file is, the file is
// rewritten in place instead, and a write that fails there puts the old
// bytes back (only a crash midway can leave the file mixed). A symbolic link
// is followed: its target is written.
Result writeFileChecked(const Text& path, std::string_view b, const ProgressFn& progress = {});

// Where a write in place first keeps a whole copy of the file's old bytes,
// removed again once the new bytes are written and synced (or the old put
// back), so that a save killed midway leaves the old text recoverable. Empty
// (the default): no copy is kept.
void setInPlaceRescueFolder(const Text& folder);
// Copies are named with this prefix in their folder.
inline constexpr std::string_view kRescuePrefix = "inplace-";
// A copy left behind by a write that did not finish: the file it was of,
// and that file's old bytes. nullopt when path holds no such copy.
struct RescuedFile {
    Text path;
    Bytes bytes;
};
std::optional<RescuedFile> readRescuedFile(const Text& path);
// The same write for bytes that come in pieces, so that a text held in
// parts needs no whole copy: feed hands each piece to the sink in order,
// size bytes in all (the total progress is reported against). A piece need
// only last for its call.
using ByteSink = std::function<void(std::string_view piece)>;
struct ByteSource {
    std::uint64_t size = 0;
    std::function<void(const ByteSink&)> feed;
};
Result writeFileChecked(const Text& path, const ByteSource& source, const ProgressFn& progress = {});
// The same safe write for a file only its owner may read (a new one is
// made 0600).
Result writePrivateFileChecked(const Text& path, std::string_view b);
// Adds b to the end of a private file that holds exactly `size` bytes and
// waits until they are on disk. When that fails, the file is cut back to
// those bytes, so that a record written in part never stays.
Result appendPrivateFileSynced(const Text& path, std::uint64_t size, std::string_view b);

Result copyFile(const Text& from, const Text& to);
Result deleteFile(const Text& path);
// Whether the path names anything, a dangling link included.
bool fileExists(const Text& path);
// What tells whether a file changed since it was last seen: which file the
// name leads to, its size and its modification time.
struct FileStamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const Text& path);

// The path from the root: a relative one is taken from the working folder
// now, so that it names the same file after the folder changes. Its bytes
// stay as given; "" stays "".
Text absolutePath(const Text& path);
// Whether two stamps are of the same file (device and inode), whatever
// happened to its bytes.
inline bool sameFile(const FileStamp& a, const FileStamp& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// The memory the system can give without swapping, in bytes, as it says
// right now.
std::uint64_t availableMemory();

// Whether writing the path would create its file: nothing is there, or a
// link points to nothing (read as a missing name is).
bool fileWillBeCreated(const Text& path);

// The file system's name of a Text path, and back: any bytes, also those
// that are not UTF-8, come back unchanged (see codec::nameFromNative).
std::string nativePath(const Text& path);
Text pathFromNative(std::string_view native);

// A path as a toolkit gives it back in UTF-8 after reading the names on disk
// its own way (shown tells how it reads a native name): a name that is not
// UTF-8 comes back with U+FFFD for its bad bytes, so each part of the path
// that names nothing as it stands is matched to the one entry of its folder
// that the toolkit shows that way.
Text pathFromShown(std::string_view utf8, const std::function<std::string(std::string_view native)>& shown);
