/*
 * Keeps one page widget per tab, each covering the whole control, under a QTabBar that stays
 * raised at the top-left. The bar's currentChanged signal shows the current page and hides the
 * rest, and paintEvent draws the tab frame itself. An event filter on the bar and on every page
 * checks the focused control before a click changes the tab, and reports mouse moves in the
 * control's coordinates.
 */
#include "platform/toolkit/tab_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "platform/toolkit/twips.h"
#include "platform/toolkit/validation.h"

namespace varnick::toolkit {

TabStrip::TabStrip(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
    // The bar's own base line is turned off because paintEvent draws the whole frame.
    bar_->setDrawBase(false);
    bar_->setMouseTracking(true);
    bar_->installEventFilter(this);
    connect(bar_, &QTabBar::currentChanged, this, [this] { showCurrentPage(); });
}

QWidget* TabStrip::addTab(const QString& caption, const QIcon& picture) {
    auto* page = new QWidget(this);
    page->setGeometry(rect());
    page->setMouseTracking(true);
    page->installEventFilter(this);
    pages_.push_back(page);
    bar_->addTab(picture, caption);
    bar_->adjustSize();
    // Pages are created after the bar and would cover it; raising the bar keeps the tab row
    // clickable.
    bar_->raise();
    showCurrentPage();
    return page;
}

int TabStrip::currentTab() const {
    return bar_->currentIndex();
}

void TabStrip::setCurrentTab(int tab) {
    bar_->setCurrentIndex(tab);
}

int TabStrip::tabHolding(const QWidget* control) const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i]->isAncestorOf(control)) return static_cast<int>(i);
    return -1;
}

void TabStrip::showCurrentPage() {
    const int current = bar_->currentIndex();
    for (size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->setVisible(static_cast<int>(i) == current);
    bar_->raise();
}

void TabStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* page : pages_) page->setGeometry(rect());
    bar_->move(0, 0);
}

void TabStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts one pixel above the bar's bottom edge, so the tabs overlap the frame's top
    // edge.
    frame.rect = rect().adjusted(0, bar_->height() - 1, 0, 0);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->size();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && (event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseButtonDblClick)) {
        // Another tab is chosen: the focused control of the page to be hidden is checked
        // first, as when the focus leaves it for the tab row; a refusal drops the click.
        const int tab = bar_->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const int current = currentTab();
        // A click beside the tabs, on the current tab, or with no current page passes through
        // unchecked.
        if (tab < 0 || tab == current || current < 0) return false;
        return !leaveFocus(page(current), bar_);
    }
    if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        const QPoint p = static_cast<QWidget*>(watched)->mapTo(this, move->position().toPoint());
        emit mouseMoved(twips(p.x()), twips(p.y()));
        // Moves with no button held stop here; moves with a button held still reach the bar or the
        // page.
        return move->buttons() == Qt::NoButton;
    }
    return false;
}

}  // namespace varnick::toolkit
