#include "faceadvances.h"

#include <QList>
#include <QPointF>
#include <algorithm>
#include <cmath>

#include <fontconfig/fontconfig.h>

namespace {

unsigned be16(const QByteArray& table, qsizetype at)
{
    return unsigned(static_cast<unsigned char>(table[at])) << 8 | static_cast<unsigned char>(table[at + 1]);
}

// The font engine's fixed-point steps, so that a width read from the table
// comes out to the last bit as a loaded glyph's.
long divFix(long a, long b) { return b > 0 ? ((a << 16) + (b >> 1)) / b : 0; }
long mulDiv64(long a, long b) { return (a * b + 32) / 64; }

}  // namespace

FaceAdvances::FaceAdvances(const QRawFont& face, int stretch) : face_(face)
{
    if (!face.isValid())
        return;
    const QByteArray head = face.fontTable("head"), hhea = face.fontTable("hhea"), maxp = face.fontTable("maxp");
    hmtx_ = face.fontTable("hmtx");
    if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6)
        return;
    const long unitsPerEm = long(be16(head, 18));
    longMetrics_ = be16(hhea, 34);
    const unsigned glyphs = be16(maxp, 4);
    if (unitsPerEm == 0 || longMetrics_ == 0 || glyphs < 2 || hmtx_.size() < qsizetype(longMetrics_) * 4)
        return;
    long size = std::lround(face.pixelSize() * 64);
    if (stretch > 0 && stretch != 100)
        size = size * stretch / 100;
    // Faces that ask for whole pixels per em are scaled from the rounded
    // size; try that first where the face asks for it, then the exact one.
    std::vector<long> scales;
    if (be16(head, 16) & 8)
        scales.push_back(divFix((size + 32) >> 6 << 6, unitsPerEm));
    scales.push_back(divFix(size, unitsPerEm));

    // Glyphs of different widths: most of a font's glyphs share a few
    // widths, and one of each tells more than many of one.
    QList<quint32> sample;
    std::vector<unsigned> widths;
    for (unsigned g = 1; g < std::min(glyphs, longMetrics_) && sample.size() < 12; ++g)
        if (std::find(widths.begin(), widths.end(), units(g)) == widths.end()) {
            widths.push_back(units(g));
            sample.push_back(g);
        }
    if (sample.isEmpty())
        return;
    const QList<QPointF> known = face.advancesForGlyphIndexes(sample);
    if (known.size() != sample.size())
        return;
    for (const long scale : scales) {
        bool agrees = true;
        for (qsizetype i = 0; i < sample.size() && agrees; ++i)
            agrees = predicted(sample[i], scale) == known[i].x();
        if (agrees) {
            xScale_ = scale;
            return;
        }
    }
}

unsigned FaceAdvances::units(quint32 glyph) const
{
    // Glyphs past the long metrics share the last one's advance.
    return be16(hmtx_, qsizetype(std::min(glyph, quint32(longMetrics_ - 1))) * 4);
}

double FaceAdvances::predicted(quint32 glyph, long xScale) const
{
    // 16.16 pixels, kept as 26.6 by dropping bits.
    return double(mulDiv64(long(units(glyph)), xScale) >> 10) / 64;
}

double FaceAdvances::advance(quint32 glyph) const { return predicted(glyph, xScale_); }

namespace {

// The lookups of a substitution or positioning table, each subtable's glyphs
// it can start at marked in touched. False where the table cannot be read.
class LayoutReader {
public:
    LayoutReader(const QByteArray& table, bool positioning, std::vector<bool>& touched)
        : t_(table), positioning_(positioning), touched_(touched)
    {
    }

    bool read()
    {
        if (t_.isEmpty())
            return true;
        const long list = at(8);
        const long count = at(list);
        for (long i = 0; i < count && ok_; ++i) {
            const long lookup = list + at(list + 2 + 2 * i);
            const long type = at(lookup), subtables = at(lookup + 4);
            for (long k = 0; k < subtables && ok_; ++k)
                subtable(type, lookup + at(lookup + 6 + 2 * k));
        }
        return ok_;
    }

private:
    long at(long offset)
    {
        if (offset < 0 || offset + 2 > t_.size()) {
            ok_ = false;
            return 0;
        }
        return long(be16(t_, offset));
    }

