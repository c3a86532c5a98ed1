#pragma once
#include <QIcon>

// The icon of a command (by its id), drawn by the program itself; an empty
// icon for commands that have none.
QIcon commandIcon(const char* id);
