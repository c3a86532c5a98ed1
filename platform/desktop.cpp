#include "desktop.h"

#include "fileops.h"
#include "qtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace desktop {

namespace {

Result failure(const QString& why) { return Result::failure(fromQString(why)); }

// Runs xdg-mime with args; its trimmed output in value.
QueryResult runXdgMime(const QStringList& args)
{
    QueryResult r;
    const QString program = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (program.isEmpty()) {
        r.reason = textFromUtf8("找不到 xdg-mime 程序（xdg-utils 未安装）。");
        return r;
    }
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.reason = fromQString(u"无法运行 xdg-mime："_s + p.errorString());
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.reason = textFromUtf8("xdg-mime 没有应答。");
        return r;
    }
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QString why = u"xdg-mime 运行失败（返回值 %1）"_s.arg(p.exitCode());
        if (!err.isEmpty())
            why += u"："_s + err;
        r.reason = fromQString(why);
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

QueryResult defaultApplication(const QString& mimeType)
{
    return runXdgMime({u"query"_s, u"default"_s, mimeType});
}

Result setDefaultApplication(const QString& desktopId, const QString& mimeType)
{
    return runXdgMime({u"default"_s, desktopId, mimeType});
}

QString userMimeAppsPath() { return userConfigFolder() + u"/mimeapps.list"_s; }

QString applicationName(const QString& desktopId)
{
    // An id with dashes may stand for an entry in a subfolder (kde-foo.desktop
    // for kde/foo.desktop); the plain file is tried first.
    QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, u"applications/"_s + desktopId);
    for (qsizetype dash = desktopId.indexOf(u'-'); path.isEmpty() && dash > 0; dash = desktopId.indexOf(u'-', dash + 1)) {
        QString sub = desktopId;
        sub[dash] = u'/';
        path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, u"applications/"_s + sub);
    }
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return desktopId;
    QString name, chinese;
    bool inEntry = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]"_s;
        else if (inEntry && line.startsWith(u"Name="_s) && name.isEmpty())
            name = line.mid(5).trimmed();
        else if (inEntry && line.startsWith(u"Name[zh_CN]="_s) && chinese.isEmpty())
            chinese = line.mid(12).trimmed();
    }
    return !chinese.isEmpty() ? chinese : !name.isEmpty() ? name : desktopId;
}

bool userMimeAppsListIsEmpty()
{
    QFile f(userMimeAppsPath());
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    return std::all_of(lines.begin(), lines.end(), [](const QByteArray& l) {
        const QByteArray t = l.trimmed();
        return t.isEmpty() || t.startsWith('[') || t.startsWith('#');
    });
}

namespace {

// Rewrites mimeType's line under [Default Applications] of the user's list:
// edit gets its value (nullopt: no line) and gives the new one (nullopt:
// no line). The file is written only when the line changes. The list is
// handled as bytes: every other line keeps its bytes, whatever encoding they
// are in, and each line its own ending (LF or CR LF), the last one too.
template <class Edit>
Result editDefaultLine(const QString& mimeType, Edit edit)
{
    const QString path = userMimeAppsPath();
    QFile f(path);
    QList<QByteArray> lines;
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            return failure(u"无法读取 %1：%2"_s.arg(path, f.errorString()));
        lines = f.readAll().split('\n');
        f.close();
    }
    const auto bare = [](const QByteArray& line) { return line.endsWith('\r') ? line.chopped(1) : line; };
    // A line added ends as the list's lines do.
    const bool crlf = std::any_of(lines.begin(), lines.end(), [](const QByteArray& l) { return l.endsWith('\r'); });
    const QByteArray prefix = mimeType.toUtf8() + '=';
    QList<QByteArray> out;
    bool inDefaults = false;
    std::optional<QString> old;
    QByteArray oldEnd = crlf ? "\r" : "";
    qsizetype at = -1;         // where the line is, or goes
    qsizetype sectionEnd = -1; // after the last line of [Default Applications]
    for (const QByteArray& line : lines) {
        const QByteArray b = bare(line);
        if (b.startsWith('['))
            inDefaults = b.startsWith("[Default Applications]");
        if (inDefaults && b.startsWith(prefix) && !old) {
            old = QString::fromUtf8(b.mid(prefix.size()));
            oldEnd = line.mid(b.size());
            at = out.size();
            continue;
        }
        out << line;
        if (inDefaults && !b.trimmed().isEmpty())
            sectionEnd = out.size();
    }
    const std::optional<QString> now = edit(old);
    if (now == old)
        return Result::success();
    const QByteArray eol = crlf ? "\r" : "";
    if (now) {
        if (at < 0 && sectionEnd < 0) {
            if (!out.isEmpty() && !bare(out.last()).isEmpty())
                out << eol;
            out << "[Default Applications]" + eol;
            sectionEnd = out.size();
        }
        out.insert(at >= 0 ? at : sectionEnd, prefix + now->toUtf8() + (at >= 0 ? oldEnd : eol));
    }
    // Through a symbolic link to its target, with the list's permissions.
    const QByteArray bytes = out.join('\n');
    const Result r = writeFileChecked(pathFromNative(QFile::encodeName(path).toStdString()),
                                      std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return r.ok ? r : failure(u"无法写入 %1：%2"_s.arg(path, toQString(r.reason)));
}

}  // namespace

