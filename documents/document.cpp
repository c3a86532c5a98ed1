/*
 * Moves a document's text between file bytes and the text buffer. load and reinterpret decode a
 * file and reset its form, stray-byte count and chosen break. The written bytes are the store's
 * bytes as they are, or with every line break rewritten by a LineBreakWriter once a form is
 * chosen. save, convert and reinterpret encode those written bytes in a file form, and an encoding
 * failure becomes a message that names the line.
 */
#include "document.h"

#include "qtext.h"

#include <QString>

void Document::load(Bytes bytes)
{
    DecodedFile file = decodeFile(std::move(bytes));
    fileForm = file.form;
    stray = file.strayBytes;
    // A file just read keeps its own line breaks until a form is chosen.
    chosenBreak.reset();
    text.load(ByteBuffer(std::move(file.text)), file.page);
    baseIsFile = true;
}

void Document::holdIn(CodePage page)
{
    if (text.codePage() == page)
        return;
    // The break form typed lines take is kept across the reload and put back after it.
    const LineBreak breaks = text.lineBreak();
    text.load(ByteBuffer(codec::convert(text.bytes(), text.codePage(), page)), page);
    text.setLineBreak(breaks);
    // The held bytes are now converted, so they are no longer the file's and loadedFromFile turns
    // false.
    baseIsFile = false;
}

Bytes writtenForm(Bytes text, std::optional<LineBreak> chosen)
{
    if (!chosen)
        return text;
    return withLineBreaks(text, lineBreakBytes(*chosen));
}

void Document::feedWritten(const ByteSink& sink) const
{
    const TextStore& store = text.store();
    if (!chosenBreak) {
        store.visit(0, store.size(), sink);
        return;
    }
    LineBreakWriter writer(lineBreakBytes(*chosenBreak), [&sink](std::string_view piece) { sink(piece); });
    store.visit(0, store.size(), [&writer](std::string_view stretch) { writer.feed(stretch); });
    writer.finish();
}

ByteSource Document::writtenSource() const
{
    ByteSource source;
    // The feed captures this, so the source must not outlive the document.
    source.feed = [this](const ByteSink& sink) { feedWritten(sink); };
    if (!chosenBreak)
        source.size = text.size();
    else  // rewritten breaks change the length: counted by a pass that copies nothing
        source.feed([&source](std::string_view piece) { source.size += piece.size(); });
    return source;
}

Bytes Document::writtenBytes() const
{
    const ByteSource source = writtenSource();
    Bytes out;
    // The size counted by writtenSource lets the copy be made without reallocating.
    out.reserve(std::size_t(source.size));
    source.feed([&out](std::string_view piece) { out.append(piece); });
    return out;
}

EncodedFile Document::fileBytes() const { return encodeFile(writtenBytes(), fileForm, text.codePage()); }

namespace {

// Why a text cannot be written in a form: a byte that is no character, or
// a character the form has no bytes for.
Text cannotCarry(const EncodedFile& file, FileForm form, const char* doing)
{
    Text what = textFromUtf8("行有不属于任何字符的字节");
    // The default message says a byte is no character; a missing character, when one is given,
    // names that character and the form instead.
    if (file.missing)
        what = textFromUtf8("行的字符“") + fromQString(QString::fromUcs4(&file.missing, 1)) + textFromUtf8("”在 ")
            + formName(form) + textFromUtf8(" 中没有");
    return textFromUtf8("第") + numberToText(file.badLine) + what + textFromUtf8("，无法") + textFromUtf8(doing) + " "
        + formName(form) + textFromUtf8("。");
}

}  // namespace

bool Document::readsBackAsUtf8() const
{
    Utf8Judge judge;
    feedWritten([&judge](std::string_view piece) { judge.feed(piece); });
    return judge.finish().has_value();
}

EncodedFile Document::firstStrayLine() const
{
    EncodedFile file;
    file.badLine = 1;
    const Bytes written = writtenBytes();
    const std::string_view text(written);
    for (std::size_t at = 0; at < text.size(); ++file.badLine) {
        const std::size_t lf = std::min(text.find('\n', at), text.size());
        if (codec::strayUtf8Bytes(text.substr(at, lf - at)) > 0)
            return file;
        at = lf + 1;
    }
    // When no line holds a stray byte, the loop has still advanced the count, so it is set back to
    // 1.
    file.badLine = 1;
    return file;
}

Result Document::save(const Text& path, const ProgressFn& progress)
{
    Result r;
    // When the form holds the text as is, the store's pieces are written out directly. For UTF-8,
    // stray bytes are refused first.
    if (holdsTextAsIs(fileForm, text.codePage())) {
        if (fileForm.encoding == Encoding::Utf8 && !readsBackAsUtf8())
            return Result::failure(cannotCarry(firstStrayLine(), fileForm, "保存为"));
        // The bytes go out straight from the store's pieces: no copy of a
        // text that may be very large.
        ByteSource source = writtenSource();
        // A byte-order mark goes before the text, and the size grows to match.
        if (const std::string_view bom = bomOf(fileForm); !bom.empty()) {
            source.size += bom.size();
            source.feed = [this, bom](const ByteSink& sink) {
                sink(bom);
                feedWritten(sink);
            };
        }
        r = writeFileChecked(path, source, progress);
    } else {
        const EncodedFile file = fileBytes();
        if (!file.ok)
            return Result::failure(cannotCarry(file, fileForm, "保存为"));
        r = writeFileChecked(path, file.bytes, progress);
    }
    // Only a successful write marks the text saved.
    if (r.ok) {
        text.markSaved();
        baseIsFile = false;
    }
    return r;
}

Result Document::reinterpret(Encoding e)
{
    const Text name = encodingName(e);
    if (text.isModified())
        return Result::failure(textFromUtf8("文档有未保存的修改，请先保存，再按 ") + name + textFromUtf8(" 重新读取。"));
    const EncodedFile file = fileBytes();
    // Text that cannot be encoded is reported the same way as bytes that do not decode in e.
    ReadAs read = file.ok ? decodeAs(file.bytes, e) : ReadAs{};
    if (!read.ok)
        return Result::failure(textFromUtf8("文件的内容不是 ") + name + textFromUtf8(" 文本，无法按 ") + name
                       + textFromUtf8(" 读取。"));
    fileForm = read.file.form;
    stray = read.file.strayBytes;
    chosenBreak.reset();
    text.load(ByteBuffer(std::move(read.file.text)), read.file.page);
    // Unchanged text re-read: its first bytes are the file's in this form.
    baseIsFile = true;
    return Result::success();
}

Result Document::convert(FileForm form)
{
    // The encoded bytes serve only to check that the form can carry the text; the text itself is
    // left unchanged.
    const EncodedFile file = encodeFile(writtenBytes(), form, text.codePage());
    if (!file.ok)
        return Result::failure(cannotCarry(file, form, "转换为"));
    fileForm = form;
    return Result::success();
}
