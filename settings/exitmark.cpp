#include "exitmark.h"

#include "settingsstore.h"

void writeExitMark()
{
    writeSystemValue(QString::fromUtf16(kExitMarkOrganisation), QString::fromUtf16(kExitMarkKey), 0);
}
