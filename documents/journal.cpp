/*
 * Writes and reads back a journal of a piece-based text as framed, checksummed records.
 * JournalWriter::write either rewrites the file or appends to it. A rewrite holds the base, the
 * header, the needed bytes and one full piece list. An append holds a changed header, the bytes
 * not yet held and one P record for the stretch between the pieces shared at both ends with the
 * last text written. The writer keeps the last frozen text, base, header, file size and held byte
 * ranges, and changes them only after the disk write succeeds. readJournal replays the records in
 * order into a piece list and merged byte stretches.
 */
#include "journal.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// isJournal compares a file's start with this line, and readJournal reads records from just after
// it.
constexpr std::string_view kJournalFormat = "qirun-notepad journal 1\n";
// readJournal treats a length field above this as a record cut short.
constexpr std::uint32_t kMaxRecord = 0x7fffffff;
// A journal is rewritten when it holds this many times what the text needs.
constexpr std::uint64_t kGrowthBound = 4;
// The floor keeps small journals from being rewritten for growth: with 100 KB needed the bound is
// 1 MiB, not 400 KB; with 1 MiB needed it is 4 MiB.
constexpr std::uint64_t kSmallestRewrite = 1 << 20;
// One byte 'o' or 'a', then start and length as 8-byte little-endian values: 1 + 8 + 8 = 17.
constexpr std::size_t kPieceBytes = 17;  // kind, start, length

