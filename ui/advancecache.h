#pragma once
// What the view draws for each code point, and how wide it is.
//
// Advances come from the font one code point at a time and are kept, so the
// wrap walk never shapes text: one table per font, shared by every view that
// uses that font. Bytes that are not text and control characters are drawn
// as small boxes; their advance is the box's width, so wrapping counts what
// is drawn.
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "codec.h"

class FallbackAdvances;
class QPainter;
class QRectF;

namespace boxed {

// The label of a unit drawn as a box ("^@", "^M", "A3"), or an empty string
// for a code point drawn as text. Placeholders of bytes that start no
// character show the byte in hex; control characters show their caret form.
QString label(char32_t cp);
inline bool isBoxed(char32_t cp)
{
    return cp < 0x20 ? cp != U'\t' && cp != U'\n' : cp == 0x7F || (cp <= 0xFFFF && codec::isPlaceholder(char16_t(cp)));
}

}  // namespace boxed

// Characters that shaping alone leaves as their own glyph and advance:
// printable ASCII, and the ideographic characters of the BMP
// (charclass::isIdeographic: ideographs, radicals, kana, Hangul syllables,
// full-width forms) that are not combining marks or emoji. They are measured without shaping,
// which takes a third of the time a Chinese text spends measuring.
bool shapedAsItself(char32_t cp);

class AdvanceCache {
public:
    // The cache of the font, made on first use; views of the same font
    // share it for as long as one of them holds it.
    static std::shared_ptr<AdvanceCache> forFont(const QFont& font);

    explicit AdvanceCache(const QFont& font);
    ~AdvanceCache();

    const QFont& font() const { return font_; }
    // The font laid out in: each character its own advance (no kerning), as
    // wrapping counts.
    const QFont& layoutFont() const { return layoutFont_; }
    // The font boxes are labelled in: smaller, so a box fits the line.
    const QFont& boxFont() const { return boxFont_; }

    double advance(char32_t cp);
    // Whether a code point is drawn as a box: a byte that is not text, a
    // control character, or a character no installed font has (its box
    // stands in for the missing glyph; shaping it would only search every
    // font of its script, for nothing).
    bool drawsAsBox(char32_t cp);

    // The font text is shaped in. Where advances are measured without
    // hinting, shaping goes without it too: it then finds each glyph's
    // advance loaded already, and a glyph new on screen is loaded hinted
    // once, to be drawn, instead of also to be shaped.
    const QFont& shapingFont();
    // Whether shapingFont is the font without hinting.
    bool shapesUnhinted();
    // Runs shaped in shapingFont, made to draw in the font itself: the same
    // glyphs at the same places. Nothing when a face has no counterpart, or
    // the font draws lines along the text.
    std::optional<QList<QGlyphRun>> toDraw(QList<QGlyphRun> shaped);
    // Whether a character (before next) is drawn from the colour emoji
    // font: one shown as emoji by default, or asked to be by U+FE0F. The
    // fallback the font configuration picks would often draw it in black
    // and white.
    bool drawsAsEmoji(char32_t cp, char32_t next = 0);
    // The font emoji are shaped and drawn in: the colour emoji font first,
    // then the font's own families.
    const QFont& emojiFont() const { return emojiFont_; }
    // Runs shaped in emojiFont, to draw: nothing when the font draws lines
    // along the text (the layout draws them).
    std::optional<QList<QGlyphRun>> emojiToDraw(QList<QGlyphRun> shaped) const;
    // The box of a boxed unit, drawn into the rect its advance makes.
    void drawBox(QPainter& p, const QRectF& cell, char32_t cp, const QColor& ink) const;

private:
    double measure(char32_t cp);
    bool missing(char32_t cp);
    // Whether advances come without hinting, decided when first needed:
    // finding the faces of a font takes time a window that shows no text
    // need not spend.
    void decide();
    bool drawsGlyphRuns() const;

    QFont font_;
    QFont layoutFont_;
    QFont boxFont_;
    QFont emojiFont_;
    std::optional<QRawFont> emojiFace_;  // invalid: no colour emoji font
    std::optional<QFontMetricsF> emojiMetrics_;
    // What advances are asked of: the font itself, or the same font without
    // hinting when the two agree, which spares loading each glyph hinted
    // (eight times faster for Chinese fonts).
    std::optional<QFontMetricsF> metrics_;
    std::unique_ptr<FallbackAdvances> tables_;  // with metrics_
    QFont shapingFont_;
    bool shapesUnhinted_ = false;
    // The face that draws as a face shaped in does; invalid: none.
    QRawFont counterpart(const QRawFont& face) const;
    QHash<QRawFont, QRawFont> drawnIn_;  // by face shaped in
    std::vector<float> bmp_;  // NaN until measured
    enum class Found : unsigned char { Unknown, Yes, No };
    std::vector<Found> bmpFound_;
    QHash<char32_t, bool> beyondMissing_;
    double missingWidth_ = NAN;
    std::optional<QRawFont> own_;
    QHash<char32_t, double> beyond_;
};
