#pragma once
// Whole-file reading and writing on paths held as Text (GB18030 bytes); the
// conversion to the file system's names happens here and nowhere else.
#include "progress.h"
#include "result.h"
#include "text.h"

#include <cstdint>
#include <functional>

// Reasons are the system's own, in GB18030.
struct ReadResult : Result {
    bool notFound = false;  // the path names nothing at all
    Bytes bytes;
};

// Reads the whole file. Folders, FIFOs, devices and other special files are
// refused with a reason instead of being opened, and so is a file of more
// than maxBytes, before anything of it is read.
ReadResult readFileChecked(const Text& path, const ProgressFn& progress = {},
                           std::uint64_t maxBytes = UINT64_MAX);

// Writes b as the file's whole content. The old file stays whole if the
// write fails: the bytes go to a temporary file beside it, which is synced
// and renamed over the old one (keeping its permissions). When the folder is
// not writable but the file is, it is rewritten in place, and a write that
// fails there puts the old bytes back (only a crash midway can leave the
// file mixed). A symbolic link is followed: its target is written.
Result writeFileChecked(const Text& path, std::string_view b, const ProgressFn& progress = {});

Result copyFile(const Text& from, const Text& to);
Result deleteFile(const Text& path);
// Whether the path names anything, a dangling link included.
bool fileExists(const Text& path);

// Native (UTF-8) file name of a Text path, and back.
std::string nativePath(const Text& path);
Text pathFromNative(std::string_view native);
