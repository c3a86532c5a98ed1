#include "partrewrite.h"

#include "codec.h"

#include "text.h"

#include <algorithm>
#include <thread>
#include <vector>

std::optional<LineDiff> lineDiff(std::string_view before, std::string_view after)
{
    if (before == after)
        return std::nullopt;
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    while (head > 0 && before[head - 1] != '\n')
        --head;
    const std::size_t tailStart = before.size() - tail;
    if (tailStart > 0 && before[tailStart - 1] != '\n') {
        const std::size_t lf = before.find('\n', tailStart);
        tail = lf == std::string_view::npos ? 0 : before.size() - (lf + 1);
    }
    return LineDiff{head, tail};
}

std::optional<PartEdit> lineEdit(std::string_view before, std::string_view after, std::size_t offset)
{
    const std::optional<LineDiff> d = lineDiff(before, after);
    if (!d)
        return std::nullopt;
    return PartEdit{offset + d->head, before.size() - d->head - d->tail,
                    std::string(after.substr(d->head, after.size() - d->head - d->tail))};
}

namespace {

// The text read a part at a time, each part ending after an LF unless it
// is the last; what a rewrite leaves of a part is read again with the next.
class PartReader {
public:
    PartReader(const TextStore::Frozen& text, std::size_t from, std::size_t to, std::size_t partSize)
        : text(text), at(from), read(from), to(to), partSize(std::max<std::size_t>(partSize, 1))
    {
    }
    // The next part in in; false when the text is all read.
    bool next(std::string& in, std::size_t& offset, bool& last)
    {
        if (finished)
            return false;
        for (;;) {
            const std::size_t want = std::min(partSize, to - read);
            const std::size_t kept = rest.size();
            if (rest.capacity() < kept + want)
                rest.reserve(std::max(2 * rest.capacity(), kept + want));  // a long line grows in steps
            text.visit(read, want, [this](std::string_view s) { rest.append(s); });
            read += want;
            last = read >= to;
            std::size_t cut = rest.size();
            if (!last) {
                // Only the bytes just read can hold a later LF than the last
                // part's cut; a line longer than a part reads on.
                const std::size_t lf = std::string_view(rest).substr(kept).rfind('\n');
                if (lf == std::string_view::npos)
                    continue;
                cut = kept + lf + 1;
            }
            in.assign(rest, 0, cut);
            rest.erase(0, cut);
            offset = at;
            at += cut;
            finished = last;
            return true;
        }
    }
    // A rewrite left the part's bytes from taken on: they lead the next
    // (the last part is taken whole, whatever the rewrite said).
    void giveBack(std::string_view in, std::size_t taken, bool last)
    {
        if (last || taken >= in.size())
            return;
        rest.insert(0, in.substr(taken));
        at -= in.size() - taken;
        finished = false;
    }
    std::size_t done() const { return at; }

private:
    const TextStore::Frozen& text;
    std::size_t at;    // where the next part begins
    std::size_t read;  // where reading goes on
    std::size_t to;
    std::size_t partSize;
    std::string rest;
    bool finished = false;
};

}  // namespace

bool rewriteInParts(const TextStore::Frozen& text, std::size_t from, std::size_t to, const PartRewrite& rewrite,
                    const std::function<void(PartEdit&&)>& apply, const std::function<bool(std::size_t done)>& keepGoing,
                    std::size_t partSize)
{
    to = std::min(to, text.size());
    from = std::min(from, to);
    PartReader reader(text, from, to, partSize);
    const unsigned side = rewrite.independent() ? std::max(1u, std::min(4u, std::thread::hardware_concurrency())) : 1;
    struct Part {
        std::string in, out;
        std::size_t offset = 0;
        bool last = false;
        std::size_t taken = 0;
    };
    std::vector<Part> parts(side);
    for (;;) {
        if (keepGoing && !keepGoing(reader.done() - from))
            return false;
        // Up to side parts, rewritten side by side; edits go out in order.
        std::size_t n = 0;
        while (n < side && reader.next(parts[n].in, parts[n].offset, parts[n].last))
            ++n;
        if (n == 0)
            return true;
        const auto rewriteOne = [&rewrite](Part& p) {
            p.out.clear();
            p.out.reserve(p.in.size() + p.in.size() / 8);
            p.taken = std::min(rewrite(p.in, p.last, p.out), p.in.size());
        };
        std::vector<std::thread> helpers;
        for (std::size_t k = 1; k < n; ++k)
            helpers.emplace_back(rewriteOne, std::ref(parts[k]));
        rewriteOne(parts[0]);
        for (std::thread& t : helpers)
            t.join();
        for (std::size_t k = 0; k < n; ++k) {
            Part& p = parts[k];
            if (std::optional<PartEdit> e = lineEdit(std::string_view(p.in).substr(0, p.taken), p.out, p.offset))
                apply(std::move(*e));
        }
        // Only a rewrite that is not independent leaves bytes, one part at a time.
        if (n == 1)
            reader.giveBack(parts[0].in, parts[0].taken, parts[0].last);
    }
}

