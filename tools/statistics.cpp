#include "statistics.h"

#include "busy.h"
#include "charindex.h"
#include "dialogs.h"
#include "editor.h"
#include "lines.h"
#include "qtext.h"

#include <QWidget>
#include <algorithm>
#include <atomic>

long countLineBreaks(std::string_view t)
{
    const CrLfLines lines(t);
    long count = 0;
    for (const std::string_view line : lines)
        count += lines.endsInBreak(line) ? 1 : 0;
    return count;
}

Text countReport(long characters, long lines, long long bytes)
{
    return textFromUtf8("字数/行数统计结果：\r\n\r\n  字数： ") + numberToText(characters) +
           textFromUtf8("\r\n  行数： ") + numberToText(lines) + textFromUtf8("\r\n  字节数： ") + numberToText(bytes);
}

long countBufferLineBreaks(std::string_view bytes, CodePage page)
{
    long count = 0;
    if (page == CodePage::Utf8) {  // no byte takes the CR or LF after it
        for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1))
            ++count;
        return count;
    }
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', lf + 1)) {
        // Written CR LF, the break starts at its CR; a lead byte takes the
        // CR after it when the run of bytes of 0x80 and more before the CR
        // is odd, counted from the start (as the tools' text rules pair them).
        std::size_t at = lf > 0 && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        std::size_t run = 0;
        while (at > 0 && static_cast<unsigned char>(bytes[at - 1]) >= 0x80) {
            --at;
            ++run;
        }
        count += run % 2 == 0 ? 1 : 0;
    }
    return count;
}

std::optional<TextFigures> countFigures(const TextStore::Frozen& text, std::size_t lineStart, std::size_t from,
                                        std::size_t to, FileForm form,
                                        const std::function<bool(std::size_t done)>& keepGoing, std::size_t partSize)
{
    std::atomic<long> characters{0}, breaks{0};
    std::atomic<long long> bytes{0};
    std::atomic<bool> unencodable{false};
    const CodePage page = text.codePage();
    const bool asIs = holdsTextAsIs(form, page);
    const FileForm partForm{form.encoding, false};
    const bool read = readInParts(
        text, from, to,
        [&](std::string_view part, std::size_t offset) {
            // Each part but the first starts after an LF, where a character
            // starts; the first is counted from its line's start.
            const std::size_t end = offset + part.size();
            const std::size_t counted = offset == from ? lineStart : offset;
            long n = long(countCharacters(text, counted, end));
            if (counted != offset)
                n -= long(countCharacters(text, counted, offset));
            characters += n;
            breaks += countBufferLineBreaks(part, page);
            if (asIs) {
                bytes += (long long)part.size();
            } else if (!unencodable) {
                const EncodedFile file = encodeFile(part, partForm, page);
                if (file.ok)
                    bytes += (long long)file.bytes.size();
                else
                    unencodable = true;
            }
        },
        keepGoing, partSize);
    if (!read)
        return std::nullopt;
    TextFigures f;
    f.characters = characters;
    f.lines = breaks + 1;
    if (asIs || unencodable)
        f.bytes = (long long)(std::min(to, text.size()) - std::min(from, to) + (asIs ? bomOf(form).size() : 0));
    else
        f.bytes = bytes + (long long)encodeFile({}, form).bytes.size();  // the byte-order mark
    return f;
}

void countCharactersCommand(Editor& e, Dialogs& dialogs, FileForm form)
{
    // A long text is counted a part at a time from a frozen copy, never
    // copied whole, on a worker thread while the window keeps drawing.
    const TextStore& store = e.store();
    const Editor::ByteRange range = e.hasSelection() ? e.selectionBytes() : Editor::ByteRange{0, store.size()};
    const std::size_t lineStart = store.lineStart(store.lineOfOffset(range.start));
    if (e.hasSelection())
        form.bom = false;  // a selection is counted without the byte-order mark
    const TextStore::Frozen frozen = store.freeze();
    std::optional<TextFigures> figures;
    {
        BusyCursor busy;
        const bool counted = runLongWork(e.viewport()->window(), range.end - range.start, [&](const KeepGoing& keepGoing) {
            figures = countFigures(frozen, lineStart, range.start, range.end, form, keepGoing);
            return figures.has_value();
        });
        if (!counted)
            return;
    }
    dialogs.message(countReport(figures->characters, figures->lines, figures->bytes), textFromUtf8("字数/行数统计"));
}
