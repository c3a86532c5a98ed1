#include "scriptevaluator.h"

#include "codec.h"
#include "qtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Time the helper keeps for answering after its own interruption of a script,
// so that a plain endless loop ends in a reply rather than a kill.
constexpr int kReplyMarginMs = 300;
constexpr qsizetype kReplyHeader = 5;

}  // namespace

QString scriptHelperPath(const QString& programDir, const QString& fromEnvironment)
{
    const QString beside = programDir + QStringLiteral("/qirun-script-helper");
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef QIRUN_SCRIPT_HELPER_FROM_BIN
    const QString installed = QDir::cleanPath(programDir + u'/' + QStringLiteral(QIRUN_SCRIPT_HELPER_FROM_BIN));
    if (QFileInfo(installed).isExecutable())
        return installed;
#endif
#ifdef QIRUN_SCRIPT_HELPER_FROM_ENVIRONMENT
    if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isExecutable())
        return fromEnvironment;
#else
    Q_UNUSED(fromEnvironment);
#endif
    return beside;
}

namespace {

QString helperPath()
{
    return scriptHelperPath(QCoreApplication::applicationDirPath(), qEnvironmentVariable("QIRUN_SCRIPT_HELPER"));
}

void putLittleEndian(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

std::uint32_t readLittleEndian(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | std::uint8_t(p[i]);
    return v;
}

}  // namespace

ScriptEvaluator::ScriptEvaluator(QObject* parent) : QObject(parent) {}

ScriptEvaluator::~ScriptEvaluator() { stopHelper(); }

bool ScriptEvaluator::startHelper(int waitMs)
{
    helper = std::make_unique<QProcess>();
    // Engine warnings and crash reports mean nothing to the user.
    helper->setStandardErrorFile(QProcess::nullDevice());
    helper->start(helperPath(), QStringList());
    if (helper->waitForStarted(std::max(waitMs, 1)))
        return true;
    stopHelper();
    return false;
}

void ScriptEvaluator::stopHelper()
{
    if (!helper)
        return;
    if (helper->state() != QProcess::NotRunning) {
        helper->kill();
        helper->waitForFinished(1000);
    }
    helper.reset();
}

Text ScriptEvaluator::evaluate(const Text& expression, bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&] { return kTimeLimitMs - int(clock.elapsed()); };

    if (helper && helper->state() != QProcess::Running)
        stopHelper();  // died since the last evaluation
    if (!helper && !startHelper(remaining()))
        return {};

    // The expression's units go straight into the request, after its header.
    constexpr qsizetype kHeader = 8;
    QByteArray request(kHeader + qsizetype(expression.size() * sizeof(char16_t)), Qt::Uninitialized);
    const std::size_t units = codec::decodeInto(expression, reinterpret_cast<char16_t*>(request.data() + kHeader));
    request.truncate(kHeader + qsizetype(units * sizeof(char16_t)));
    putLittleEndian(request.data(), std::uint32_t(std::max(remaining() - kReplyMarginMs, 1)));
    putLittleEndian(request.data() + 4, std::uint32_t(units));
    helper->write(request);

    // Waiting for the reply also writes the rest of a long request.
    QByteArray reply;
    qsizetype expected = -1;
    for (;;) {
        reply += helper->readAllStandardOutput();
        if (expected < 0 && reply.size() >= kReplyHeader) {
            const char tag = reply[0];
            if (tag != 'V' && tag != 'F')
                break;
            const qsizetype units = qsizetype(readLittleEndian(reply.constData() + 1));
            if (tag == 'V' && units > kMaxResultUnits) {
                // Not worth reading: the helper is stopped mid-reply.
                stopHelper();
                if (tooLong)
                    *tooLong = true;
                return {};
            }
            expected = kReplyHeader + units * qsizetype(sizeof(char16_t));
        }
        if (expected >= 0 && reply.size() >= expected)
            break;
        const int left = remaining();
        if (left <= 0 || !helper->waitForReadyRead(left)) {
            reply += helper->readAllStandardOutput();
            break;
        }
    }

    // One request, one reply: anything else means the helper is no longer
    // in step (stopped by the time limit, crashed, or confused).
    if (expected < 0 || reply.size() != expected) {
        stopHelper();
        return {};
    }
    if (reply[0] != 'V')
        return {};
    // The units follow a 5-byte header, so they are copied rather than read
    // in place at an odd address.
    QString value((expected - kReplyHeader) / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    std::memcpy(value.data(), reply.constData() + kReplyHeader, std::size_t(expected - kReplyHeader));
    return fromQString(value);
}