bool readInParts(const TextStore::Frozen& text, std::size_t from, std::size_t to,
                 const std::function<void(std::string_view part, std::size_t offset)>& read,
                 const std::function<bool(std::size_t done)>& keepGoing, std::size_t partSize, bool inOrder)
{
    to = std::min(to, text.size());
    from = std::min(from, to);
    PartReader reader(text, from, to, partSize);
    const unsigned side = inOrder ? 1 : std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    struct Part {
        std::string in;
        std::size_t offset = 0;
        bool last = false;
    };
    std::vector<Part> parts(side);
    for (;;) {
        if (keepGoing && !keepGoing(reader.done() - from))
            return false;
        std::size_t n = 0;
        while (n < side && reader.next(parts[n].in, parts[n].offset, parts[n].last))
            ++n;
        if (n == 0)
            return true;
        std::vector<std::thread> helpers;
        for (std::size_t k = 1; k < n; ++k)
            helpers.emplace_back([&read, &p = parts[k]] { read(p.in, p.offset); });
        read(parts[0].in, parts[0].offset);
        for (std::thread& t : helpers)
            t.join();
    }
}

PartRewrite replacingParts(std::string find, std::string with)
{
    const bool acrossLines = find.find('\n') != std::string::npos;
    auto rewrite = [find = std::move(find), with = std::move(with), acrossLines](std::string_view in, bool last,
                                                                                std::string& out) {
        // Without an LF a match cannot run past the LF a part ends in. With
        // one, only the matches that begin before the line holding the last
        // place one could begin and still end inside the part are sure;
        // the rest of the part is read again with the next, from a line's
        // start (where the scan reads characters as it would have).
        std::size_t sure = in.size();
        if (!last && acrossLines) {
            const std::size_t lf = find.size() > in.size() ? std::string_view::npos : in.rfind('\n', in.size() - find.size());
            sure = lf == std::string_view::npos ? 0 : lf + 1;
        }
        return replaceMatches(in, find, with, sure, out);
    };
    // Without an LF in find every part is taken whole.
    return PartRewrite(std::move(rewrite), !acrossLines);
}

// ---- Text held as UTF-8 through a rewrite of GB18030 bytes

namespace {

constexpr char16_t kStrayPlaceholders = 0xF780;  // the placeholders of bytes 0x80-0xFF

bool isStrayPlaceholder(char16_t u) { return u >= kStrayPlaceholders && u <= 0xF7FF; }

}  // namespace

PageBridge::PageBridge(std::string_view held, CodePage page) : page_(page)
{
    if (page == CodePage::Gb18030)
        return;
    const std::u16string units = codec::decode(page, held);
    if (std::none_of(units.begin(), units.end(), isStrayPlaceholder))
        return;
    // The first range of 128 in the user-defined area (two-byte GB18030
    // codes that read back as themselves) that the text does not use.
    bool used[7] = {};
    for (const char16_t u : units)
        if (u >= 0xE080 && u < 0xE700 && (u & 0xFF) >= 0x80)
            used[(u - 0xE000) >> 8] = true;
    for (int k = 0; k < 7; ++k)
        if (!used[k]) {
            strayBase_ = char16_t(0xE000 + 0x100 * k);
            break;
        }
}

std::string PageBridge::toGb18030(std::string_view held) const
{
    if (page_ == CodePage::Gb18030)
        return std::string(held);
    if (!strayBase_)
        return codec::convert(held, page_, CodePage::Gb18030);
    std::u16string units = codec::decode(page_, held);
    for (char16_t& u : units)
        if (isStrayPlaceholder(u))
            u = char16_t(strayBase_ + (u & 0xFF));
    return codec::encode(CodePage::Gb18030, units);
}

std::string PageBridge::fromGb18030(std::string_view gb) const
{
    if (page_ == CodePage::Gb18030)
        return std::string(gb);
    if (!strayBase_)
        return codec::convert(gb, CodePage::Gb18030, page_);
    std::u16string units = codec::decode(CodePage::Gb18030, gb);
    for (char16_t& u : units)
        if (u >= strayBase_ + 0x80 && u <= strayBase_ + 0xFF)
            u = char16_t(kStrayPlaceholders + (u & 0x7F));
    return codec::encode(page_, units);
}

PartRewrite inCodePage(PartRewrite rewrite, CodePage page)
{
    if (page == CodePage::Gb18030)
        return rewrite;
    const bool independent = rewrite.independent();
    return PartRewrite(
        [rewrite = std::move(rewrite), page](std::string_view in, bool last, std::string& out) {
            const PageBridge bridge(in, page);
            const std::string gb = bridge.toGb18030(in);
            std::string rewritten;
            const std::size_t taken = rewrite(gb, last, rewritten);
            out += bridge.fromGb18030(rewritten);
            // What the rewrite left is whole characters (it ends where a
            // match may start): as many of the part's bytes as they came from.
            return taken >= gb.size() ? in.size() : bridge.fromGb18030(std::string_view(gb).substr(0, taken)).size();
        },
        independent);
}