// 64-bit FNV-1a; h defaults to the standard offset basis, and passing a previous result in chains
// several calls into one hash, as sampledChecksum does.
std::uint64_t fnv1a(std::string_view b, std::uint64_t h = 14695981039346656037ull)
{
    for (const char c : b) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Least significant byte first, the order get64 reads back.
void put64(Bytes& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += char((v >> (8 * i)) & 0xff);
}

// Reads the 8 bytes at at; the caller must make sure at + 8 lies within b.
std::uint64_t get64(std::string_view b, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

// type, length (4 bytes), payload, checksum of the three (8 bytes)
void putRecord(Bytes& out, char type, std::string_view payload)
{
    // A record takes 13 + n bytes: type 1, length 4, payload n, checksum 8. A payload of "none"
    // gives 17 bytes.
    const std::size_t start = out.size();
    out += type;
    const auto n = std::uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        out += char((n >> (8 * i)) & 0xff);
    out += payload;
    put64(out, fnv1a(std::string_view(out).substr(start)));
}

// Bytes of a buffer in records of at most 64 MB each.
void putBytes(Bytes& out, char type, std::uint64_t offset, std::string_view bytes)
{
    // Each record carries its own offset, so 150 MB of bytes at offset 0 becomes records at 0, 64
    // MiB and 128 MiB; empty bytes write no record.
    constexpr std::size_t kChunk = std::size_t(64) << 20;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        Bytes payload;
        const std::string_view part = bytes.substr(at, kChunk);
        payload.reserve(8 + part.size());
        put64(payload, offset + at);
        payload += part;
        putRecord(out, type, payload);
    }
}

void putPieces(Bytes& out, std::uint64_t offset, std::uint64_t removed,
               const std::vector<TextStore::Frozen::PieceRef>& pieces, std::size_t from, std::size_t to)
{
    // Payload: offset and removed length in the text, then one 17-byte entry per piece, 'o' for
    // the base and 'a' for the added buffer.
    Bytes payload;
    payload.reserve(16 + kPieceBytes * (to - from));
    put64(payload, offset);
    put64(payload, removed);
    for (std::size_t i = from; i < to; ++i) {
        payload += pieces[i].original ? 'o' : 'a';
        put64(payload, pieces[i].start);
        put64(payload, pieces[i].length);
    }
    putRecord(out, 'P', payload);
}

Bytes baseRecord(const std::optional<JournalBase>& b)
{
    // none tells the reader that the base's bytes are in the journal's O records.
    if (!b)
        return "none";
    const FileStamp& f = b->file;
    // Seven space-separated decimals in the order readBase parses them; exists prints as 0 or 1,
    // and modifiedNs goes through unsigned so a negative time round-trips through readBase's cast
    // back to long long.
    return "file " + std::to_string(f.exists) + " " + std::to_string(f.device) + " " + std::to_string(f.inode) + " "
        + std::to_string(f.size) + " " + std::to_string(static_cast<unsigned long long>(f.modifiedNs)) + " "
        + std::to_string(b->size) + " " + std::to_string(b->sample);
}

// The outer nullopt means a malformed record; an engaged outer holding an empty inner means the
// base is none.
std::optional<std::optional<JournalBase>> readBase(std::string_view v)
{
    if (v == "none")
        return std::optional<JournalBase>();
    if (v.substr(0, 5) != "file ")
        return std::nullopt;
    v.remove_prefix(5);
    unsigned long long n[7] = {};
    // Exactly seven numbers with one space between them; from_chars fails on an empty field or a
    // sign, and anything left over fails below.
    for (int i = 0; i < 7; ++i) {
        const auto r = std::from_chars(v.data(), v.data() + v.size(), n[i]);
        if (r.ec != std::errc())
            return std::nullopt;
        v.remove_prefix(std::size_t(r.ptr - v.data()));
        if (i < 6) {
            if (v.empty() || v[0] != ' ')
                return std::nullopt;
            v.remove_prefix(1);
        }
    }
    if (!v.empty())
        return std::nullopt;
    JournalBase b;
    b.file = FileStamp{n[0] != 0, n[1], n[2], n[3], static_cast<long long>(n[4])};
    b.size = n[5];
    b.sample = n[6];
    return std::optional<JournalBase>(b);
}

using Held = std::map<std::uint64_t, std::uint64_t>;

// The parts of [start, end) not in held, in order.
std::vector<std::pair<std::uint64_t, std::uint64_t>> missing(const Held& held, std::uint64_t start, std::uint64_t end)
{
    // held holds disjoint, non-touching ranges (hold merges them). With held {[10,20), [30,40)},
    // missing(0, 50) gives [0,10), [20,30), [40,50).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    auto it = held.upper_bound(start);
    // A held range starting at or before start that reaches past it moves start to that range's
    // end.
    if (it != held.begin() && std::prev(it)->second > start)
        start = std::prev(it)->second;
    for (; start < end; ++it) {
        if (it == held.end() || it->first >= end) {
            out.emplace_back(start, end);
            break;
        }
        if (it->first > start)
            out.emplace_back(start, it->first);
        start = std::max(start, it->second);
    }
    return out;
}

void hold(Held& held, std::uint64_t start, std::uint64_t end)
{
    // Ranges that overlap or merely touch are fused into one: with {[0,10), [20,30)}, hold(10, 20)
    // leaves the single range [0,30).
    auto it = held.upper_bound(start);
    if (it != held.begin() && std::prev(it)->second >= start) {
        --it;
        start = it->first;
        end = std::max(end, it->second);
        it = held.erase(it);
    }
    while (it != held.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = held.erase(it);
    }
    held.emplace(start, end);
}

// Records for the bytes the pieces [from, to) use that the journal does not
// hold yet; they count as held afterwards.
void putMissingBytes(Bytes& out, const std::vector<TextStore::Frozen::PieceRef>& pieces, std::size_t from,
                     std::size_t to, const TextStore::Frozen& text, bool originalHere, Held& original, Held& added)
{
    // Base pieces are skipped when the base is a file. Each range written is marked held at once,
    // so bytes shared by later pieces are written only once.
    for (std::size_t i = from; i < to; ++i) {
        const auto& p = pieces[i];
        if (p.original && !originalHere)
            continue;
        Held& held = p.original ? original : added;
        const std::string_view buffer = p.original ? text.originalBytes() : text.addedBytes();
        for (const auto& [a, b] : missing(held, p.start, p.start + p.length)) {
            putBytes(out, p.original ? 'O' : 'A', a, buffer.substr(a, b - a));
            hold(held, a, b);
        }
    }
}

// What a rewrite would take: the bytes the pieces use and the pieces.
std::uint64_t neededBytes(const std::vector<TextStore::Frozen::PieceRef>& pieces, bool originalHere)
{
    // Counts 17 bytes per piece plus its bytes, except base bytes kept in a file; a byte used by
    // two pieces counts twice.
    std::uint64_t n = 0;
    for (const auto& p : pieces)
        n += kPieceBytes + (p.original && !originalHere ? 0 : p.length);
    return n;
}

}  // namespace

