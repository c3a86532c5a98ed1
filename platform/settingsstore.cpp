/*
 * Writes one integer into Qt's system-scope settings for an organisation, checking writability
 * first.
 */
#include "settingsstore.h"

#include "qtext.h"

#include <QSettings>

using namespace Qt::Literals::StringLiterals;

Result writeSystemValue(const QString& organisation, const QString& key, int value)
{
    QSettings s(QSettings::NativeFormat, QSettings::SystemScope, organisation);
    if (!s.isWritable())
        return Result::failure(fromQString(u"无法写入 %1。"_s.arg(s.fileName())));
    s.setValue(key, value);
    // Syncing at once makes a failed write show in status.
    s.sync();
    if (s.status() != QSettings::NoError)
        return Result::failure(fromQString(u"写入 %1 时出错。"_s.arg(s.fileName())));
    return Result::success();
}
