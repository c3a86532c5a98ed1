#pragma once
// The tab strip that frames the editor: one tab per document, addressed by
// position. Hidden tabs keep their positions until shown again.
// Every change of the current tab raises tabChanging (the old tab still
// current) and then tabChanged, synchronously, before the write returns.
#include "text.h"

#include <QObject>
#include <QRect>

class QWidget;
class TabBar;

class TabStrip : public QObject {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent);

    void move(const QRect& r);
    QRect geometry() const;
    void repaint();

    int tabCount() const;
    int currentTab() const;
    void setCurrentTab(int p);
    int addTab(std::string_view title);
    void setTabTitle(int p, std::string_view title);
    Text tabTitle(int p) const;
    void hideTab(int p);
    // Shows a hidden tab again where it was; it does not become current.
    void showTab(int p);
    bool isTabHidden(int p) const;
    // A mark beside the title of a tab whose document has unsaved changes;
    // the title itself stays as it is.
    void setTabModified(int p, bool modified);
    bool isTabModified(int p) const;
    // The file a tab shows ("" for none): its full path is the tab's tooltip.
    void setTabPath(int p, std::string_view path);
    QString tabToolTip(int p) const;
    int pageWidth() const;
    int pageHeight() const;

    // Screen rectangle of a tab's header, for input in tests.
    QRect tabRect(int p) const;
    QWidget* headerWidget() const;

signals:
    void tabChanging(int p);
    void tabChanged();
    void doubleClicked();
    void titleChanged(int p);

private:
    friend class TabBar;
    void nameForScreenReaders(int p);
    void showToolTip(int p);
    QWidget* frame;
    TabBar* bar;
};
