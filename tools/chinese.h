#pragma once
// Simplified ⇄ Traditional Chinese by OpenCC's phrase-level conversions:
// regional vocabulary as well as characters (软件 ⇄ 軟體 for Taiwan). Text
// is the editor's GB18030 bytes; bytes that are no character, line breaks
// and anything the conversion does not know come back as they were.
#include "result.h"
#include "text.h"

#include <QString>

class Dialogs;
class Editor;

// Where the Traditional side is read: Taiwan (s2twp / tw2sp) or Hong Kong
// (s2hk / hk2s).
enum class ChineseRegion { Taiwan, HongKong };
enum class ChineseDirection { ToTraditional, ToSimplified };

struct ChineseConversion : Result {
    Text text;
};
ChineseConversion convertChinese(std::string_view bytes, ChineseDirection direction, ChineseRegion region);

// The region chosen in 转换方式, kept in the user's settings between runs.
ChineseRegion chosenChineseRegion();
void chooseChineseRegion(ChineseRegion region);

// The commands: the selection, or the whole text when nothing is selected,
// in one undo step; a failure to load the conversion is said in a message.
void toTraditionalCommand(Editor& e, Dialogs& dialogs);
void toSimplifiedCommand(Editor& e, Dialogs& dialogs);
