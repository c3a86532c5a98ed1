#pragma once
// How a file separates its lines, and the rule that picks it for a file.
#include <cstddef>
#include <string>
#include <string_view>

enum class LineBreak { CrLf, Lf };

// The bytes a document's lines are written with.
inline std::string_view lineBreakBytes(LineBreak b) { return b == LineBreak::Lf ? "\n" : "\r\n"; }

// The line break most of the file's lines end in, so a file with uniform
// breaks comes back unchanged and a mixed one changes in as few places as
// possible; a tie, like a file without breaks, gets CR LF as new documents
// do. A lone CR is no line break. (0x0A and 0x0D are never part of a two- or
// four-byte character, so counting bytes is safe.)
inline LineBreak lineBreakOf(std::string_view bytes)
{
    std::size_t crlf = 0, lf = 0;
    for (std::size_t k = bytes.find('\n'); k != std::string_view::npos; k = bytes.find('\n', k + 1))
        ++(k > 0 && bytes[k - 1] == '\r' ? crlf : lf);
    return lf > crlf ? LineBreak::Lf : LineBreak::CrLf;
}

// The text with every line break (an LF, with or without a CR before it)
// written as lineBreak; a lone CR stays as it is.
inline std::string withLineBreaks(std::string_view text, std::string_view lineBreak)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    std::size_t from = 0;
    for (std::size_t k = text.find('\n'); k != std::string_view::npos; k = text.find('\n', from)) {
        const std::size_t end = k > from && text[k - 1] == '\r' ? k - 1 : k;
        out.append(text.substr(from, end - from)).append(lineBreak);
        from = k + 1;
    }
    out.append(text.substr(from));
    return out;
}
