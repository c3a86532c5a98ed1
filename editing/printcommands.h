#pragma once
// 打印 and 打印预览: the document on display in the editor's chosen font (not
// the zoomed size), headed with its tab's title.
#include "text.h"

class Dialogs;
class Editor;

void printCommand(Editor& e, Dialogs& dialogs, std::string_view title);
void printPreviewCommand(Editor& e, Dialogs& dialogs, std::string_view title);
