#pragma once
// How a file separates its lines, and the rule that picks it for a file.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

enum class LineBreak { CrLf, Lf };

// The bytes a document's lines are written with.
inline std::string_view lineBreakBytes(LineBreak b) { return b == LineBreak::Lf ? "\n" : "\r\n"; }

// The line break most of the file's lines end in, so a file with uniform
// breaks comes back unchanged and a mixed one changes in as few places as
// possible; a tie, like a file without breaks, gets CR LF as new documents
// do. A lone CR is no line break: the lines are the LFs, and what counts is
// whether a CR stands before each. lfs counts every LF, crlfs those with a
// CR before them. (0x0A and 0x0D are never part of a two- or four-byte
// character, so counting bytes is safe.)
constexpr LineBreak dominantLineBreak(std::size_t crlfs, std::size_t lfs)
{
    return lfs - crlfs > crlfs ? LineBreak::Lf : LineBreak::CrLf;
}

// Writes a text that comes in stretches with every line break (an LF, with
// or without a CR before it) as lineBreak; a lone CR stays as it is. out
// receives the result in pieces, in order. A CR ending a stretch is held
// back until the next one shows whether an LF follows it; finish() gives
// out what is still held.
template <class Out>
class LineBreakWriter {
public:
    LineBreakWriter(std::string_view lineBreak, Out out) : lineBreak(lineBreak), out(std::move(out)) {}

    void feed(std::string_view s)
    {
        if (s.empty())
            return;
        std::size_t from = 0;
        if (heldCr) {
            heldCr = false;
            if (s[0] == '\n') {
                out(lineBreak);
                from = 1;
            } else {
                out(std::string_view("\r"));
            }
        }
        for (std::size_t k = s.find('\n', from); k != std::string_view::npos; k = s.find('\n', from)) {
            const std::size_t end = k > from && s[k - 1] == '\r' ? k - 1 : k;
            put(s.substr(from, end - from));
            out(lineBreak);
            from = k + 1;
        }
        std::size_t end = s.size();
        if (end > from && s[end - 1] == '\r') {
            heldCr = true;
            --end;
        }
        put(s.substr(from, end - from));
    }

    void finish()
    {
        if (heldCr)
            out(std::string_view("\r"));
        heldCr = false;
    }

private:
    void put(std::string_view piece)
    {
        if (!piece.empty())
            out(piece);
    }

    std::string_view lineBreak;
    Out out;
    bool heldCr = false;
};

// The whole text with every line break written as lineBreak.
inline std::string withLineBreaks(std::string_view text, std::string_view lineBreak)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    LineBreakWriter writer(lineBreak, [&out](std::string_view piece) { out.append(piece); });
    writer.feed(text);
    writer.finish();
    return out;
}
