#pragma once
// Lines of a Text. Two rules, each with its own use:
// - CrLfLines, the tools' lines: the pieces between "\r\n" pairs as
//   splitText cuts them (pairs found as findText finds them). Empty pieces
//   between pairs count, an empty rest after the last pair does not; a lone
//   CR or LF stays inside its piece.
// - firstNonEmptyLine, for titles and proposed names: a line ends at every
//   LF, with or without a CR before it, as the editor shows lines, so that a
//   name never holds a line break.
#include "text.h"

#include <cstddef>
#include <iterator>
#include <string_view>

class CrLfLines {
public:
    explicit CrLfLines(std::string_view text) : text(text) {}

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view*;
        using reference = std::string_view;

        iterator() = default;
        std::string_view operator*() const { return text.substr(begin, end - begin); }
        iterator& operator++()
        {
            begin = end == text.size() ? kDone : end + kBreak.size();
            if (begin >= text.size())
                begin = kDone;  // the empty rest after the last pair
            else
                findEnd();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return begin == other.begin; }

    private:
        friend class CrLfLines;
        static constexpr std::size_t kDone = std::string_view::npos;
        static constexpr std::string_view kBreak = "\r\n";

        iterator(std::string_view text, std::size_t begin) : text(text), begin(begin)
        {
            if (begin != kDone)
                findEnd();
        }
        void findEnd()
        {
            const long p = findText(text, kBreak, positionOf(begin));
            end = p < 0 ? text.size() : offsetOf(p);
        }

        std::string_view text;
        std::size_t begin = kDone;
        std::size_t end = 0;  // where the piece's pair starts, or the text's end
    };

    iterator begin() const { return iterator(text, text.empty() ? iterator::kDone : 0); }
    iterator end() const { return iterator(text, iterator::kDone); }

    // Whether line (a piece of this text) is ended by a pair rather than by
    // the end of the text.
    bool endsInBreak(std::string_view line) const { return line.data() + line.size() != text.data() + text.size(); }

private:
    std::string_view text;
};

// The first line holding at least one byte, without its line break; "" when
// there is none. LF is never part of a character, so a plain byte search
// finds every one.
inline std::string_view firstNonEmptyLine(std::string_view t)
{
    std::size_t begin = 0;
    while (begin < t.size()) {
        const std::size_t lf = t.find('\n', begin);
        std::size_t end = lf == std::string_view::npos ? t.size() : lf;
        if (lf != std::string_view::npos && end > begin && t[end - 1] == '\r')
            --end;
        if (end > begin)
            return t.substr(begin, end - begin);
        if (lf == std::string_view::npos)
            break;
        begin = lf + 1;
    }
    return {};
}