    void subtable(long type, long s)
    {
        const long format = at(s);
        const bool extension = positioning_ ? type == 9 : type == 7;
        const bool context = positioning_ ? type == 7 : type == 5;
        const bool chained = positioning_ ? type == 8 : type == 6;
        if (extension) {
            if (ok_ && (at(s + 2) == type || format != 1))
                ok_ = false;  // an extension of an extension
            else
                subtable(at(s + 2), s + (at(s + 4) << 16 | at(s + 6)));
            return;
        }
        if (context && format == 3) {
            coverage(s + at(s + 6));
            return;
        }
        if (chained && format == 3) {
            const long backtrack = at(s + 2);
            coverage(s + at(s + 4 + 2 * backtrack + 2));
            return;
        }
        coverage(s + at(s + 2));
        // Mark attachments: the base's coverage too, to be safe.
        if (positioning_ && type >= 4 && type <= 6)
            coverage(s + at(s + 4));
    }

    void coverage(long c)
    {
        const long format = at(c), count = at(c + 2);
        const auto mark = [&](long from, long to) {
            for (long g = from; g <= to && g < long(touched_.size()); ++g)
                touched_[std::size_t(g)] = true;
        };
        if (format == 1)
            for (long i = 0; i < count && ok_; ++i)
                mark(at(c + 4 + 2 * i), at(c + 4 + 2 * i));
        else if (format == 2)
            for (long i = 0; i < count && ok_; ++i)
                mark(at(c + 4 + 6 * i), at(c + 6 + 6 * i));
        else
            ok_ = false;
    }

    const QByteArray& t_;
    bool positioning_;
    std::vector<bool>& touched_;
    bool ok_ = true;
};

}  // namespace

void FaceAdvances::readLayout()
{
    const QByteArray maxp = face_.fontTable("maxp");
    touched_.assign(maxp.size() >= 6 ? be16(maxp, 4) : 0, false);
    // Faces shaped by their own state machines are left to the toolkit.
    if (touched_.empty() || !face_.fontTable("morx").isEmpty() || !face_.fontTable("mort").isEmpty() ||
        !face_.fontTable("kerx").isEmpty()) {
        allTouched_ = true;
        return;
    }
    const QByteArray gsub = face_.fontTable("GSUB"), gpos = face_.fontTable("GPOS");
    allTouched_ = !LayoutReader(gsub, false, touched_).read() || !LayoutReader(gpos, true, touched_).read();
}

bool FaceAdvances::keptAlone(quint32 glyph)
{
    if (touched_.empty() && !allTouched_)
        readLayout();
    return !allTouched_ && glyph < touched_.size() && !touched_[glyph];
}

namespace fontcoverage {

namespace {

struct Coverage {
    std::vector<QString> names;
    // Per block of 256 code points: the families with some of it, each
    // with the block's bits.
    struct Block {
        int family;
        FcChar32 bits[FC_CHARSET_MAP_SIZE];
    };
    std::vector<std::vector<Block>> blocks = std::vector<std::vector<Block>>(0x110000 >> 8);
    FcCharSet* all = FcCharSetCreate();
};

const Coverage& coverage()
{
    static const Coverage* const c = [] {
        auto* made = new Coverage;
        QHash<QString, FcCharSet*> byFamily;
        FcPattern* any = FcPatternCreate();
        FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, FC_CHARSET, nullptr);
        if (FcFontSet* fonts = FcFontList(nullptr, any, wanted)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8* family = nullptr;
                FcCharSet* chars = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch)
                    continue;
                FcCharSetMerge(made->all, chars, nullptr);
                if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
                    continue;
                FcCharSet*& merged = byFamily[QString::fromUtf8(reinterpret_cast<const char*>(family))];
                if (!merged)
                    merged = FcCharSetCreate();
                FcCharSetMerge(merged, chars, nullptr);
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(wanted);
        FcPatternDestroy(any);
        for (auto it = byFamily.begin(); it != byFamily.end(); ++it) {
            const int family = int(made->names.size());
            made->names.push_back(it.key());
            Coverage::Block block{family, {}};
            FcChar32 next = 0;
            for (FcChar32 base = FcCharSetFirstPage(it.value(), block.bits, &next); base != FC_CHARSET_DONE;
                 base = FcCharSetNextPage(it.value(), block.bits, &next))
                if ((base >> 8) < made->blocks.size())
                    made->blocks[base >> 8].push_back(block);
            FcCharSetDestroy(it.value());
        }
        return made;
    }();
    return *c;
}

// Calls each(family) for the families that have cp, until it returns false;
// false then.
template <class Each>
bool forFamiliesWith(char32_t cp, Each each)
{
    const Coverage& c = coverage();
    if ((cp >> 8) >= c.blocks.size())
        return true;
    const unsigned bit = cp & 0xFF;
    for (const Coverage::Block& b : c.blocks[cp >> 8])
        if (b.bits[bit >> 5] >> (bit & 31) & 1 && !each(b.family))
            return false;
    return true;
}

std::size_t familyCount() { return coverage().names.size(); }
const QString& familyName(int family) { return coverage().names[std::size_t(family)]; }

}  // namespace

