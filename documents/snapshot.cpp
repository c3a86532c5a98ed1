/*
 * Reads and writes the session's two file formats: a snapshot holding one document's state and
 * text, and an index holding the current tab's position. Both have the same layout: a format line,
 * key=value lines, a checksum line, a blank line, then the body, which is empty for the index.
 * Writing builds the field lines, appends the length line for snapshots, and passes the head to
 * withChecksum. Reading goes the other way, through checkedParts, then readFields, then
 * headerFromFields. Any mismatch yields nullopt rather than a partial result.
 */
#include "snapshot.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace {

// Each format line must match exactly on reading, so a file of any other kind or revision is
// rejected as a whole.
constexpr std::string_view kSnapshotFormat = "qirun-notepad snapshot 1";
constexpr std::string_view kIndexFormat = "qirun-notepad session 1";

// Mixes each byte in by xor, then multiply. Passing an earlier hash as h continues it, which lets
// withChecksum cover head and body with one sum.
std::uint64_t fnv1a(std::string_view b, std::uint64_t h = 14695981039346656037ull)
{
    for (const char c : b) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Always exactly 16 lowercase digits, most significant first, zero-padded. For example, 0x1f
// becomes "000000000000001f", so checkedParts can compare sums as strings.
Text hex(std::uint64_t v)
{
    static const char kHex[] = "0123456789abcdef";
    Text s(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4)
        s[std::size_t(i)] = kHex[v & 15];
    return s;
}

// Values are one line: control bytes and '%' are written as %XX, all other
// bytes (a GB18030 path or title) as they are.
Text escape(std::string_view v)
{
    // For example, "a%b" followed by a newline becomes "a%25b%0A". Since no newline survives, a
    // value never breaks its line or forms the blank line that ends the header.
    static const char kHex[] = "0123456789ABCDEF";
    Text out;
    for (const char c : v) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%') {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Fails on a '%' that lacks two hex digits after it. headerFromFields relies on this by defaulting
// a missing title or path to "%", which makes both fields required.
std::optional<Text> unescape(std::string_view v)
{
    Text out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '%') {
            out += v[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= v.size())
            return std::nullopt;
        const auto r = std::from_chars(v.data() + i + 1, v.data() + i + 3, value, 16);
        // Both digits must be consumed, so "%4" followed by a non-hex character is rejected rather
        // than read as one digit.
        if (r.ec != std::errc() || r.ptr != v.data() + i + 3)
            return std::nullopt;
        out += char(value);
        i += 2;
    }
    return out;
}

// The whole string must be a number. An empty string fails, so a missing field defaulted to ""
// counts as invalid.
template <typename N>
std::optional<N> number(std::string_view v)
{
    N n{};
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size())
        return std::nullopt;
    return n;
}

const std::map<Encoding, std::string_view>& encodingKeys()
{
    static const std::map<Encoding, std::string_view> keys = {
        {Encoding::Gb18030, "gb18030"}, {Encoding::Utf8, "utf-8"},
        {Encoding::Utf16Le, "utf-16le"}, {Encoding::Utf16Be, "utf-16be"}, {Encoding::Big5, "big5"}};
    return keys;
}

// The header's lines up to the checksum, as key -> value; nullopt when a
// line is not key=value or the format line is not ours.
using Fields = std::map<std::string, std::string, std::less<>>;

// Splits at the first '=', so values may contain '='. A duplicate key keeps its first value, since
// emplace does not overwrite. An empty line, such as a second blank line, fails the parse.
std::optional<Fields> parseFields(std::string_view lines)
{
    Fields f;
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string_view::npos)
            end = lines.size();
        const std::string_view line = lines.substr(at, end - at);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        f.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        at = end + 1;
    }
    return f;
}

// The first line must be the format line exactly; only the lines after it become fields.
std::optional<Fields> readFields(std::string_view head, std::string_view format)
{
    const std::size_t first = head.find('\n');
    if (first == std::string_view::npos || head.substr(0, first) != format)
        return std::nullopt;
    return parseFields(head.substr(first + 1));
}