// Seeding with the decimal size makes texts of different lengths differ even when their samples
// match.
std::uint64_t sampledChecksum(std::string_view bytes)
{
    constexpr std::size_t kBlock = 4096, kBlocks = 256;
    std::uint64_t h = fnv1a(std::to_string(bytes.size()));
    // Up to 4096 × 256 = 1 MiB, every byte is hashed.
    if (bytes.size() <= kBlock * kBlocks)
        return fnv1a(bytes, h);
    for (std::size_t i = 0; i < kBlocks; ++i)
        h = fnv1a(bytes.substr(i * ((bytes.size() - kBlock) / (kBlocks - 1)), kBlock), h);
    return h;
}

// Only marks the state; the next write sees whole and calls rewrite.
void JournalWriter::forget() { whole = true; }

Result JournalWriter::rewrite(const SnapshotHeader& header, const TextStore::Frozen& text,
                              const std::optional<JournalBase>& base)
{
    // The whole file is built in memory and written at once; the writer's state changes only after
    // the write succeeds.
    const auto pieces = text.pieces();
    Bytes out(kJournalFormat);
    putRecord(out, 'B', baseRecord(base));
    const Bytes head = encodeHeaderFields(header);
    putRecord(out, 'H', head);
    // Fresh held maps, since the new file holds only what this rewrite puts in it.
    Held original, added;
    putMissingBytes(out, pieces, 0, pieces.size(), text, !base, original, added);
    // One P at offset 0 removing nothing, the form readJournal requires of the first P.
    putPieces(out, 0, 0, pieces, 0, pieces.size());
    const Result r = writePrivateFileChecked(path_, out);
    if (!r.ok)
        return r;
    whole = false;
    size_ = out.size();
    last = text;
    base_ = base;
    lastHeader = head;
    heldOriginal = std::move(original);
    heldAdded = std::move(added);
    return r;
}

Result JournalWriter::write(const SnapshotHeader& header, const TextStore::Frozen& text,
                            const std::optional<JournalBase>& fileBase)
{
    // The base's checksum is taken once for the bytes the store was loaded with.
    std::optional<JournalBase> base = fileBase;
    // Compares the base buffer's address and size, not its bytes: the same buffer means the store
    // was not loaded again since the last write.
    const bool sameBytes = text.originalBytes().data() == last.originalBytes().data()
        && text.originalBytes().size() == last.originalBytes().size();
    if (base && base_ && sameBytes && base_->file == base->file) {
        // The same file and buffer as before keeps the stored base, so the samples are not taken
        // again.
        base = base_;
    } else if (base) {
        // Size and sample come from the bytes the store holds, replacing whatever the caller's
        // base carried.
        base->size = text.originalBytes().size();
        base->sample = sampledChecksum(text.originalBytes());
    }
    // Another base, or the store loaded afresh (its buffers are others):
    // what the journal holds says nothing about this text.
    if (whole || base != base_ || !sameBytes)
        return rewrite(header, text, base);
    const auto before = last.pieces();
    const auto now = text.pieces();
    // Checked against the current pieces only after the base and buffer are known to match what
    // the journal holds.
    if (size_ > std::max(kSmallestRewrite, kGrowthBound * neededBytes(now, !base)))
        return rewrite(header, text, base);

    // The pieces both share at the start and at the end, to the byte; the
    // edits since lie between.
    std::size_t i = 0, j = 0, ia = 0, ja = 0;  // piece, and bytes into it
    // Pieces match by buffer and position, not by contents, and across different cuts: before [a
    // 0..10) and now [a 0..4)[a 4..10) share a prefix of 10.
    std::uint64_t prefix = 0;
    while (i < before.size() && j < now.size()) {
        const auto &a = before[i], &b = now[j];
        if (a.original != b.original || a.start + ia != b.start + ja)
            break;
        const std::size_t k = std::min(a.length - ia, b.length - ja);
        prefix += k;
        ia += k;
        ja += k;
        if (ia == a.length)
            ++i, ia = 0;
        if (ja == b.length)
            ++j, ja = 0;
    }
    const std::uint64_t oldSize = last.size(), newSize = text.size();
    std::uint64_t suffix = 0;
    {
        std::size_t x = before.size(), y = now.size();
        std::size_t xa = 0, ya = 0;  // bytes from the piece's end
        // The suffix is capped so that prefix and suffix never overlap. After typing at the end of
        // a 10-byte text, the prefix is 10 and the suffix stays 0.
        while (x > 0 && y > 0 && prefix + suffix < std::min(oldSize, newSize)) {
            const auto &a = before[x - 1], &b = now[y - 1];
            if (a.original != b.original || a.start + a.length - xa != b.start + b.length - ya)
                break;
            const std::uint64_t k = std::min<std::uint64_t>(
                {a.length - xa, b.length - ya, std::min(oldSize, newSize) - prefix - suffix});
            suffix += k;
            xa += k;
            ya += k;
            if (xa == a.length)
                --x, xa = 0;
            if (ya == b.length)
                --y, ya = 0;
        }
    }

    Bytes out;
    const Bytes head = encodeHeaderFields(header);
    // An unchanged header writes no H record.
    if (head != lastHeader)
        putRecord(out, 'H', head);
    // Equal sums mean the text is unchanged, so no P record is needed.
    if (prefix + suffix != oldSize || prefix + suffix != newSize) {
        // The new pieces of [prefix, newSize - suffix), cut to it.
        std::vector<TextStore::Frozen::PieceRef> middle;
        std::uint64_t at = 0;
        for (const auto& p : now) {
            // Each piece is clipped to the edited stretch. With pieces at text positions [0,5) and
            // [5,10), a prefix of 3 and newSize − suffix of 7, each contributes 2 bytes: the first
            // from start + 3, the second from its start.
            const std::uint64_t a = std::max(at, prefix), b = std::min(at + p.length, newSize - suffix);
            if (a < b)
                middle.push_back({p.original, std::size_t(p.start + (a - at)), std::size_t(b - a)});
            at += p.length;
        }
        // Copies, so the held maps claim new bytes only once the append that carries them has
        // succeeded.
        Held original = heldOriginal, added = heldAdded;
        putMissingBytes(out, middle, 0, middle.size(), text, !base, original, added);
        // removed is the length of the old text's stretch that these pieces replace.
        putPieces(out, prefix, oldSize - prefix - suffix, middle, 0, middle.size());
        if (!out.empty()) {
            const Result r = appendPrivateFileSynced(path_, size_, out);
            if (!r.ok) {
                // After a failed append the file may no longer match size_, so the next write
                // rewrites; size_ and last stay as they were.
                whole = true;
                return r;
            }
            heldOriginal = std::move(original);
            heldAdded = std::move(added);
        }
    } else if (!out.empty()) {
        const Result r = appendPrivateFileSynced(path_, size_, out);
        if (!r.ok) {
            whole = true;
            return r;
        }
    }
    // size_ follows the file's length and is the offset the next append is written at.
    size_ += out.size();
    last = text;
    lastHeader = head;
    return Result::success();
}

