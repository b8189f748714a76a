#include "platform/toolkit/tab_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "platform/toolkit/twips.h"

namespace varnick::toolkit {

TabStrip::TabStrip(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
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
    frame.rect = rect().adjusted(0, bar_->height() - 1, 0, 0);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->size();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        const QPoint p = static_cast<QWidget*>(watched)->mapTo(this, move->position().toPoint());
        emit mouseMoved(twips(p.x()), twips(p.y()));
        return move->buttons() == Qt::NoButton;
    }
    return false;
}

}  // namespace varnick::toolkit
