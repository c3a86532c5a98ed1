#pragma once
// The Song-style face the interface is designed for. "宋体" is mapped to an
// installed Song-style CJK font, so Chinese never shows as boxes.
#include <QFont>

void installFontSubstitutions();
QFont songFontPoints(int points);
QFont songFontPixels(int pixels);
// The editor's font at start-up and after 缺省字体: 宋体, 9 points.
QFont startUpFont();
