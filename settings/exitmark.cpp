#include "exitmark.h"

#include "settingsstore.h"

void writeExitMark()
{
    // The program is closing: there is nobody left to tell of a failure.
    (void)writeSystemValue(QString::fromUtf16(kExitMarkOrganisation), QString::fromUtf16(kExitMarkKey), 0);
}
