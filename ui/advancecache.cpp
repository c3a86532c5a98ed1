#include "advancecache.h"

#include "charclass.h"
#include "faceadvances.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <map>

#include <unicode/uchar.h>

namespace {

// Room between a box's label and its frame, and between neighbouring boxes.
constexpr double kBoxPadding = 2;
constexpr double kBoxGap = 1;

}  // namespace

bool shapedAsItself(char32_t cp)
{
    if (cp >= 0x20 && cp < 0x7F)
        return true;
    // Measured as a QChar: only the BMP.
    if (cp > 0xFFFF || !charclass::isIdeographic(cp))
        return false;
    // Emoji among the CJK symbols (〽, 〰, ㊗) may come from a colour bitmap
    // face, whose shaped advance is rounded to whole pixels.
    if (u_hasBinaryProperty(UChar32(cp), UCHAR_EMOJI))
        return false;
    const QChar::Category c = QChar::category(cp);
    return c != QChar::Mark_NonSpacing && c != QChar::Mark_SpacingCombining && c != QChar::Mark_Enclosing;
}


QString boxed::label(char32_t cp)
{
    if (!isBoxed(cp))
        return {};
    auto caretForm = [](unsigned c) { return QStringLiteral("^") + QChar(c == 0x7F ? u'?' : char16_t(c + 0x40)); };
    if (cp < 0x20 || cp == 0x7F)
        return caretForm(unsigned(cp));
    const unsigned byte = unsigned(cp - 0xF700);
    // The zero byte and a CR without its LF come as placeholders too, but
    // they are control characters, not broken text.
    if (byte < 0x20 || byte == 0x7F)
        return caretForm(byte);
    return QStringLiteral("%1").arg(byte, 2, 16, QChar(u'0')).toUpper();
}

std::shared_ptr<AdvanceCache> AdvanceCache::forFont(const QFont& font)
{
    static std::map<QString, std::weak_ptr<AdvanceCache>> caches;
    const QString key = font.key();
    if (auto found = caches[key].lock())
        return found;
    auto made = std::make_shared<AdvanceCache>(font);
    caches[key] = made;
    return made;
}

namespace {

// Characters shaping alone changes only through the face's own
// substitutions and positionings: scripts shaped without rules of their
// own, and no marks, spaces, controls or formatting characters, which
// shaping may draw otherwise or not at all.
bool plainAlone(char32_t cp)
{
    switch (QChar::script(cp)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Braille:
        break;
    default:
        return false;
    }
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
        return false;
    default:
        return true;
    }
}

QFont withoutHinting(QFont font)
{
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Whether advances may be measured without hinting: desktops that hint
// lightly or not at all keep the outlines' advances; full hinting rounds
// them, which a sample of a few scripts shows. Of the sample, only the
// characters the font has itself: finding faces for the others would cost
// more than all the rest.
bool hintingKeepsAdvances(const QFont& font)
{
    const QFontMetricsF as(font), fast(withoutHinting(font));
    const QRawFont own = QRawFont::fromFont(font);
    static const QString sample = QString::fromUtf8("aimwAMW0159 .,;-_@ \u00e9\u00df\u4e2d\u6587\u5b57\u8a9e\uff0c\u3002\u3042\u30a2\uac00");
    for (const QChar c : sample)
        if (own.supportsCharacter(c) && as.horizontalAdvance(c) != fast.horizontalAdvance(c))
            return false;
    return true;
}

}  // namespace

AdvanceCache::AdvanceCache(const QFont& font)
    : font_(font), layoutFont_(font), boxFont_(font), bmp_(0x10000, NAN), bmpFound_(0x10000, Found::Unknown)
{
    layoutFont_.setKerning(false);
    if (font.pointSizeF() > 0)
        boxFont_.setPointSizeF(std::max(1.0, font.pointSizeF() * 0.7));
    else
        boxFont_.setPixelSize(std::max(1, int(font.pixelSize() * 0.7)));
    boxFont_.setUnderline(false);
    boxFont_.setStrikeOut(false);
    emojiFont_ = layoutFont_;
    if (const QString& emoji = fontcoverage::colourEmojiFamily(); !emoji.isEmpty()) {
        QStringList families = font.families();
        if (families.isEmpty())
            families = {font.family()};
        families.prepend(emoji);
        emojiFont_.setFamilies(families);
    }
}

AdvanceCache::~AdvanceCache() = default;

double AdvanceCache::advance(char32_t cp)
{
    if (cp < 0x10000) {
        float& a = bmp_[cp];
        if (std::isnan(a))
            a = float(measure(cp));
        return a;
    }
    auto it = beyond_.find(cp);
    if (it == beyond_.end())
        it = beyond_.insert(cp, measure(cp));
    return *it;
}

void AdvanceCache::decide()
{
    if (metrics_)
        return;
    const bool unhinted = font_.hintingPreference() != QFont::PreferNoHinting && hintingKeepsAdvances(font_);
    const QFont measured = unhinted ? withoutHinting(font_) : font_;
    metrics_.emplace(measured);
    // Hinted advances are the hinting's, not the tables'.
    if (measured.hintingPreference() == QFont::PreferNoHinting)
        tables_ = std::make_unique<FallbackAdvances>(measured);
    shapesUnhinted_ = unhinted && drawsGlyphRuns();
    shapingFont_ = shapesUnhinted_ ? withoutHinting(layoutFont_) : layoutFont_;
}

bool AdvanceCache::drawsAsBox(char32_t cp)
{
    return boxed::isBoxed(cp) || missing(cp);
}

