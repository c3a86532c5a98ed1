/*
 * Shows the layouter's pages as a scrolled column inside a dialog, and draws a page into an image
 * only when it is painted or prefetched. At most kKept images are kept, the most recently used
 * first. A zero-interval timer drives the counting: each slice calls countSome until the layouter
 * is counted or about kSliceMs pass, then widens the scroll range and refreshes the status.
 * Scrolling updates the page spin box with its signals blocked, and a change in the spin box
 * scrolls through showPage. The zoom follows the viewport's width until setZoom is called; after
 * that, resizes keep the chosen zoom.
 */
#include "printpreview.h"

#include "printing.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <list>

namespace {

constexpr int kGap = 12;          // around and between pages, in screen pixels
constexpr std::size_t kKept = 8;  // pictures of pages kept: a screenful and its neighbours
constexpr int kSliceMs = 12;      // counting at a time, short enough not to be felt
// Bytes passed to each countSome call; one slice repeats the call until it runs out of time.
constexpr std::size_t kStepBytes = 64 * 1024;
// Each button press multiplies or divides by kZoomStep: from 1.0, zooming in gives 1.25, then
// 1.5625, and so on, clamped to kMaxZoom.
constexpr double kMinZoom = 0.1, kMaxZoom = 4.0, kZoomStep = 1.25;

}  // namespace

// The scrolled column of pages.
class PrintPreview::Pages : public QAbstractScrollArea {
public:
    // The prefetch timer is single-shot with a zero interval, so it fires only after the paint
    // that started it has returned to the event loop.
    explicit Pages(PageLayouter& pages) : layouter(pages)
    {
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        // Neighbours are drawn once the screen is, not before it.
        prefetch.setSingleShot(true);
        prefetch.setInterval(0);
        QObject::connect(&prefetch, &QTimer::timeout, this, [this] {
            // One page past the last one drawn and one before the first; image() only moves a page
            // to the front if it is already cached.
            for (int p : {lastShown + 1, firstShown - 1})
                if (p >= 0 && p < layouter.pages())
                    image(p);
        });
    }

    PageLayouter& layouter;
    double zoom = 1;
    bool zoomChosen = false;  // until then the page fits the width
    // Incremented on every cache miss, so a page that was evicted and is drawn again counts again.
    int drawn = 0;
    std::function<void()> scrolled;

    // The paper size times the zoom, rounded, and never below 1x1; for example, 595x842 at 0.5
    // gives 298x421.
    QSize pageSize() const
    {
        const QSizeF s = layouter.paper().size() * zoom;
        return {std::max(1, int(std::lround(s.width()))), std::max(1, int(std::lround(s.height())))};
    }
    int pitch() const { return pageSize().height() + kGap; }

    // The content is kGap above the first page plus one pitch per page: 3 pages of height 400 give
    // 12 + 3*412 = 1248, so a 900-pixel viewport scrolls 0..348.
    void updateRange()
    {
        const QSize page = pageSize();
        const int height = kGap + layouter.pages() * pitch();
        verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(std::max(1, page.height() / 20));
        horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * kGap - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        viewport()->update();
    }

    // The scroll value divided by the pitch, clamped to a valid page index; with no pages it is 0.
    int topPage() const { return std::clamp(verticalScrollBar()->value() / pitch(), 0, std::max(0, layouter.pages() - 1)); }
    // Page i's top sits at kGap + i*pitch, so it shows kGap below the viewport's top; the scroll
    // bar clamps values beyond its range.
    void scrollTo(int page) { verticalScrollBar()->setValue(page * pitch()); }

    // The top page is read before the pitch changes, so the same page is still on top afterwards;
    // cached images are dropped because they have the old size.
    void setZoom(double z)
    {
        const int top = topPage();
        zoom = std::clamp(z, kMinZoom, kMaxZoom);
        cache.clear();
        updateRange();
        scrollTo(top);
    }
    // The counted total changes every foot.
    void forget()
    {
        cache.clear();
        viewport()->update();
    }

protected:
    // While no zoom has been chosen, the page fits the width: a 500-pixel viewport and 595-wide
    // paper give 476/595 = 0.8. Differences under 0.01 keep the zoom and the cached images.
    void resizeEvent(QResizeEvent*) override
    {
        if (!zoomChosen) {
            const double fit = (viewport()->width() - 2 * kGap) / std::max(1.0, layouter.paper().width());
            if (std::abs(fit - zoom) > 0.01) {
                zoom = std::clamp(fit, kMinZoom, 1.0);
                cache.clear();
            }
        }
        updateRange();
    }

