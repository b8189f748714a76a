/*
 * Converts between twips and pixels at a fixed 15 twips per pixel and applies twips-based geometry
 * to Qt widgets. Setters round twips to whole pixels with px, and getters multiply pixels back
 * with twips, so a value read back is a multiple of 15. Text measurements are converted the same
 * way, including when a directory is fitted to a width.
 */
#include "platform/toolkit/twips.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QWidget>
#include <cmath>

#include "common/helpers.h"
#include "platform/toolkit/path_text.h"

namespace varnick::toolkit {

int px(int twips) {
    // The value is rounded to the nearest pixel, so 100 twips is 6.67 pixels and becomes 7, which
    // reads back as 105.
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

void place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(px(left), px(top), px(width), px(height));
}

int leftOf(const QWidget* control) {
    return twips(control->x());
}
int topOf(const QWidget* control) {
    return twips(control->y());
}
int widthOf(const QWidget* control) {
    return twips(control->width());
}
int heightOf(const QWidget* control) {
    return twips(control->height());
}

void setLeft(QWidget* control, int left) {
    control->move(px(left), control->y());
}
void setTop(QWidget* control, int top) {
    control->move(control->x(), px(top));
}

void setWidth(QWidget* control, int width) {
    // A window whose minimum and maximum widths are equal has a fixed width, and a plain resize
    // would be held to that width, so both limits are moved together instead.
    if (control->isWindow() && control->minimumWidth() == control->maximumWidth()) {
        control->setFixedWidth(px(width));
    } else {
        control->resize(px(width), control->height());
    }
}

void setHeight(QWidget* control, int height) {
    // As in setWidth, a window with a fixed height needs its limits moved, or resize would be held
    // to the old height.
    if (control->isWindow() && control->minimumHeight() == control->maximumHeight()) {
        control->setFixedHeight(px(height));
    } else {
        control->resize(control->width(), px(height));
    }
}

int textWidth(const QFont& font, const QString& text) {
    return twips(QFontMetrics(font).horizontalAdvance(text));
}

QString fittedPathText(const QFont& font, int width, const std::string& directory) {
    return pathText(
        basBuildFullFilePath(width, directory, std::string(), [&font](const std::string& text) {
            return static_cast<double>(textWidth(font, pathText(text)));
        }));
}

int himetric(int pixels) {
    // The value is rounded to the nearest unit, so 16 pixels give 16 * 2540 / 96 = 423.33, which
    // becomes 423.
    return static_cast<int>(std::lround(pixels * 2540.0 / 96.0));
}

void applyProgramFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    QApplication::setFont(font);
}

}  // namespace varnick::toolkit
