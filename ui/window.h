#pragma once
// The main window: a menu bar, and below it the client area in which the
// toolbar, the status bar, the tab strip and the editor are placed by hand.
#include "text.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class QWidget;
class MainFrame;

class HostWindow : public QObject {
    Q_OBJECT
public:
    HostWindow();
    ~HostWindow() override;

    QWidget* client() const;      // parent for the window's controls
    QWidget* topLevel() const;    // the window itself (dialog owner)

    void setCaption(const QString& caption);
    int width() const;
    int height() const;
    void setWidth(int w);
    void setHeight(int h);
    int clientWidth() const;
    int clientHeight() const;
    void centreOnScreen();
    bool topMost() const;
    void setTopMost(bool on);
    void show();
    bool isVisible() const;
    // Closes the window without raising closeRequested; destroying is raised.
    void destroy();
    // As the user's close box: closeRequested, then destroying, unless
    // mayClose says no (the window then stays as it was).
    void close();
    // Asked before the close box closes the window; unset, it always may.
    std::function<bool()> mayClose;

    // Menus: a menu bar of top-level menus holding shared actions.
    int addMenu(const QString& title);
    void addMenuAction(int menu, QAction* action);
    void addMenuSeparator(int menu);
    // A menu inside another (a top-level one or a submenu), and its items.
    QMenu* addSubmenu(QMenu* parent, const QString& title);
    void addMenuAction(QMenu* menu, QAction* action);
    QMenu* menu(int index) const;   // for inspection in tests
    int menuCount() const;
    void popupMenu(int menu, QPoint globalPos);

    // Toolbar: buttons numbered from 0, separators counted.
    void addToolButton(QAction* action, const QString& toolTip);
    void addToolSeparator();
    int toolButtonCount() const;
    QAction* toolAction(int n) const;   // nullptr for separators
    QString toolTip(int n) const;
    QWidget* toolButtonWidget(int n) const;
    void moveToolBar(int x, int y, int w, int h);

signals:
    void sizeChanged();
    void closeRequested();
    void destroying();
    // Files dropped anywhere on the window, as native paths in the order given.
    void filesDropped(QStringList paths);

private:
    friend class MainFrame;
    MainFrame* frame;
    QToolBar* toolbar;
    std::vector<QMenu*> menus;
    std::vector<QAction*> toolActions;   // nullptr for separators
    std::vector<QString> toolTips;
    std::vector<QWidget*> toolWidgets;   // nullptr for separators
    bool destroyed = false;
    bool closingWithoutRequest = false;
};

// The empty panel laid behind the editor; nothing reads or writes it.
class Backdrop : public QObject {
public:
    explicit Backdrop(QWidget* parent);
    void move(int x, int y, int w, int h);
    QWidget* widget() const { return box; }   // for inspection in tests

private:
    QWidget* box;
};
