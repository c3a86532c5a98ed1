/*
 * Moves text between GB18030 Text and Qt strings through the codec.
 */
#include "qtext.h"

#include "codec.h"

QString toQString(std::string_view t)
{
    // The buffer holds one unit per input byte before decoding; truncate then keeps only the n
    // units written.
    QString s(qsizetype(t.size()), Qt::Uninitialized);
    const std::size_t n = codec::decodeInto(t, reinterpret_cast<char16_t*>(s.data()));
    s.truncate(qsizetype(n));
    return s;
}

Text fromQString(const QString& s)
{
    return codec::encode(std::u16string_view(reinterpret_cast<const char16_t*>(s.constData()), std::size_t(s.size())));
}

Text textFromUtf8(std::string_view utf8)
{
    return codec::fromUtf8(utf8);
}
