#include "settingsstore.h"

#include <QSettings>

bool writeSystemValue(const QString& organisation, const QString& key, int value)
{
    QSettings s(QSettings::NativeFormat, QSettings::SystemScope, organisation);
    if (!s.isWritable())
        return false;
    s.setValue(key, value);
    s.sync();
    return s.status() == QSettings::NoError;
}
