#pragma once
// A rewrite of a long stretch of text a part at a time, so that no second
// copy of the whole text is ever made: each part is read, rewritten and
// compared with what it was, and only the lines that differ come out, as an
// edit handed over at once for the caller to apply while the next part is
// read.
#include "textstore.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// The bytes [offset, offset + removed) become bytes.
struct PartEdit {
    std::size_t offset = 0;
    std::size_t removed = 0;
    std::string bytes;
};

// Appends the rewrite of in[0, k) to out and returns k. Unless last, in ends
// just after an LF (an LF is never part of a character), and what the
// rewrite leaves, in[k..), comes again at the head of the next part: a
// rewrite that cannot decide the end of in yet (a match that may run on into
// the next part) leaves it. With last it takes all of in.
//
// An independent rewrite takes every part whole and keeps nothing from one
// part to the next, so parts may be rewritten side by side on every core.
class PartRewrite {
public:
    using Fn = std::function<std::size_t(std::string_view in, bool last, std::string& out)>;
    PartRewrite() = default;
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, PartRewrite> &&
                 std::is_invocable_r_v<std::size_t, F&, std::string_view, bool, std::string&>)
    PartRewrite(F f, bool independent = false) : fn(std::move(f)), independent_(independent)
    {
    }
    std::size_t operator()(std::string_view in, bool last, std::string& out) const { return fn(in, last, out); }
    bool independent() const { return independent_; }

private:
    Fn fn;
    bool independent_ = false;
};

// A rewrite that takes each part whole: the whole-text rule of a rewrite
// that changes nothing across a line break, applied to each part.
template <class F>
PartRewrite wholeParts(F f)
{
    return PartRewrite(
        [f](std::string_view in, bool, std::string& out) {
            out += f(in);
            return in.size();
        },
        true);
}

// A rewrite defined on GB18030 bytes (every command of the Tools menu is)
// run on text held in page: each part converted to GB18030, rewritten and
// converted back, so that it gives the text it gives on the GB18030 form of
// the same text. Bytes that are part of no UTF-8 character reach the
// rewrite as characters of the private use area that no rule touches (a
// range the part does not hold), and come back as the same bytes: as raw
// bytes they could read as part of a GB18030 character with a neighbour.
PartRewrite inCodePage(PartRewrite rewrite, CodePage page);
// The same for one text: bytes held in page as GB18030, and back.
class PageBridge {
public:
    PageBridge(std::string_view held, CodePage page);
    std::string toGb18030(std::string_view held) const;
    std::string fromGb18030(std::string_view gb) const;

private:
    CodePage page_;
    char16_t strayBase_ = 0;  // where stray bytes go in the private use area; 0: as raw bytes
};

// Every match of find replaced with with, as replaceText does it on the
// whole text; a match may run from one part into the next.
PartRewrite replacingParts(std::string find, std::string with);

// What before and after share at both ends in whole lines (so that what
// lies between never starts or ends inside a character or a CR LF pair):
// head bytes at the start, tail at the end; none when they are equal.
struct LineDiff {
    std::size_t head = 0;
    std::size_t tail = 0;
};
std::optional<LineDiff> lineDiff(std::string_view before, std::string_view after);
// The edit that turns before, found at offset, into after, as lineDiff
// leaves it.
std::optional<PartEdit> lineEdit(std::string_view before, std::string_view after, std::size_t offset);

// Reads [from, to) of text in parts of about partSize bytes (a line longer
// than that is one part) and hands each part's edit to apply, in ascending
// order, offsets in the text as it was frozen, on the calling thread. An
// independent rewrite runs on up to four cores. keepGoing is asked before
// each part with the bytes done so far; once it says no the rewrite stops
// and returns false.
constexpr std::size_t kRewritePart = std::size_t(1) << 20;
bool rewriteInParts(const TextStore::Frozen& text, std::size_t from, std::size_t to, const PartRewrite& rewrite,
                    const std::function<void(PartEdit&&)>& apply,
                    const std::function<bool(std::size_t done)>& keepGoing = {}, std::size_t partSize = kRewritePart);

// Reads [from, to) of text in parts as rewriteInParts does and calls read
// for each with its offset, on up to four cores at once (read must allow
// that) in no set order, or inOrder one part after another on the calling
// thread; keepGoing as there.
bool readInParts(const TextStore::Frozen& text, std::size_t from, std::size_t to,
                 const std::function<void(std::string_view part, std::size_t offset)>& read,
                 const std::function<bool(std::size_t done)>& keepGoing = {}, std::size_t partSize = kRewritePart,
                 bool inOrder = false);