Result clearDefaultApplication(const QString& desktopId, const QString& mimeType)
{
    return editDefaultLine(mimeType, [&desktopId](const std::optional<QString>& old) -> std::optional<QString> {
        if (!old)
            return old;
        QStringList ids = old->split(u';', Qt::SkipEmptyParts);
        if (ids.removeAll(desktopId) == 0)
            return old;
        if (ids.isEmpty())
            return std::nullopt;
        return ids.join(u';') + u';';
    });
}

std::optional<QString> userDefaultLine(const QString& mimeType)
{
    std::optional<QString> found;
    (void)editDefaultLine(mimeType, [&found](const std::optional<QString>& old) {
        found = old;
        return old;  // unchanged: nothing is written
    });
    return found;
}

Result setUserDefaultLine(const QString& mimeType, const std::optional<QString>& value)
{
    return editDefaultLine(mimeType, [&value](const std::optional<QString>&) { return value; });
}

QString userApplicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/applications"_s;
}

Result makeFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return Result::success();
    if (info.exists())
        return failure(u"%1 不是文件夹。"_s.arg(folder));
    if (!QDir().mkpath(folder))
        return failure(u"无法创建文件夹 %1。"_s.arg(folder));
    return Result::success();
}

Result writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return failure(u"无法写入 %1：%2"_s.arg(path, f.errorString()));
    return Result::success();
}

Result removeFile(const QString& path)
{
    QFile f(path);
    if (!f.exists() || f.remove())
        return Result::success();
    return failure(u"无法删除 %1：%2"_s.arg(path, f.errorString()));
}

QString privateFolderPath()
{
    // Qt checks that the runtime folder belongs to this user and is closed
    // to everyone else.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : runtime + u"/qirun-notepad"_s;
}

QueryResult makePrivateFolder()
{
    QueryResult r;
    const QString folder = privateFolderPath();
    if (folder.isEmpty()) {
        r.reason = textFromUtf8("没有本用户专用的运行时文件夹（XDG_RUNTIME_DIR）。");
        return r;
    }
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        const int e = errno;
        r.reason = fromQString(u"无法创建文件夹 %1：%2"_s.arg(folder, QString::fromLocal8Bit(std::strerror(e))));
        return r;
    }
    // Whatever was there already must be our own real folder, not a link.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        r.reason = fromQString(u"%1 不是本用户自己的文件夹。"_s.arg(folder));
        return r;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        r.reason = fromQString(u"无法使 %1 只供本用户使用。"_s.arg(folder));
        return r;
    }
    r.ok = true;
    r.value = folder;
    return r;
}

Launch wordProcessorFor(const QString& file)
{
    // The import filter's options are the encoding, the line break, the font
    // and the language; the last two stay the word processor's defaults.
    // "GB_18030" is its name for the whole of GB18030: "GB18030" is unknown
    // to it (it falls back to Latin-1), and "GBK" or "MS_936" lose the
    // four-byte characters.
    const QString gb18030CrLf = u"--infilter=Text (encoded):GB_18030,CRLF,,"_s;
    const QString writer = QStandardPaths::findExecutable(u"lowriter"_s);
    if (!writer.isEmpty())
        return {writer, {gb18030CrLf, file}};
    const QString office = QStandardPaths::findExecutable(u"libreoffice"_s);
    if (!office.isEmpty())
        return {office, {u"--writer"_s, gb18030CrLf, file}};
    return {};
}

Result startWordProcessor(const QString& file)
{
    const Launch l = wordProcessorFor(file);
    if (l.program.isEmpty())
        return failure(u"没有安装文字处理程序。请安装 Debian 软件包 libreoffice-writer。"_s);
    QProcess p;
    p.setProgram(l.program);
    p.setArguments(l.arguments);
    if (!p.startDetached())
        return failure(u"无法启动 %1：%2"_s.arg(l.program, p.errorString()));
    return Result::success();
}

QString wordProcessorLockFile(const QString& file)
{
    const QFileInfo info(file);
    return info.path() + u"/.~lock."_s + info.fileName() + u'#';
}

}  // namespace desktop
