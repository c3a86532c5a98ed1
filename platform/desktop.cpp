#include "desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace desktop {

namespace {

// Runs xdg-mime with args; its trimmed output in value.
Result runXdgMime(const QStringList& args)
{
    Result r;
    const QString program = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (program.isEmpty()) {
        r.reason = u"找不到 xdg-mime 程序（xdg-utils 未安装）。"_s;
        return r;
    }
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.reason = u"无法运行 xdg-mime："_s + p.errorString();
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.reason = u"xdg-mime 没有应答。"_s;
        return r;
    }
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        r.reason = u"xdg-mime 运行失败（返回值 %1）"_s.arg(p.exitCode());
        if (!err.isEmpty())
            r.reason += u"："_s + err;
        return r;
    }
    r.ok = true;
    r.value = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return r;
}

QString userConfigFolder()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    return env.isEmpty() ? QDir::homePath() + u"/.config"_s : env;
}

}  // namespace

Result defaultApplication(const QString& mimeType)
{
    return runXdgMime({u"query"_s, u"default"_s, mimeType});
}

Result setDefaultApplication(const QString& desktopId, const QString& mimeType)
{
    return runXdgMime({u"default"_s, desktopId, mimeType});
}

Result clearDefaultApplication(const QString& desktopId, const QString& mimeType)
{
    Result r;
    const QString path = userConfigFolder() + u"/mimeapps.list"_s;
    QFile f(path);
    if (!f.exists()) {
        r.ok = true;
        return r;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        r.reason = u"无法读取 %1：%2"_s.arg(path, f.errorString());
        return r;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    f.close();
    QStringList out;
    bool inDefaults = false;
    bool changed = false;
    const QString prefix = mimeType + u'=';
    for (const QString& line : lines) {
        if (line.startsWith(u'['))
            inDefaults = line.startsWith(u"[Default Applications]"_s);
        if (inDefaults && line.startsWith(prefix)) {
            QStringList ids = line.mid(prefix.size()).split(u';', Qt::SkipEmptyParts);
            if (ids.removeAll(desktopId) > 0) {
                changed = true;
                if (!ids.isEmpty())
                    out << prefix + ids.join(u';') + u';';
                continue;
            }
        }
        out << line;
    }
    if (changed && !writeWholeFile(path, out.join(u'\n').toUtf8(), &r.reason))
        return r;
    r.ok = true;
    return r;
}

QString userApplicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/applications"_s;
}

bool makeFolder(const QString& folder, QString* reason)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || !QDir().mkpath(folder)) {
        *reason = info.exists() ? u"%1 不是文件夹。"_s.arg(folder) : u"无法创建文件夹 %1。"_s.arg(folder);
        return false;
    }
    return true;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* reason)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *reason = u"无法写入 %1：%2"_s.arg(path, f.errorString());
        return false;
    }
    return true;
}

bool removeFile(const QString& path, QString* reason)
{
    QFile f(path);
    if (!f.exists() || f.remove())
        return true;
    *reason = u"无法删除 %1：%2"_s.arg(path, f.errorString());
    return false;
}

QString privateFolderPath()
{
    // Qt checks that the runtime folder belongs to this user and is closed
    // to everyone else.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + u"/qirun-notepad"_s;
}

QString makePrivateFolder()
{
    const QString folder = privateFolderPath();
    if (folder.isEmpty())
        return {};
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Whatever was there already must be our own real folder, not a link.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return folder;
}

Launch wordProcessorFor(const QString& file)
{
    const QString writer = QStandardPaths::findExecutable(u"lowriter"_s);
    if (!writer.isEmpty())
        return {writer, {file}};
    const QString office = QStandardPaths::findExecutable(u"libreoffice"_s);
    if (!office.isEmpty())
        return {office, {u"--writer"_s, file}};
    return {};
}

bool startWordProcessor(const QString& file)
{
    const Launch l = wordProcessorFor(file);
    return !l.program.isEmpty() && QProcess::startDetached(l.program, l.arguments);
}

}  // namespace desktop
