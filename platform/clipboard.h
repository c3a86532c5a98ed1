#pragma once
// The system clipboard, plain text only.
#include "result.h"
#include "text.h"

// Places t (decoded from GB18030) on the clipboard; fails when there is no
// clipboard or it does not take the text.
Result setClipboardText(std::string_view t);
Text clipboardText();