bool someFontHas(char32_t cp) { return FcCharSetHasChar(coverage().all, FcChar32(cp)); }

const QString& colourEmojiFamily()
{
    static const QString family = [] {
        QString found;
        // The configuration's generic "emoji" names the desktop's emoji font.
        FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("emoji"));
        FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, wanted, &result)) {
            FcBool colour = FcFalse;
            FcChar8* name = nullptr;
            if (FcPatternGetBool(match, FC_COLOR, 0, &colour) == FcResultMatch && colour &&
                FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
                found = QString::fromUtf8(reinterpret_cast<const char*>(name));
            FcPatternDestroy(match);
        }
        FcPatternDestroy(wanted);
        return found;
    }();
    return family;
}

}  // namespace fontcoverage

FallbackAdvances::FallbackAdvances(const QFont& font) : font_(font) {}

FallbackAdvances::Face& FallbackAdvances::faceOf(int family)
{
    std::optional<Face>& face = faces_[std::size_t(family)];
    if (!face) {
        // The face the toolkit loads when it falls back on the family.
        QFont f = font_;
        f.setFamilies({fontcoverage::familyName(family)});
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoFontMerging));
        face.emplace(Face{QRawFont::fromFont(f), nullptr});
        const QRawFont& raw = face->raw;
        face->signature = qHashMulti(0, raw.fontTable("cmap"), raw.fontTable("hmtx"), raw.pixelSize(), raw.weight(),
                                     int(raw.style()));
        face->table = std::make_unique<FaceAdvances>(raw, font_.stretch());
        for (const std::optional<Face>& other : faces_)
            if (other && &*other != &*face && other->signature == face->signature && !other->repeats &&
                other->table->usable() && face->table->usable() && other->table->scale() == face->table->scale())
                face->repeats = true;
    }
    return *face;
}

std::optional<double> FallbackAdvances::advance(char32_t cp, bool shaped)
{
    QChar chars[2];
    int length = 1;
    if (cp >= 0x10000) {
        chars[0] = QChar::highSurrogate(cp);
        chars[1] = QChar::lowSurrogate(cp);
        length = 2;
    } else {
        chars[0] = QChar(char16_t(cp));
    }
    // Finding the faces and what they have waits for the first character
    // that needs them: a window of ASCII text never does.
    if (!own_) {
        own_ = QRawFont::fromFont(font_);
        faces_.resize(fontcoverage::familyCount());
    }
    std::optional<double> agreed;
    // False when the face has the character and its width is not known or
    // differs from another's.
    const auto consider = [&](const QRawFont& raw, std::unique_ptr<FaceAdvances>& table) {
        quint32 glyphs[2] = {0, 0};
        int count = 2;
        if (!raw.isValid() || !raw.glyphIndexesForChars(chars, length, glyphs, &count) || count != 1 || glyphs[0] == 0)
            return true;
        if (!table)
            table = std::make_unique<FaceAdvances>(raw, font_.stretch());
        if (!table->usable() || (shaped && !table->keptAlone(glyphs[0])))
            return false;
        const double a = table->advance(glyphs[0]);
        if (agreed && *agreed != a)
            return false;
        agreed = a;
        return true;
    };
    if (!consider(*own_, ownTable_))
        return std::nullopt;
    const bool settled = fontcoverage::forFamiliesWith(cp, [&](int family) {
        Face& face = faceOf(family);
        return face.repeats || consider(face.raw, face.table);
    });
    return settled ? agreed : std::nullopt;
}
