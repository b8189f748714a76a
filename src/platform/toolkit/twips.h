// Geometry in twips and the program's font.
//
// The windows are laid out in twips (1/1440 inch). The program fixes 15 twips to one pixel,
// whatever the screen reports, so that a layout given in twips always gives the same pixels.
// A window's outer size is its client size here: the window manager draws its frame outside.
#pragma once

#include <QString>
#include <string>

class QFont;
class QWidget;

namespace varnick::toolkit {

inline constexpr int kTwipsPerPixel = 15;

// Twips to pixels, to the nearest pixel; pixels to twips.
int px(int twips);
inline int twips(int pixels) {
    return pixels * kTwipsPerPixel;
}

// Places a control by left, top, width and height in twips within its container.
void place(QWidget* control, int left, int top, int width, int height);
int leftOf(const QWidget* control);
int topOf(const QWidget* control);
int widthOf(const QWidget* control);
int heightOf(const QWidget* control);
void setLeft(QWidget* control, int left);
void setTop(QWidget* control, int top);
void setWidth(QWidget* control, int width);
void setHeight(QWidget* control, int height);

// Width of a text in twips in the given font (what a label that sizes itself measures).
int textWidth(const QFont& font, const QString& text);

// A directory as text no wider than width twips in the given font: shortened with "..." in its
// middle (basBuildFullFilePath) when it is wider; its first and last components always stay.
QString fittedPathText(const QFont& font, int width, const std::string& directory);

// A picture's size in HIMETRIC units (0.01 mm) at 96 dots per inch: 16 pixels are 423.
int himetric(int pixels);

// The program's font: DejaVu Sans 8 pt, for the whole application.
void applyProgramFont();

}  // namespace varnick::toolkit
