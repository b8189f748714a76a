/*
 * Gives DesktopShellService a URL opener that uses Qt's desktop services. The opener returns false
 * when no GUI application is running or when the text is not a valid, strictly encoded URL;
 * otherwise it returns what openUrl returns.
 */
#include "platform/toolkit/desktop_url_opener.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "common/api.h"

namespace varnick::toolkit {

void installDesktopUrlOpener() {
    DesktopShellService::setDesktopUrlOpener([](const std::string& url) {
        // The desktop services need a GUI application.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
        const QUrl u = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
        if (!u.isValid()) return false;
        return QDesktopServices::openUrl(u);
    });
}

}  // namespace varnick::toolkit