// Splits a file into its header (without the checksum line) and its body,
// and checks length and checksum.
std::optional<std::pair<std::string_view, std::string_view>> checkedParts(std::string_view file)
{
    // The first blank line ends the header. Escaped values cannot contain newlines, so no header
    // line can be mistaken for it.
    const std::size_t blank = file.find("\n\n");
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view head = file.substr(0, blank + 1);  // every line ends in '\n'
    const std::string_view body = file.substr(blank + 2);
    // Starting the search at size-2 skips the head's final '\n'. Requiring a preceding '\n' means
    // the checksum line can never be the format line.
    const std::size_t sumLine = head.rfind("\nchecksum=", head.size() - 2);
    if (sumLine == std::string_view::npos)
        return std::nullopt;
    const std::string_view checked = head.substr(0, sumLine + 1);
    // The checksum line's prefix is 10 characters long. The sum runs from there up to the final
    // '\n'.
    const std::string_view sum = head.substr(sumLine + 10, head.size() - 1 - (sumLine + 10));
    // For "F\nk=v\nchecksum=S\n\nbody", checked is "F\nk=v\n". S must equal hex(fnv1a("body",
    // fnv1a(checked))), which is exactly how withChecksum computed it.
    if (sum != hex(fnv1a(body, fnv1a(checked))))
        return std::nullopt;
    // Drops checked's trailing '\n', so parseFields does not meet an empty last line.
    return std::make_pair(checked.substr(0, checked.size() - 1), body);
}

// head must already end in '\n', as every line() does, so the checksum line starts a line of its
// own.
Bytes withChecksum(Text head, std::string_view body)
{
    const Text sum = hex(fnv1a(body, fnv1a(head)));
    Bytes out;
    // The 30 extra bytes cover the checksum line: 9 prefix characters, 16 digits and 2 newlines.
    out.reserve(head.size() + 30 + body.size());
    out += head;
    out += "checksum=" + sum + "\n\n";
    out += body;
    return out;
}

Text line(std::string_view key, std::string_view value) { return Text(key) + "=" + Text(value) + "\n"; }
Text line(std::string_view key, long long value) { return line(key, std::to_string(value)); }

}  // namespace

// Compares every field that encodeHeaderFields writes, with the view place compared member by
// member.
bool sameHeader(const SnapshotHeader& a, const SnapshotHeader& b)
{
    const auto place = [](const ViewPlace& p) { return std::tuple(p.anchor, p.caret, p.scrollX, p.scrollY); };
    return a.position == b.position && a.hidden == b.hidden && a.title == b.title && a.path == b.path
        && a.lineBreak == b.lineBreak && a.lineBreakChosen == b.lineBreakChosen && a.form == b.form && a.page == b.page && place(a.place) == place(b.place) && a.seen == b.seen;
}

Text encodeHeaderFields(const SnapshotHeader& h)
{
    Text head;
    head += line("position", h.position);
    head += line("hidden", h.hidden ? 1 : 0);
    head += line("title", escape(h.title));
    head += line("path", escape(h.path));
    head += line("line-break", h.lineBreak == LineBreak::Lf ? "lf" : "crlf");
    // Optional lines are written only when they differ from the default. The reader treats a
    // missing line-break-chosen, code-page or seen line as the default.
    if (h.lineBreakChosen)
        head += line("line-break-chosen", 1);
    head += line("encoding", encodingKeys().at(h.form.encoding));
    head += line("bom", h.form.bom ? 1 : 0);
    if (h.page == CodePage::Utf8)
        head += line("code-page", "utf-8");
    head += line("place", std::to_string(h.place.anchor) + " " + std::to_string(h.place.caret) + " "
                              + std::to_string(h.place.scrollX) + " " + std::to_string(h.place.scrollY));
    // The five numbers are written unsigned because headerFromFields reads all of them as unsigned
    // long long. It then casts the last one back to long long.
    if (h.seen)
        head += line("seen", std::to_string(h.seen->exists) + " " + std::to_string(h.seen->device) + " "
                                 + std::to_string(h.seen->inode) + " " + std::to_string(h.seen->size) + " "
                                 + std::to_string(static_cast<unsigned long long>(h.seen->modifiedNs)));
    return head;
}

// The length line comes last among the fields, so decodeSnapshot can reject a body whose size
// differs from the one that was written.
Bytes encodeSnapshot(const SnapshotHeader& h, std::string_view text)
{
    Text head = Text(kSnapshotFormat) + "\n" + encodeHeaderFields(h);
    head += line("length", (long long)text.size());
    return withChecksum(std::move(head), text);
}

namespace {

// Space-separated numbers, exactly n of them.
template <typename N>
std::optional<std::vector<N>> numbers(std::string_view v, std::size_t n)
{
    std::vector<N> out;
    // Using <= lets an empty string or a doubled or trailing space produce an empty token, which
    // fails. For example, "1 2 3 4" gives four numbers, while "1  2" is rejected.
    for (std::size_t at = 0; at <= v.size();) {
        std::size_t sp = v.find(' ', at);
        if (sp == std::string_view::npos)
            sp = v.size();
        const auto x = number<N>(v.substr(at, sp - at));
        if (!x)
            return std::nullopt;
        out.push_back(*x);
        at = sp + 1;
    }
    if (out.size() != n)
        return std::nullopt;
    return out;
}

}  // namespace

