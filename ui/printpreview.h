#pragma once
// 打印预览: the pages one below the other, as they will be printed. Only the
// pages on screen and the ones beside them are drawn, a few kept as
// pictures; the pages are counted in slices between the window's other work,
// so the first page shows at once and the count grows to the total, shown
// with how far it has got. 打印 asks the owner to print (printRequested).
#include <QDialog>
#include <memory>

class PageLayouter;
class QAbstractButton;
class QLabel;
class QSpinBox;
class QTimer;

class PrintPreview : public QDialog {
    Q_OBJECT
public:
    explicit PrintPreview(std::unique_ptr<PageLayouter> layouter, QWidget* parent = nullptr);
    ~PrintPreview() override;

    PageLayouter& layouter() { return *layouter_; }
    // The pages found so far, and whether that is all of them.
    int pageCount() const;
    bool counted() const;
    // Pages drawn since the preview opened (one page drawn again counts
    // again): what it cost to show what was looked at.
    int pagesDrawn() const;
    // The page at the top of the view, from 1; showPage scrolls to one.
    int currentPage() const;
    void showPage(int page);
    // The scale of a page against its size on a screen at 100%.
    double zoom() const;
    void setZoom(double zoom);
    // What the bar under the buttons says: the count, or how far it got.
    QString statusText() const;
    QAbstractButton* printButton() const { return print_; }

signals:
    void printRequested();

private:
    class Pages;
    void countSlice();
    void updateStatus();

    std::unique_ptr<PageLayouter> layouter_;
    Pages* pages_ = nullptr;
    QAbstractButton* print_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* counting_ = nullptr;
};
