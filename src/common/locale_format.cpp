/*
 * Formats dates and numbers through QLocale::system(), splitting a DateTime into its civil fields
 * first.
 */
#include "common/locale_format.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace varnick {

namespace {
QDate qdate(const CivilTime& c) {
    return QDate(c.year, c.month, c.day);
}
}  // namespace

std::string formatGeneralDate(DateTime t) {
    const CivilTime c = t.civil();
    const QLocale loc = QLocale::system();
    // Only the date follows the locale; the time is always 24-hour with seconds, e.g. 14:05:09.
    const QString text = loc.toString(qdate(c), QLocale::ShortFormat) + " " +
                         QTime(c.hour, c.minute, c.second).toString("HH:mm:ss");
    return text.toStdString();
}

std::string formatShortDate(DateTime t) {
    return QLocale::system().toString(qdate(t.civil()), QLocale::ShortFormat).toStdString();
}

std::string formatGrouped(int64_t value) {
    return QLocale::system().toString(static_cast<qlonglong>(value)).toStdString();
}

}  // namespace varnick
