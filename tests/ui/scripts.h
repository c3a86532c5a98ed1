#pragma once
// Lines of many scripts, for drawing tests: scripts the installed fonts have
// and scripts none has (whose glyph runs come in a stand-in face), marks
// that join what precedes them, and a character of every plane beyond the
// first that GB18030 encodes.
#include "advancecache.h"

#include <QString>

#include <utility>
#include <vector>

inline std::vector<std::pair<const char*, QString>> scriptSamples()
{
    std::vector<std::pair<const char*, QString>> rows = {
        {"Devanagari", QStringLiteral("x नमस्ते y")},
        {"Khmer", QStringLiteral("ខ្មែរ")},
        {"Gujarati", QStringLiteral("a\u0AF9b ગુજરાતી")},
        {"Sinhala", QStringLiteral("සිංහල")},
        {"Tibetan", QStringLiteral("བོད་ཡིག")},
        {"Mongolian", QStringLiteral("ᠮᠣᠩᠭᠣᠯ ᠪᠢᠴᠢᠭ")},
        {"Thai", QStringLiteral("ภาษาไทย")},
        {"Arabic", QStringLiteral("العربية 123")},
        {"Hebrew", QStringLiteral("עִבְרִית")},
        {"emoji", QStringLiteral("😀👍🏽🇨🇳")},
        {"combining marks", QStringLiteral("e\u0301 \u0915\u093F x\u0332\u0333 \u0E01\u0E34")},
    };
    QString planes;
    for (char32_t plane = 1; plane <= 16; ++plane) {
        const char32_t cp = plane << 16 | (plane == 1 ? 0x0400 : 0x0001);
        planes += QString::fromUcs4(&cp, 1);
        planes += u' ';
    }
    rows.emplace_back("every plane", planes);
    return rows;
}

// The text without what the view draws as boxes, by code point.
inline QString withoutBoxed(AdvanceCache& cache, const QString& text)
{
    QString out;
    for (const char32_t cp : text.toUcs4())
        if (!cache.drawsAsBox(cp))
            out += QString::fromUcs4(&cp, 1);
    return out;
}
