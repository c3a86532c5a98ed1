#pragma once
// The system clipboard, plain text only.
#include "text.h"

// Places t (decoded from GB18030) on the clipboard; false when there is none.
bool setClipboardText(std::string_view t);
Text clipboardText();
