#include "textbuffer.h"

#include "codec.h"
#include "lines.h"

#include <QPlainTextDocumentLayout>
#include <algorithm>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QString decodeForEditor(std::string_view t)
{
    QString s(qsizetype(t.size()), Qt::Uninitialized);
    const std::size_t n = codec::decodeInto(t, reinterpret_cast<char16_t*>(s.data()), true);
    s.truncate(qsizetype(n));
    return s;
}

Text encodeFromEditor(const QString& s, std::string_view lineBreak)
{
    return codec::encode(std::u16string_view(reinterpret_cast<const char16_t*>(s.constData()), std::size_t(s.size())),
                         lineBreak);
}

TextBuffer::TextBuffer() : doc(std::make_unique<QTextDocument>())
{
    // The plain-text layout is what the editor's views need; it lays nothing
    // out until a view asks.
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc.get()));
    doc->setUndoRedoEnabled(true);
    connect(doc.get(), &QTextDocument::modificationChanged, this, &TextBuffer::modifiedChanged);
    connect(doc.get(), &QTextDocument::contentsChanged, this, &TextBuffer::changed);
}

TextBuffer::~TextBuffer() { emit retiring(); }

Text TextBuffer::text() const { return encodeFromEditor(doc->toRawText()); }

Bytes TextBuffer::bytes(LineBreak lineBreak) const { return encodeFromEditor(doc->toRawText(), lineBreakBytes(lineBreak)); }

void TextBuffer::load(std::string_view bytes)
{
    doc->setPlainText(decodeForEditor(bytes));
    doc->setModified(false);
    emit loaded();
}

bool TextBuffer::isEmpty() const { return doc->isEmpty(); }

long TextBuffer::length() const { return doc->characterCount() - 1; }

void TextBuffer::setText(std::string_view t)
{
    QTextCursor c(doc.get());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.insertText(decodeForEditor(t));
    c.endEditBlock();
}

void TextBuffer::insert(long position, std::string_view t)
{
    QTextCursor c(doc.get());
    c.setPosition(int(std::clamp(position, 0L, length())));
    c.insertText(decodeForEditor(t));
}

void TextBuffer::undo() { doc->undo(); }

bool TextBuffer::canUndo() const { return doc->isUndoAvailable(); }

bool TextBuffer::isModified() const { return doc->isModified(); }

void TextBuffer::markSaved() { doc->setModified(false); }

Text TextBuffer::firstNonEmptyLine(long maxBytes) const
{
    // Each block is one line as the editor shows it; only the head of each
    // is converted, so a long text costs nothing here.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const Text head = encodeFromEditor(b.text().left(qsizetype(maxBytes) + 1));
        const std::string_view line = ::firstNonEmptyLine(head);
        if (!line.empty())
            return cutToWholeChars(line, maxBytes);
    }
    return {};
}
