#include "partrewrite.h"

#include "text.h"

#include <algorithm>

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

bool rewriteInParts(const TextStore::Frozen& text, std::size_t from, std::size_t to, const PartRewrite& rewrite,
                    const std::function<void(PartEdit&&)>& apply, const std::function<bool(std::size_t done)>& keepGoing,
                    std::size_t partSize)
{
    to = std::min(to, text.size());
    from = std::min(from, to);
    partSize = std::max<std::size_t>(partSize, 1);
    std::string in;       // the part: what the last rewrite left, then bytes read
    std::size_t at = from;  // where in begins
    std::size_t read = from;
    std::string out;
    for (;;) {
        if (keepGoing && !keepGoing(read - from))
            return false;
        const std::size_t want = std::min(partSize, to - read);
        const std::size_t kept = in.size();
        in.reserve(kept + want);
        text.visit(read, want, [&in](std::string_view s) { in.append(s); });
        read += want;
        const bool last = read >= to;
        std::size_t cut = in.size();
        if (!last) {
            // Only the bytes just read can hold a later LF than the last
            // part's cut; a line longer than a part reads on.
            const std::size_t lf = std::string_view(in).substr(kept).rfind('\n');
            if (lf == std::string_view::npos)
                continue;
            cut = kept + lf + 1;
        }
        out.clear();
        const std::string_view part = std::string_view(in).substr(0, cut);
        const std::size_t taken = std::min(rewrite(part, last, out), part.size());
        if (std::optional<PartEdit> e = lineEdit(part.substr(0, taken), out, at))
            apply(std::move(*e));
        in.erase(0, taken);
        at += taken;
        if (last)
            return true;
    }
}

PartRewrite replacingParts(std::string find, std::string with)
{
    const bool acrossLines = find.find('\n') != std::string::npos;
    return [find = std::move(find), with = std::move(with), acrossLines](std::string_view in, bool last,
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
}
