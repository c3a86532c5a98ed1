#pragma once
// One document's unsaved work as a journal: what a key costs on disk is the
// key's own record, not a copy of the document.
//
// The text is kept as the store keeps it: pieces of two buffers, the bytes
// it was opened with (the base) and the bytes added since. A journal is a
// format line and then records, each framed with its length and a checksum
// so that a record cut short by a crash is told from a whole one:
//   B  the base: the file it was read from (its identity and a checksum of
//      samples of the bytes read), or none, the base's bytes then in O records
//   H  the header (title, path, place, form ...), the last one counts
//   O  bytes of the base, at their offset in it (a base that is no file)
//   A  bytes of the added buffer, at their offset in it
//   P  a stretch of the text replaced by a list of pieces
// A rewrite (the first write, or when the journal has grown well past what
// the text needs) is B, H, the O and A bytes the pieces use, and one P of
// every piece; later writes append only what changed: new bytes and one P
// spanning the edits since. A document opened from a file therefore never
// copies that file's bytes into the journal, unless the file changes on disk
// while the document still uses them.
#include "snapshot.h"
#include "textstore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file a document's base bytes were read from, as it was then.
struct JournalBase {
    FileStamp file;
    std::uint64_t size = 0;    // of the base bytes (the file decoded)
    std::uint64_t sample = 0;  // checksum of samples of them
    bool operator==(const JournalBase&) const = default;
};
// The checksum a JournalBase keeps: of the size and of 256 blocks of 4 KB
// spread over the bytes (all of them up to 1 MB), so that taking it costs
// the same for any size.
std::uint64_t sampledChecksum(std::string_view bytes);

// Keeps one document's journal file on disk. Not thread-safe: used from one
// writer thread at a time.
class JournalWriter {
public:
    explicit JournalWriter(Text path) : path_(std::move(path)) {}

    // Brings the journal to this text and header. base is the file the
    // text's base bytes were read from, or nullopt when they are kept here
    // (a new document, or the file changed since). Appends when it can,
    // rewrites the whole journal when it must.
    Result write(const SnapshotHeader& header, const TextStore::Frozen& text, const std::optional<JournalBase>& base);
    // The next write rewrites the journal (after its file was moved, say).
    void forget();
    const Text& path() const { return path_; }
    std::uint64_t bytesOnDisk() const { return size_; }

private:
    Result rewrite(const SnapshotHeader& header, const TextStore::Frozen& text, const std::optional<JournalBase>& base);

    Text path_;
    bool whole = true;  // nothing trusted on disk: the next write rewrites
    std::uint64_t size_ = 0;
    TextStore::Frozen last;
    std::optional<JournalBase> base_;
    Bytes lastHeader;
    // The stretches of each buffer the journal holds, start -> end.
    std::map<std::uint64_t, std::uint64_t> heldOriginal, heldAdded;
};

// What a journal file holds, read back.
struct JournalContents {
    SnapshotHeader header;
    std::optional<JournalBase> base;
    struct Piece {
        bool original = false;
        std::uint64_t start = 0, length = 0;
    };
    std::vector<Piece> pieces;
    // The bytes of each buffer held in the journal, start -> bytes.
    std::map<std::uint64_t, Bytes> original, added;
    // A last record was cut short (the program died while writing it): the
    // contents are those of the last whole one.
    bool cutShort = false;
};
bool isJournal(std::string_view file);
// nullopt for a damaged journal: a first record missing or broken, a piece
// outside its buffer or the bytes the journal holds.
std::optional<JournalContents> readJournal(std::string_view file);
// The bytes of piece p, from the journal or, for the base of a file, from
// base; nullopt when they are in neither.
std::optional<std::string_view> pieceBytes(const JournalContents& j, const JournalContents::Piece& p,
                                           std::string_view base);
