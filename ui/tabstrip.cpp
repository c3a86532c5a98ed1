/*
 * Wraps a TabBar in a Frame and routes every change of the current tab through setCurrentTab. That
 * method raises tabChanging, switches the index with the bar's signals blocked, repaints, then
 * raises tabChanged. The unsaved-changes flags and paths are held on the bar by position, in
 * vectors grown lazily; they feed the tab icon, the tooltip and the accessible name. A factory,
 * installed once, gives the bar an accessible interface that lists one TabAccess per tab before
 * the bar's own children. Hiding a tab never leaves no tab visible.
 */
#include "tabstrip.h"

#include "fonts.h"
#include "qtext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QPointer>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <vector>

// QTabBar changes its current tab before telling anyone; here every change
// goes through TabStrip::setCurrentTab so that the leaving tab is still
// current when tabChanging is raised.
class TabBar : public QTabBar {
public:
    // No focus, no expanding tabs and no eliding; scroll buttons appear when the tabs overflow.
    TabBar(TabStrip* owner, QWidget* parent) : QTabBar(parent), owner(owner)
    {
        setFocusPolicy(Qt::NoFocus);
        setExpanding(false);
        setUsesScrollButtons(true);
        setElideMode(Qt::ElideNone);
        setDrawBase(true);
        setFont(songFontPixels(12));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // A left press on a tab goes to the owner; a left press on no tab is swallowed; other
        // buttons get the default handling.
        if (e->button() == Qt::LeftButton) {
            const int p = tabAt(e->position().toPoint());
            if (p >= 0)
                owner->setCurrentTab(p);
            return;
        }
        QTabBar::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            emit owner->doubleClicked();
    }
    // Ignored, so the wheel goes to the parent and does not switch tabs.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

public:
    // Both vectors are grown only when something is set, so they can be shorter than the tab
    // count; readers check the size first.
    std::vector<bool> modified;  // by tab position
    std::vector<QString> paths;  // by tab position, for the tooltips
    TabStrip* owner;
};

// The tabs as screen readers meet them: page tabs, the current one selected.
// (The toolkit's own tabs never say they are selected, so a tab switch
// reached screen readers as "not selected".)
namespace {

// One interface per tab position. The QPointer makes it invalid once the bar is gone, and the null
// object() is how TabBarAccess tells it apart from widget children.
class TabAccess : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccess(TabBar* bar, int index) : bar(bar), index(index) {}