bool AdvanceCache::missing(char32_t cp)
{
    // Printable ASCII, tabs and line ends never ask.
    if (cp < 0x7F)
        return false;
    auto find = [&] {
        if (!own_)
            own_ = QRawFont::fromFont(font_);
        if (own_->supportsCharacter(uint(cp)))
            return true;
        // Surrogates and non-characters are never text of their own.
        return !(cp >= 0xD800 && cp < 0xE000) && fontcoverage::someFontHas(cp);
    };
    if (cp < 0x10000) {
        Found& f = bmpFound_[cp];
        if (f == Found::Unknown)
            f = find() ? Found::Yes : Found::No;
        return f == Found::No;
    }
    auto it = beyondMissing_.find(cp);
    if (it == beyondMissing_.end())
        it = beyondMissing_.insert(cp, !find());
    return *it;
}

bool AdvanceCache::drawsAsEmoji(char32_t cp, char32_t next)
{
    if (cp < 0x80 && next != 0xFE0F)
        return false;
    if (!u_hasBinaryProperty(UChar32(cp), next == 0xFE0F ? UCHAR_EMOJI : UCHAR_EMOJI_PRESENTATION))
        return false;
    if (!emojiFace_) {
        const QString& family = fontcoverage::colourEmojiFamily();
        QFont f = emojiFont_;
        f.setFamilies({family});
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoFontMerging));
        emojiFace_ = family.isEmpty() ? QRawFont() : QRawFont::fromFont(f);
    }
    return emojiFace_->isValid() && emojiFace_->supportsCharacter(uint(cp));
}

std::optional<QList<QGlyphRun>> AdvanceCache::emojiToDraw(QList<QGlyphRun> shaped) const
{
    if (!drawsGlyphRuns())
        return std::nullopt;
    return shaped;
}

double AdvanceCache::measure(char32_t cp)
{
    const auto boxWidth = [this](const QString& label) {
        return std::ceil(QFontMetricsF(boxFont_).horizontalAdvance(label) + 2 * kBoxPadding + kBoxGap);
    };
    if (boxed::isBoxed(cp))
        return boxWidth(boxed::label(cp));
    if (missing(cp)) {
        // A missing character's box is as wide as a byte's. Measured once: a
        // text of scripts no font has holds thousands of them.
        if (std::isnan(missingWidth_))
            missingWidth_ = boxWidth(QStringLiteral("00"));
        return missingWidth_;
    }
    if (drawsAsEmoji(cp)) {
        if (!emojiMetrics_)
            emojiMetrics_.emplace(emojiFont_);
        const char32_t c[] = {cp};
        return emojiMetrics_->horizontalAdvance(QString::fromUcs4(c, 1));
    }
    decide();
    if (shapedAsItself(cp)) {
        // Read from the faces' tables where they settle it: loading each
        // glyph of a text of many characters costs more than the rest of
        // opening it.
        if (cp >= 0x80 && tables_)
            if (const auto a = tables_->advance(cp))
                return *a;
        return metrics_->horizontalAdvance(QChar(char16_t(cp)));
    }
    if (tables_ && plainAlone(cp))
        if (const auto a = tables_->advance(cp, true))
            return *a;
    const char32_t c[] = {cp};
    return metrics_->horizontalAdvance(QString::fromUcs4(c, 1));
}

const QFont& AdvanceCache::shapingFont()
{
    decide();
    return shapingFont_;
}

bool AdvanceCache::shapesUnhinted()
{
    decide();
    return shapesUnhinted_;
}

bool AdvanceCache::drawsGlyphRuns() const
{
    // A run's lines are drawn from its first glyph to its last, across the
    // other runs between them, unlike the text's own.
    return !font_.underline() && !font_.overline() && !font_.strikeOut();
}

namespace {

// A character no installed font has is shaped in a stand-in face that comes
// from no font file and has no names to ask for.
bool fromFontFile(const QRawFont& face)
{
    return face.isValid() && !face.fontTable("head").isEmpty();
}

}  // namespace

QRawFont AdvanceCache::counterpart(const QRawFont& face) const
{
    if (!fromFontFile(face))
        return {};
    QFont f = font_;
    f.setFamilies({face.familyName()});
    f.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont drawn = QRawFont::fromFont(f);
    if (!fromFontFile(drawn))
        return {};
    // Only the very face shaped in, at its size, draws the same.
    if (drawn.familyName().compare(face.familyName(), Qt::CaseInsensitive) != 0 || drawn.styleName() != face.styleName() ||
        drawn.pixelSize() != face.pixelSize())
        return {};
    return drawn;
}

std::optional<QList<QGlyphRun>> AdvanceCache::toDraw(QList<QGlyphRun> shaped)
{
    if (!drawsGlyphRuns())
        return std::nullopt;
    if (!shapesUnhinted())
        return shaped;
    for (QGlyphRun& run : shaped) {
        // Keyed by the face itself: asking a face for its names is not safe
        // before it is known to come from a font file.
        const QRawFont face = run.rawFont();
        auto it = drawnIn_.find(face);
        if (it == drawnIn_.end())
            it = drawnIn_.insert(face, counterpart(face));
        if (!it->isValid())
            return std::nullopt;
        run.setRawFont(*it);
    }
    return shaped;
}

void AdvanceCache::drawBox(QPainter& p, const QRectF& cell, char32_t cp, const QColor& ink) const
{
    const QFontMetricsF m(boxFont_);
    const double h = m.height() + 1;
    const QRectF box(cell.left(), cell.top() + (cell.height() - h) / 2, cell.width() - kBoxGap, h);
    p.save();
    QColor frame = ink;
    frame.setAlphaF(0.6f);
    p.setPen(QPen(frame, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(ink);
    p.setFont(boxFont_);
    p.drawText(box, Qt::AlignCenter, boxed::label(cp));
    p.restore();
}
