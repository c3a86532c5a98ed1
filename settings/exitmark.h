#pragma once
// The mark written at every exit: a machine-wide value, skipped silently
// where this user may not write it.
#include <QString>

inline constexpr char16_t kExitMarkOrganisation[] = u"Morak高级记事本";
inline constexpr char16_t kExitMarkKey[] = u"双字节值(REG_DWORD 类型)";

void writeExitMark();