    // Valid only while the bar exists and the position is below the bar's current count.
    bool isValid() const override { return bar && index < bar->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar ? bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            // The name set by nameForScreenReaders, or the plain tab text if none is set.
            const QString name = bar->accessibleTabName(index);
            return name.isEmpty() ? bar->tabText(index) : name;
        }
        if (t == QAccessible::Description)
            return bar->tabToolTip(index);
        return {};
    }

    // In global coordinates; empty for an invalid or hidden tab.
    QRect rect() const override
    {
        if (!isValid() || !bar->isTabVisible(index))
            return {};
        const QRect r = bar->tabRect(index);
        return QRect(bar->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = index == bar->currentIndex();
        s.invisible = !bar->isVisible() || !bar->isTabVisible(index);
        // Offscreen means visible but scrolled outside the bar's rectangle.
        s.offscreen = !s.invisible && !bar->rect().intersects(bar->tabRect(index));
        s.disabled = !bar->isTabEnabled(index);
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // A press goes through setCurrentTab, so tabChanging is raised just as it is for a click.
        if (isValid() && name == pressAction())
            bar->owner->setCurrentTab(index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QPointer<TabBar> bar;
    const int index;
};

// The tabs first, then the bar's own widgets (its scroll buttons).
class TabBarAccess : public QAccessibleWidget {
public:
    // Children are the tabs, numbered 0..count-1, then the widget's own children, starting at
    // count.
    explicit TabBarAccess(TabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabBarAccess() override
    {
        // The tab interfaces registered by child() are deleted along with the bar's interface.
        for (const QAccessible::Id id : tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    TabBar* bar() const { return static_cast<TabBar*>(widget()); }
    int childCount() const override { return bar()->count() + QAccessibleWidget::childCount(); }

    // With 3 tabs, i = 4 gives widget child 1. Tab interfaces are created on first request and
    // their ids are cached by position.
    QAccessibleInterface* child(int i) const override
    {
        const int count = bar()->count();
        if (i >= count)
            return QAccessibleWidget::child(i - count);
        if (i < 0)
            return nullptr;
        if (std::size_t(i) >= tabs.size())
            tabs.resize(std::size_t(i) + 1, 0);
        QAccessible::Id& id = tabs[std::size_t(i)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new TabAccess(bar(), i));
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* c) const override
    {
        // A PageTab with no object can only be a TabAccess; it counts only if it belongs to this
        // bar.
        if (c && c->role() == QAccessible::PageTab && !c->object()) {
            const auto* tab = static_cast<const TabAccess*>(c);
            return tab->bar == bar() ? tab->index : -1;
        }
        const int i = QAccessibleWidget::indexOfChild(c);
        return i < 0 ? -1 : bar()->count() + i;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The tab under the point, if any, otherwise a child widget such as a scroll button.
        const int i = bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y)));
        return i >= 0 ? child(i) : QAccessibleWidget::childAt(x, y);
    }

private:
    mutable std::vector<QAccessible::Id> tabs;
};

QAccessibleInterface* tabBarAccessFactory(const QString&, QObject* object)
{
    // Only TabBar objects get this interface; every other object falls through to other factories.
    if (auto* bar = dynamic_cast<TabBar*>(object))
        return new TabBarAccess(bar);
    return nullptr;
}

}  // namespace

namespace {
// Double-clicks on the empty frame below the bar also raise doubleClicked.
class Frame : public QWidget {
public:
    using QWidget::QWidget;
    TabStrip* owner = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            emit owner->doubleClicked();
    }
};
}  // namespace

TabStrip::TabStrip(QWidget* parent) : QObject(parent)
{
    // The static initialiser installs the factory once, however many strips are made.
    static const bool accessible = (QAccessible::installFactory(tabBarAccessFactory), true);
    (void)accessible;
    auto* f = new Frame(parent);
    f->owner = this;
    frame = f;
    bar = new TabBar(this, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // The stretch keeps the bar at the top of the frame.
    layout->addStretch(1);
    frame->setAutoFillBackground(true);
}

void TabStrip::move(const QRect& r)
{
    frame->setGeometry(r);
    // Activated so the bar takes its place now rather than at the next layout pass.
    frame->layout()->activate();
}

QRect TabStrip::geometry() const { return frame->geometry(); }
void TabStrip::repaint() { frame->repaint(); }
int TabStrip::tabCount() const { return bar->count(); }
int TabStrip::currentTab() const { return bar->currentIndex(); }

void TabStrip::setCurrentTab(int p)
{
    // Does nothing for the current tab and for a hidden or out-of-range position.
    if (p == bar->currentIndex() || isTabHidden(p))
        return;
    emit tabChanging(p);
    {
        // QTabBar's own currentChanged is blocked, so listeners learn of the change only through
        // tabChanging and tabChanged.
        const QSignalBlocker block(bar);
        bar->setCurrentIndex(p);
    }
    bar->repaint();
    emit tabChanged();
}

// Signals stay blocked and the current tab is restored, so adding never switches tabs; the very
// first tab becomes current silently.
int TabStrip::addTab(std::string_view title)
{
    const QSignalBlocker block(bar);
    const int current = bar->currentIndex();
    const int p = bar->addTab(toQString(title));
    if (current >= 0)
        bar->setCurrentIndex(current);
    return p;
}

void TabStrip::setTabTitle(int p, std::string_view title)
{
    if (p < 0 || p >= bar->count())
        return;
    bar->setTabText(p, toQString(title));
    nameForScreenReaders(p);
    emit titleChanged(p);
}

Text TabStrip::tabTitle(int p) const { return fromQString(bar->tabText(p)); }

void TabStrip::hideTab(int p)
{
    if (isTabHidden(p))
        return;
    // The fallback is the lowest-numbered other visible tab: with tab 0 hidden and tab 1 current,
    // hiding 1 switches to 2 first.
    int fallback = -1;
    for (int i = 0; i < bar->count() && fallback < 0; ++i)
        if (i != p && !isTabHidden(i))
            fallback = i;
    if (fallback < 0)
        return;  // the last visible tab stays
    // The switch happens before the tab is hidden, because setCurrentTab refuses hidden tabs.
    if (p == bar->currentIndex())
        setCurrentTab(fallback);
    const QSignalBlocker block(bar);
    bar->setTabVisible(p, false);
}

void TabStrip::showTab(int p)
{
    if (p < 0 || p >= bar->count())
        return;
    const QSignalBlocker block(bar);
    bar->setTabVisible(p, true);
}

namespace {

// A filled dot, drawn once: the unsaved-changes mark.
QIcon modifiedMark()
{
    // Built once: a 16x16 transparent pixmap holding a centred filled dot 7 pixels wide.
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2f, 0x6f, 0xd6));
        painter.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        return QIcon(pm);
    }();
    return icon;
}

}  // namespace