    // Nothing is moved in place; the paint recomputes every page position from the scroll values.
    void scrollContentsBy(int, int) override
    {
        viewport()->update();
        if (scrolled)
            scrolled();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(viewport());
        const QSize page = pageSize();
        const int y0 = verticalScrollBar()->value();
        // The page is centred, but never closer than kGap to the left edge, and it moves with the
        // horizontal scroll.
        const int x = std::max(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
        // With pitch 412 and scroll value 1000, (1000-12)/412 = 2, so page 2 is drawn first, its
        // top at 12+824-1000 = -164.
        firstShown = std::max(0, (y0 - kGap) / pitch());
        // If no page is drawn, lastShown+1 equals firstShown, so the prefetch still targets a
        // page.
        lastShown = firstShown - 1;
        for (int i = firstShown; i < layouter.pages(); ++i) {
            const int y = kGap + i * pitch() - y0;
            if (y >= viewport()->height())
                break;
            p.drawImage(QPoint(x, y), image(i));
            lastShown = i;
        }
        prefetch.start();
    }

private:
    // Searched linearly, which stays cheap because it never holds more than kKept entries.
    std::list<std::pair<int, QImage>> cache;  // the most recently used first
    QTimer prefetch;
    int firstShown = 0, lastShown = -1;

    const QImage& image(int page)
    {
        const auto it = std::find_if(cache.begin(), cache.end(), [page](const auto& e) { return e.first == page; });
        if (it != cache.end()) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().second;
        }
        const double ratio = devicePixelRatioF();
        // Rendered at the device pixel ratio so the page stays sharp on high-density screens.
        QImage img(pageSize() * ratio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(ratio);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(zoom, zoom);
            // Scaled by the zoom, then shifted so the paper's top-left corner lands at the image
            // origin.
            p.translate(-layouter.paper().topLeft());
            layouter.paintPage(p, page);
        }
        ++drawn;
        cache.emplace_front(page, std::move(img));
        if (cache.size() > kKept)
            cache.pop_back();
        // The reference stays valid only until the cache is cleared or this entry is evicted by
        // later calls.
        return cache.front().second;
    }
};

PrintPreview::PrintPreview(std::unique_ptr<PageLayouter> layouter, QWidget* parent)
    : QDialog(parent), layouter_(std::move(layouter))
{
    // The widgets are parented through the layouts set on this dialog.
    setWindowTitle(QStringLiteral("打印预览"));
    pages_ = new Pages(*layouter_);
    auto* print = new QPushButton(QStringLiteral("打印(&P)..."));
    print_ = print;
    auto* zoomIn = new QPushButton(QStringLiteral("放大(&I)"));
    auto* zoomOut = new QPushButton(QStringLiteral("缩小(&O)"));
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"));
    pageBox_ = new QSpinBox;
    pageBox_->setRange(1, 1);
    pageBox_->setPrefix(QStringLiteral("第 "));
    pageBox_->setSuffix(QStringLiteral(" 页"));
    pageBox_->setAccessibleName(QStringLiteral("页码"));
    status_ = new QLabel;

    auto* bar = new QHBoxLayout;
    bar->addWidget(print);
    bar->addWidget(zoomIn);
    bar->addWidget(zoomOut);
    bar->addWidget(pageBox_);
    bar->addWidget(status_, 1);
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(pages_, 1);
    resize(820, 900);

    connect(print, &QPushButton::clicked, this, &PrintPreview::printRequested);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(zoomIn, &QPushButton::clicked, this, [this] { setZoom(zoom() * kZoomStep); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { setZoom(zoom() / kZoomStep); });
    // The comparison stops a loop when the spin box only echoes the page already on top.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != currentPage())
            showPage(page);
    });
    pages_->scrolled = [this] {
        const QSignalBlocker block(pageBox_);
        pageBox_->setValue(currentPage());
    };

    counting_ = new QTimer(this);
    counting_->setInterval(0);
    connect(counting_, &QTimer::timeout, this, &PrintPreview::countSlice);
    // The first slice finds the first pages before anything is shown.
    countSlice();
    if (!layouter_->counted())
        counting_->start();
}

PrintPreview::~PrintPreview() = default;

void PrintPreview::countSlice()
{
    QElapsedTimer t;
    t.start();
    // Runs countSome at least once when counting is unfinished, because the timer has just
    // started.
    while (!layouter_->counted() && t.elapsed() < kSliceMs)
        layouter_->countSome(kStepBytes);
    if (layouter_->counted()) {
        counting_->stop();
        // The page images are dropped once the count is complete, so the pages are painted anew.
        pages_->forget();
    }
    pages_->updateRange();
    updateStatus();
}

void PrintPreview::updateStatus()
{
    // The spin box's minimum is 1, so its maximum stays at least 1 even before any page is found.
    pageBox_->setMaximum(std::max(1, pageCount()));
    status_->setText(statusText());
}

int PrintPreview::pageCount() const { return layouter_->pages(); }
bool PrintPreview::counted() const { return layouter_->counted(); }
int PrintPreview::pagesDrawn() const { return pages_->drawn; }
int PrintPreview::currentPage() const { return pages_->topPage() + 1; }
// The page number is clamped to 1..pageCount and converted to the 0-based index that Pages uses.
void PrintPreview::showPage(int page) { pages_->scrollTo(std::clamp(page, 1, std::max(1, pageCount())) - 1); }
double PrintPreview::zoom() const { return pages_->zoom; }

void PrintPreview::setZoom(double zoom)
{
    // Set first, so later resizes stop refitting the width.
    pages_->zoomChosen = true;
    pages_->setZoom(zoom);
}

QString PrintPreview::statusText() const
{
    if (counted())
        return QStringLiteral("共 %1 页").arg(pageCount());
    // The progress value is truncated to whole percent: 0.456 shows as 45.
    return QStringLiteral("正在分页：已 %1 页（%2%）").arg(pageCount()).arg(int(layouter_->progress() * 100));
}
