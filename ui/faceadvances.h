#pragma once
// Advances read from a face's own metrics table instead of loading each
// glyph: a text of many different characters otherwise spends most of its
// opening loading glyphs only to learn how wide they are.
//
// A face's table is used only once a sample of its glyphs read from the
// table agree with what the toolkit gives for them; a face that hints its
// advances, draws bitmaps or is stretched stays with the toolkit.
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class FaceAdvances {
public:
    // stretch: the font's, 0 or 100 for none.
    FaceAdvances(const QRawFont& face, int stretch);

    bool usable() const { return xScale_ != 0; }
    long scale() const { return xScale_; }
    // The advance of a glyph of the face, as the toolkit gives it.
    double advance(quint32 glyph) const;
    // Whether shaping the glyph alone leaves it as it is: no substitution
    // or positioning of the face starts at it.
    bool keptAlone(quint32 glyph);

private:
    double predicted(quint32 glyph, long xScale) const;
    unsigned units(quint32 glyph) const;
    void readLayout();

    QRawFont face_;
    QByteArray hmtx_;
    unsigned longMetrics_ = 0;
    long xScale_ = 0;
    // Glyphs some substitution or positioning starts at; empty until asked,
    // all of them when the face's tables cannot be read.
    std::vector<bool> touched_;
    bool allTouched_ = false;
};

// The advance every installed face that has a character would give it,
// when they all agree: whichever of them the toolkit falls back on, the
// character is as wide. Nothing when they differ, when one of them cannot
// be read from its table, or when none has the character.
class FallbackAdvances {
public:
    // font: the font measured in, as its characters are measured.
    explicit FallbackAdvances(const QFont& font);

    // shaped: the character is measured as shaped alone, and the faces'
    // tables settle it only where shaping would leave its glyph as it is.
    std::optional<double> advance(char32_t cp, bool shaped = false);

private:
    struct Face {
        QRawFont raw;
        std::unique_ptr<FaceAdvances> table;  // made on first use
        // The face of a family met before that has the same characters
        // at the same widths (families of one font collection): asking it
        // again would only repeat the answer.
        bool repeats = false;
        std::size_t signature = 0;
    };
    Face& faceOf(int family);

    QFont font_;
    std::optional<QRawFont> own_;
    std::unique_ptr<FaceAdvances> ownTable_;
    std::vector<std::optional<Face>> faces_;  // by family, as the font configuration lists them
};

// Which installed families have which characters, from the font
// configuration, gathered once.
namespace fontcoverage {

// Whether some installed font has the character.
bool someFontHas(char32_t cp);

// The installed font that draws emoji in colour, or an empty name.
const QString& colourEmojiFamily();

}  // namespace fontcoverage