void TabStrip::setTabModified(int p, bool modified)
{
    // An unchanged state returns early, so the icon, tooltip and name are not reset needlessly.
    if (p < 0 || p >= bar->count() || isTabModified(p) == modified)
        return;
    bar->modified.resize(std::size_t(bar->count()), false);
    bar->modified[std::size_t(p)] = modified;
    bar->setTabIcon(p, modified ? modifiedMark() : QIcon());
    showToolTip(p);
    nameForScreenReaders(p);
}

void TabStrip::setTabPath(int p, std::string_view path)
{
    if (p < 0 || p >= bar->count())
        return;
    bar->paths.resize(std::size_t(bar->count()));
    const QString shown = toQString(path);
    // An unchanged path returns before the tooltip is rebuilt.
    if (bar->paths[std::size_t(p)] == shown)
        return;
    bar->paths[std::size_t(p)] = shown;
    showToolTip(p);
}

QString TabStrip::tabToolTip(int p) const { return bar->tabToolTip(p); }

// The file's full path, and under it whether there are unsaved changes.
void TabStrip::showToolTip(int p)
{
    // The path line comes first, then the modified line; with neither, the tooltip is empty.
    const QString path = std::size_t(p) < bar->paths.size() ? bar->paths[std::size_t(p)] : QString();
    QStringList lines;
    if (!path.isEmpty())
        lines << path;
    if (isTabModified(p))
        lines << QStringLiteral("已修改");
    bar->setTabToolTip(p, lines.join(QLatin1Char('\n')));
}

bool TabStrip::isTabModified(int p) const
{
    return p >= 0 && std::size_t(p) < bar->modified.size() && bar->modified[std::size_t(p)];
}

// Screen readers hear the state the dot shows.
void TabStrip::nameForScreenReaders(int p)
{
    const QString title = bar->tabText(p);
    // The suffix tells screen-reader users what the dot shows to sighted users.
    bar->setAccessibleTabName(p, isTabModified(p) ? title + QStringLiteral("（已修改）") : title);
}

bool TabStrip::isTabHidden(int p) const { return p < 0 || p >= bar->count() || !bar->isTabVisible(p); }

// The frame's size minus 2 pixels, and minus the bar's preferred height for the page height.
int TabStrip::pageWidth() const { return frame->width() - 2; }
int TabStrip::pageHeight() const { return frame->height() - bar->sizeHint().height() - 2; }

QRect TabStrip::tabRect(int p) const { return bar->tabRect(p); }
QWidget* TabStrip::headerWidget() const { return bar; }
