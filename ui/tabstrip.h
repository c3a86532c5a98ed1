#pragma once
// The tab strip that frames the editor: one tab per document, addressed by
// position. Hidden tabs keep their positions and are never shown again.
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
    bool isTabHidden(int p) const;
    int pageWidth() const;
    int pageHeight() const;

    // Screen rectangle of a tab's header, for input in tests.
    QRect tabRect(int p) const;
    QWidget* headerWidget() const;

signals:
    void tabChanging(int p);
    void tabChanged();
    void doubleClicked();

private:
    friend class TabBar;
    QWidget* frame;
    TabBar* bar;
};
