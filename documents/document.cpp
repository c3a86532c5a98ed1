#include "document.h"

#include "qtext.h"

void Document::load(std::string_view bytes)
{
    DecodedFile file = decodeFile(bytes);
    text.load(file.text);
    breaks = lineBreakOf(file.text);
    fileForm = file.form;
}

EncodedFile Document::fileBytes() const { return encodeFile(text.bytes(breaks), fileForm); }

FileResult Document::save(const Text& path, const ProgressFn& progress) const
{
    const EncodedFile file = fileBytes();
    if (!file.ok) {
        FileResult r;
        r.reason = textFromUtf8("第") + numberToText(file.badLine) + textFromUtf8("行有不属于任何字符的字节，无法以 ")
            + formName(fileForm) + textFromUtf8(" 保存。");
        return r;
    }
    return writeFileChecked(path, file.bytes, progress);
}
