#pragma once
// Helpers for every test program: Text to and from what QtTest compares
// (QString, QByteArray), files read back as bytes, and a window shown and
// focused before keys are typed into it.
#include "fileops.h"
#include "qtext.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTest>

#include <cstddef>
#include <string_view>

// Where an image shows colour, not shades of grey (anti-aliasing and
// black-and-white glyphs have none): the bounding rect of its colourful
// pixels, empty when there are none.
inline QRect colourfulArea(const QImage& image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 100 && c.value() > 60)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

// Our own interface texts, written in UTF-8 in the test source.
inline Text T(const char* utf8) { return textFromUtf8(utf8); }
// Interface texts written with "\n" where the editor holds "\r\n".
inline Text withCrLf(const QString& s) { return replaceText(fromQString(s), "\n", "\r\n"); }
inline QString Q(const Text& t) { return toQString(t); }

// The bytes of a Text, and of a literal that may hold zero bytes.
inline QByteArray B(std::string_view t) { return QByteArray(t.data(), qsizetype(t.size())); }
template <std::size_t N>
QByteArray B(const char (&s)[N])
{
    return QByteArray(s, qsizetype(N - 1));
}
// A text as a UTF-16 file has it: byte-order mark, then the units.
inline QByteArray utf16File(const QString& s, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}
inline Text fromBytes(const QByteArray& b) { return Text(b.constData(), std::size_t(b.size())); }
inline std::string_view V(const QByteArray& b) { return std::string_view(b.constData(), std::size_t(b.size())); }

// A file's whole content by its native name, "<missing>" when it cannot be read.
inline QByteArray readNative(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
inline QByteArray readBytes(const Text& path) { return readNative(QString::fromStdString(nativePath(path))); }

// Shows a main window and waits until the editor has the focus, so that
// typed keys and shortcuts reach it.
#define SHOW_WINDOW(w)                                                \
    do {                                                              \
        (w).show();                                                   \
        QVERIFY(QTest::qWaitForWindowActive((w).host.topLevel()));    \
        QTRY_VERIFY((w).editor.hasFocus());                           \
    } while (0)

#ifdef QT_GUI_LIB
#include <QAccessible>
#include <dlfcn.h>
#include <functional>

// Every accessibility event the program sends while this lives, handed to
// each as the screen readers' bridge gets it (the event lives only during
// the call, so each reads what it needs then).
class AccessibleEvents {
public:
    explicit AccessibleEvents(std::function<void(QAccessibleEvent*)> each) : each_(std::move(each))
    {
        current() = this;
        previous_ = QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
            if (current())
                current()->each_(e);
        });
        setPlatformActive(true);
    }
    ~AccessibleEvents()
    {
        setPlatformActive(false);
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

private:
    static AccessibleEvents*& current()
    {
        static AccessibleEvents* c = nullptr;
        return c;
    }
    // The toolkit sends events only while its platform says a screen reader
    // listens, which the offscreen platform never does by itself; it is told
    // so as a screen reader's bridge tells it. (Its accessibility is the
    // toolkit's generic one, reached through the exported functions.)
    static void setPlatformActive(bool on)
    {
        using Integration = void* (*)(const void*);
        using SetActive = void (*)(void*, bool);
        auto** integration = static_cast<void**>(dlsym(RTLD_DEFAULT, "_ZN22QGuiApplicationPrivate20platform_integrationE"));
        auto accessibility = reinterpret_cast<Integration>(dlsym(RTLD_DEFAULT, "_ZNK20QPlatformIntegration13accessibilityEv"));
        auto setActive = reinterpret_cast<SetActive>(dlsym(RTLD_DEFAULT, "_ZN22QPlatformAccessibility9setActiveEb"));
        QVERIFY2(integration && *integration && accessibility && setActive, "the toolkit's accessibility switch is not there");
        setActive(accessibility(*integration), on);
        QVERIFY(QAccessible::isActive() == on);
    }
    std::function<void(QAccessibleEvent*)> each_;
    QAccessible::UpdateHandler previous_ = nullptr;
};
#endif