namespace {

// Keys this function does not ask for, such as length, are ignored.
std::optional<SnapshotHeader> headerFromFields(const Fields& f)
{
    const auto get = [&f](std::string_view key) -> std::optional<std::string_view> {
        const auto it = f.find(key);
        return it == f.end() ? std::nullopt : std::optional<std::string_view>(it->second);
    };
    SnapshotHeader h;
    const auto position = number<int>(get("position").value_or(""));
    const auto hidden = number<int>(get("hidden").value_or(""));
    const auto title = unescape(get("title").value_or("%"));
    const auto path = unescape(get("path").value_or("%"));
    const std::string_view breaks = get("line-break").value_or("");
    const std::string_view encoding = get("encoding").value_or("");
    const auto bom = number<int>(get("bom").value_or(""));
    const auto place = numbers<long long>(get("place").value_or(""), 4);
    // A negative position, anchor or caret is rejected; the scroll values may be negative.
    if (!position || *position < 0 || !hidden || !title || !path || (breaks != "lf" && breaks != "crlf") || !bom
        || !place || (*place)[0] < 0 || (*place)[1] < 0)
        return std::nullopt;
    bool knownEncoding = false;
    for (const auto& [e, key] : encodingKeys())
        if (key == encoding) {
            h.form.encoding = e;
            knownEncoding = true;
        }
    if (!knownEncoding)
        return std::nullopt;
    if (const auto page = get("code-page")) {
        if (*page != "utf-8")
            return std::nullopt;
        h.page = CodePage::Utf8;
    }
    if (const auto seen = get("seen")) {
        const auto v = numbers<unsigned long long>(*seen, 5);
        if (!v)
            return std::nullopt;
        h.seen = FileStamp{(*v)[0] != 0, (*v)[1], (*v)[2], (*v)[3], static_cast<long long>((*v)[4])};
    }
    h.position = *position;
    h.hidden = *hidden != 0;
    h.title = *title;
    h.path = *path;
    h.lineBreak = breaks == "lf" ? LineBreak::Lf : LineBreak::CrLf;
    // Only the exact value "1" sets this flag; any other value reads as not chosen.
    h.lineBreakChosen = get("line-break-chosen") == std::optional<std::string_view>("1");
    h.form.bom = *bom != 0;
    // Both ends of the selection are byte offsets.
    h.place = ViewPlace{std::size_t((*place)[0]), std::size_t((*place)[1]), int((*place)[2]), int((*place)[3])};
    return h;
}

}  // namespace

// Takes bare field lines, with no format line and no checksum, and applies the same checks as a
// snapshot header.
std::optional<SnapshotHeader> decodeHeaderFields(std::string_view lines)
{
    const auto f = parseFields(lines);
    return f ? headerFromFields(*f) : std::nullopt;
}

std::optional<Snapshot> decodeSnapshot(std::string_view file)
{
    const auto parts = checkedParts(file);
    if (!parts)
        return std::nullopt;
    const auto f = readFields(parts->first, kSnapshotFormat);
    if (!f)
        return std::nullopt;
    // A missing length becomes "" and so fails, making length required.
    const auto length = number<std::size_t>(f->count("length") ? f->at("length") : "");
    auto h = headerFromFields(*f);
    if (!h || !length || *length != parts->second.size())
        return std::nullopt;
    return Snapshot{std::move(*h), Text(parts->second)};
}

Bytes encodeSessionIndex(int currentPosition)
{
    return withChecksum(Text(kIndexFormat) + "\n" + line("current", currentPosition), {});
}

std::optional<int> decodeSessionIndex(std::string_view file)
{
    const auto parts = checkedParts(file);
    // An index has nothing after its blank line, so any body marks the file as something else.
    if (!parts || !parts->second.empty())
        return std::nullopt;
    const auto f = readFields(parts->first, kIndexFormat);
    if (!f || !f->count("current"))
        return std::nullopt;
    return number<int>(f->at("current"));
}

// Keeps the document's chosen line break alongside its text, so bytes() can write the text in that
// form later.
SnapshotText takeSnapshotText(const Document& doc)
{
    SnapshotText t;
    t.text = doc.buffer().store().freeze();
    t.chosenBreak = doc.chosenLineBreak();
    return t;
}

// The bytes come from writtenForm, applied to the frozen text and the recorded line break.
Bytes SnapshotText::bytes() const { return writtenForm(text.text(), chosenBreak); }
