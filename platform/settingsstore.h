#pragma once
// Machine-wide values kept by Qt's settings store (system scope): on this
// system a file named after the organisation in the first folder of
// $XDG_CONFIG_DIRS (/etc/xdg by default).
#include "result.h"

#include <QString>

// Writes an integer value; fails, with nothing written, when the store may
// not be written by this user.
Result writeSystemValue(const QString& organisation, const QString& key, int value);
