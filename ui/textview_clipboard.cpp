// The clipboard and the forms a copy or a drag offers: the exact bytes for
// a paste back into the program, and text for other programs.
#include "textview_p.h"

#include "codec.h"
#include "unitstops.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

using namespace tv;

namespace {

// The exact bytes of a copy, for a paste back into the program: one type
// for each code page, so that a paste into a document held in the other
// converts them.
const QString kBytesMime = QStringLiteral("application/x-qirun-bytes");
const QString kUtf8BytesMime = QStringLiteral("application/x-qirun-utf8-bytes");

const QString& bytesMime(CodePage page) { return page == CodePage::Utf8 ? kUtf8BytesMime : kBytesMime; }

// Up to this size a selection is copied for the primary selection at once.
constexpr std::size_t kEagerPrimary = 1 << 20;

// The text other programs get: placeholders of bytes that are no character
// become U+FFFD; a CR alone stays a CR.
QString textForOthers(std::string_view bytes, const UnitStops& stops)
{
    std::u16string s = unitstops::decode(bytes, 0, stops, true);
    for (char16_t& u : s)
        if (codec::isPlaceholder(u))
            u = u == codec::kPlaceholderBase + 0x0D ? u'\r' : u'\uFFFD';
    return QString::fromStdU16String(s);
}

class ByteMime : public QMimeData {
public:
    ByteMime(Bytes bytes, UnitStops stops)
        : bytes_(std::move(bytes)), stops_(std::move(stops)), page_(stops_.codePage())
    {
    }
    // Bytes read from the buffer only when asked for, as long as its text
    // is still the one they were selected in (a large selection changes
    // with every key that extends it).
    ByteMime(const TextBuffer* buffer, std::size_t from, std::size_t to)
        : buffer_(buffer), from_(from), to_(to), revision_(buffer->store().revision()),
          page_(buffer->codePage())
    {
    }
    QStringList formats() const override { return {bytesMime(page_), QStringLiteral("text/plain")}; }
    bool hasFormat(const QString& f) const override { return formats().contains(f); }

protected:
    QVariant retrieveData(const QString& f, QMetaType type) const override
    {
        // Other programs get text; decoding it waits until one asks.
        const Bytes& b = bytes();
        if (f == bytesMime(page_))
            return QByteArray(b.data(), qsizetype(b.size()));
        if (f == QStringLiteral("text/plain")) {
            const QString t = textForOthers(b, stops_);
            return type.id() == QMetaType::QByteArray ? QVariant(t.toUtf8()) : QVariant(t);
        }
        return {};
    }

private:
    const Bytes& bytes() const
    {
        if (buffer_ && buffer_->store().revision() == revision_) {
            bytes_ = buffer_->store().bytes(from_, to_ - from_);
            stops_ = UnitStops::of(buffer_->store(), from_, to_ - from_).from(from_);
        }
        buffer_ = nullptr;
        return bytes_;
    }

    mutable Bytes bytes_;
    mutable UnitStops stops_;  // from the first byte
    mutable QPointer<const TextBuffer> buffer_;
    std::size_t from_ = 0, to_ = 0;
    std::uint64_t revision_ = 0;
    CodePage page_ = CodePage::Gb18030;
};

}  // namespace

namespace tv {

QMimeData* byteMime(Bytes bytes, UnitStops stops) { return new ByteMime(std::move(bytes), std::move(stops)); }

QMimeData* byteMime(const TextBuffer* buffer, std::size_t from, std::size_t to) { return new ByteMime(buffer, from, to); }

bool offersBytesOrText(const QMimeData* mime)
{
    return mime->hasFormat(kBytesMime) || mime->hasFormat(kUtf8BytesMime) || mime->hasText();
}

Bytes pastedBytes(const QMimeData* mime, const TextBuffer& buffer)
{
    if (!mime)
        return {};
    const std::string_view breaks = lineBreakBytes(buffer.lineBreak());
    for (const CodePage page : {buffer.codePage(), CodePage::Gb18030, CodePage::Utf8}) {
        if (mime->hasFormat(bytesMime(page))) {
            const QByteArray b = mime->data(bytesMime(page));
            const std::string_view copied(b.constData(), std::size_t(b.size()));
            return withLineBreaks(codec::convert(copied, page, buffer.codePage()), breaks);
        }
    }
    if (!mime->hasText())
        return {};
    return buffer.fromUnicode(mime->text().toStdU16String(), breaks);
}

}  // namespace tv

void TextView::cut()
{
    if (!hasSelection())
        return;
    copy();
    d->buffer->markStepBoundary();
    insertBytes({});
    d->buffer->markStepBoundary();
}

void TextView::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(byteMime(selectedBytes(), d->selectedStops()));
}

void TextView::paste()
{
    const Bytes bytes = pastedBytes(QGuiApplication::clipboard()->mimeData(), *d->buffer);
    if (bytes.empty())
        return;
    d->buffer->markStepBoundary();
    insertBytes(bytes);
    d->buffer->markStepBoundary();
}

UnitStops TextView::Impl::selectedStops() const
{
    const std::size_t from = q->selectionStart(), to = q->selectionEnd();
    return UnitStops::of(store(), from, to - from).from(from);
}

void TextView::Impl::updatePrimary()
{
    QClipboard* cb = QGuiApplication::clipboard();
    if (caret != anchor && cb->supportsSelection())
        cb->setMimeData(q->selectionEnd() - q->selectionStart() <= kEagerPrimary
                            ? byteMime(q->selectedBytes(), selectedStops())
                            : byteMime(buffer, q->selectionStart(), q->selectionEnd()),
                        QClipboard::Selection);
}
