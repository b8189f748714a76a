/*
 * Draws a row of numbered panels and lays them out in pixels. Each change of text, visibility,
 * spacer flag or bar width reruns layoutPanels, which stores every panel's left and width, and
 * paintEvent draws from those values. Lefts and widths become twips only when they are read, and
 * mouse moves are emitted in twips too.
 */
#include "platform/toolkit/status_bar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "common/errors.h"
#include "platform/toolkit/twips.h"

namespace varnick::toolkit {

namespace {
constexpr int kPadding = 4;  // pixels on each side of a panel's text
}

StatusBar::StatusBar(int panelCount, QWidget* parent) : QWidget(parent), panels_(panelCount) {
    setMouseTracking(true);
    layoutPanels();
}

// Panel numbers are 1-based; a number outside 1..count raises errSubscript.
StatusBar::Panel& StatusBar::at(int panel) {
    if (panel < 1 || panel > panelCount()) varnick::raise(errSubscript);
    return panels_[static_cast<size_t>(panel - 1)];
}

const StatusBar::Panel& StatusBar::at(int panel) const {
    if (panel < 1 || panel > panelCount()) varnick::raise(errSubscript);
    return panels_[static_cast<size_t>(panel - 1)];
}

void StatusBar::setPanelText(int panel, const QString& text) {
    Panel& p = at(panel);
    // Unchanged text skips the relayout and the repaint.
    if (p.text == text) return;
    p.text = text;
    layoutPanels();
}

void StatusBar::setPanelVisible(int panel, bool visible) {
    Panel& p = at(panel);
    if (p.visible == visible) return;
    p.visible = visible;
    layoutPanels();
}

void StatusBar::setSpacer(int panel, bool spacer) {
    at(panel).spacer = spacer;
    layoutPanels();
}

int StatusBar::panelLeft(int panel) const {
    return twips(at(panel).left);
}
int StatusBar::panelWidth(int panel) const {
    return twips(at(panel).width);
}

void StatusBar::dockBottom() {
    // The bar must already have a parent; the parent's resize events reach eventFilter, which
    // keeps the bar docked.
    parentWidget()->installEventFilter(this);
    followContainer();
}

void StatusBar::followContainer() {
    // Along the bottom; a container lower than the bar (a window system need not keep a
    // window's minimum size) shows the bar from its top.
    const QWidget* container = parentWidget();
    // With a container 400 high and a bar 20 high, the bar sits at y 380; a container 10 high
    // gives y 0.
    setGeometry(0, std::max(0, container->height() - height()), container->width(), height());
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) followContainer();
    // Returning false lets the container handle its own resize as well.
    return false;
}

void StatusBar::layoutPanels() {
    const QFontMetrics metrics(font());
    int fixed = 0;
    int spacers = 0;
    for (Panel& p : panels_) {
        if (!p.visible) {
            p.width = 0;
        } else if (p.spacer) {
            ++spacers;
        } else {
            p.width = metrics.horizontalAdvance(p.text) + 2 * kPadding;
            fixed += p.width;
        }
    }
    // Free width is clamped at 0, so spacers shrink to nothing when the texts overfill the bar.
    const int free = std::max(0, width() - fixed);
    int left = 0;
    int spacerIndex = 0;
    for (Panel& p : panels_) {
        if (p.visible && p.spacer) {
            // Spread the free width evenly; the first spacers take the odd pixels.
            p.width = free / spacers + (spacerIndex < free % spacers ? 1 : 0);
            ++spacerIndex;
        }
        // A hidden panel still gets the running left edge, with its width of 0.
        p.left = left;
        left += p.width;
    }
    update();
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    for (const Panel& p : panels_) {
        if (!p.visible || p.width <= 0) continue;
        const QRect r(p.left, 0, p.width, height());
        // Mid-coloured top and left edges with light bottom and right edges give each panel a
        // sunken look.
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.setPen(pal.color(QPalette::WindowText));
        painter.drawText(r.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         p.text);
    }
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanels();
}

void StatusBar::mouseMoveEvent(QMouseEvent* event) {
    // Moves arrive even without a button held, because the constructor turned on mouse tracking.
    const QPoint p = event->position().toPoint();
    emit mouseMoved(twips(p.x()), twips(p.y()));
}

}  // namespace varnick::toolkit
