/*
 * Maps 宋体 to a list of substitute families, used when 宋体 itself is missing, and builds 宋体 fonts at
 * a point or a pixel size.
 */
#include "fonts.h"

#include <QStringList>

namespace {
const QString kSong = QStringLiteral("宋体");
}

void installFontSubstitutions()
{
    QFont::insertSubstitutions(kSong, {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                                       QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Sans CJK SC"),
                                       QStringLiteral("WenQuanYi Zen Hei")});
}

QFont songFontPoints(int points)
{
    QFont f(kSong);
    f.setPointSize(points);
    return f;
}

QFont songFontPixels(int pixels)
{
    QFont f(kSong);
    f.setPixelSize(pixels);
    return f;
}

// Nine points, the size set in points.
QFont startUpFont() { return songFontPoints(9); }
