#pragma once
// Conversions between Text (GB18030 bytes) and Qt's strings, for everything
// that crosses into a widget: titles, panel texts, paths, messages.
#include "text.h"

#include <QString>

QString toQString(std::string_view t);
Text fromQString(const QString& s);
// Literal UTF-8 source text (our own interface strings) as a Text.
Text textFromUtf8(std::string_view utf8);