bool isJournal(std::string_view file) { return file.substr(0, kJournalFormat.size()) == kJournalFormat; }

// Base pieces of a file journal come from base. Other pieces must fit inside a single held
// stretch, found as the last stretch starting at or before p.start. With {100: "hello"}, start 102
// and length 3 give "llo".
std::optional<std::string_view> pieceBytes(const JournalContents& j, const JournalContents::Piece& p,
                                           std::string_view base)
{
    if (p.original && j.base) {
        if (p.start > base.size() || p.length > base.size() - p.start)
            return std::nullopt;
        return base.substr(p.start, p.length);
    }
    const auto& held = p.original ? j.original : j.added;
    auto it = held.upper_bound(p.start);
    if (it == held.begin())
        return std::nullopt;
    --it;
    const std::uint64_t into = p.start - it->first;
    if (into > it->second.size() || p.length > it->second.size() - into)
        return std::nullopt;
    return std::string_view(it->second).substr(into, p.length);
}

// Records are applied in file order, so a later H replaces the header and each P edits the piece
// list built so far.
std::optional<JournalContents> readJournal(std::string_view file)
{
    if (!isJournal(file))
        return std::nullopt;
    JournalContents j;
    bool haveBase = false, haveHeader = false, havePieces = false;
    std::uint64_t size = 0;  // of the text
    std::size_t at = kJournalFormat.size();
    while (at < file.size()) {
        // Fewer than the 13 bytes of a frame cannot be a record, so the tail counts as written in
        // part.
        if (file.size() - at < 13) {
            j.cutShort = true;
            break;
        }
        const char type = file[at];
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(file[at + 1 + std::size_t(i)]);
        if (n > kMaxRecord || file.size() - at - 13 < n) {
            j.cutShort = true;  // runs past the end: written in part
            break;
        }
        // The checksum covers the type, the length and the payload.
        if (get64(file, at + 5 + n) != fnv1a(file.substr(at, 5 + n))) {
            // The last record, whole in length but not in bytes, was being
            // written; one with others after it is damage.
            if (at + 13 + n != file.size())
                return std::nullopt;
            j.cutShort = true;
            break;
        }
        const std::string_view payload = file.substr(at + 5, n);
        at += 13 + n;
        // The rewrite's records come first, whole, or the journal is damaged.
        if (type != 'B' && !haveBase)
            return std::nullopt;
        switch (type) {
        case 'B': {
            // A second B record is treated as damage.
            const auto b = haveBase ? std::nullopt : readBase(payload);
            if (!b)
                return std::nullopt;
            j.base = *b;
            haveBase = true;
            break;
        }
        case 'H': {
            auto h = decodeHeaderFields(payload);
            if (!h)
                return std::nullopt;
            j.header = std::move(*h);
            haveHeader = true;
            break;
        }
        // The offset is the first 8 payload bytes. With {0: "abc"}, an O of "de" at offset 3
        // leaves {0: "abcde"}, which is why pieceBytes can look in one stretch.
        case 'O':
        case 'A': {
            if (payload.size() < 8)
                return std::nullopt;
            auto& held = type == 'O' ? j.original : j.added;
            const std::uint64_t offset = get64(payload, 0);
            const std::string_view bytes = payload.substr(8);
            // A stretch that continues the one before joins it.
            auto it = held.upper_bound(offset);
            if (it != held.begin() && std::prev(it)->first + std::prev(it)->second.size() == offset)
                (--it)->second += bytes;
            else
                it = held.insert_or_assign(offset, Bytes(bytes)).first;
            // ... and so does the one it meets.
            const auto next = std::next(it);
            if (next != held.end() && it->first + it->second.size() == next->first) {
                it->second += next->second;
                held.erase(next);
            }
            break;
        }
        case 'P': {
            // A P needs a header before it and a payload of a whole number of 17-byte entries.
            if (payload.size() < 16 || (payload.size() - 16) % kPieceBytes != 0 || !haveHeader)
                return std::nullopt;
            const std::uint64_t offset = get64(payload, 0), removed = get64(payload, 8);
            // The first P must be the rewrite's full list.
            if (!havePieces && (offset != 0 || removed != 0))
                return std::nullopt;
            // The replaced stretch must lie within the text as rebuilt so far.
            if (offset > size || removed > size - offset)
                return std::nullopt;
            std::vector<JournalContents::Piece> middle;
            std::uint64_t inserted = 0;
            for (std::size_t p = 16; p < payload.size(); p += kPieceBytes) {
                if (payload[p] != 'o' && payload[p] != 'a')
                    return std::nullopt;
                middle.push_back({payload[p] == 'o', get64(payload, p + 1), get64(payload, p + 9)});
                inserted += middle.back().length;
            }
            // Cut the pieces at both ends of the stretch and put the new ones between.
            std::vector<JournalContents::Piece> next;
            next.reserve(j.pieces.size() + middle.size() + 2);
            std::uint64_t pos = 0;
            bool placed = false;
            const auto place = [&] {
                if (!placed)
                    next.insert(next.end(), middle.begin(), middle.end());
                placed = true;
            };
            // Splicing: one piece of length 10, offset 4, removed 3 and 5 inserted bytes yield its
            // first 4 bytes, the new pieces, then its bytes from 7 on; the size goes 10 − 3 + 5 =
            // 12.
            for (const auto& piece : j.pieces) {
                const std::uint64_t a = pos, b = pos + piece.length;
                if (a < offset)
                    next.push_back({piece.original, piece.start, std::min(b, offset) - a});
                if (b > offset + removed) {
                    place();
                    const std::uint64_t from = std::max(a, offset + removed);
                    next.push_back({piece.original, piece.start + (from - a), b - from});
                }
                pos = b;
            }
            // Places the new pieces when no old piece reaches past the stretch, as for an insert
            // at the end or into an empty list.
            place();
            j.pieces = std::move(next);
            size = size - removed + inserted;
            havePieces = true;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // The journal needs a header and at least one P to describe a text.
    if (!haveHeader || !havePieces)
        return std::nullopt;
    // Every piece must be readable (the base's only once the file is read).
    for (const auto& p : j.pieces) {
        const bool inFile = p.original && j.base;
        // File base pieces are checked only against the recorded base size; their bytes are read
        // later through pieceBytes with the file's contents.
        if (inFile ? p.start > j.base->size || p.length > j.base->size - p.start : !pieceBytes(j, p, {}))
            return std::nullopt;
    }
    return j;
}
