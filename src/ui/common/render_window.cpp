/*
 * Shows a window found by name, grabs its picture, unloads it and saves the picture as a PNG file.
 * An unknown name or a failed write returns false and fills the optional error text.
 */
#include "ui/common/render_window.h"

#include <QApplication>
#include <QPixmap>

#include "platform/toolkit/form.h"

namespace varnick {

bool renderWindowToPng(const QString& name, const QString& file, QString* error) {
    toolkit::Form* window = toolkit::Windows::loadByName(name);
    if (!window) {
        if (error)
            *error = QStringLiteral("unknown window '%1'; known: %2")
                         .arg(name, toolkit::Windows::names().join(QStringLiteral(", ")));
        return false;
    }
    window->show();
    // Lets the newly shown window lay out and paint before it is grabbed.
    QApplication::processEvents();
    const QPixmap picture = window->grab();
    toolkit::Windows::unload(window);
    QApplication::processEvents();
    if (!picture.save(file, "PNG")) {
        if (error) *error = QStringLiteral("cannot write '%1'").arg(file);
        return false;
    }
    return true;
}

}  // namespace varnick
