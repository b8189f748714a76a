/*
 * Stores a control's tag as a dynamic Qt property, so any QObject can carry one; a property that
 * was never set reads as empty text.
 */
#include "platform/toolkit/tag.h"

#include <QObject>
#include <QVariant>

namespace varnick::toolkit {

namespace {
constexpr const char* kTagProperty = "varnickTag";
}

QString tagOf(const QObject* object) {
    return object->property(kTagProperty).toString();
}

void setTag(QObject* object, const QString& tag) {
    object->setProperty(kTagProperty, tag);
}

bool takeIgnore(QObject* object) {
    if (tagOf(object) != QLatin1String(kIgnore)) return false;
    setTag(object, QString());
    return true;
}

IgnoreNext::IgnoreNext(QObject* object) : object_(object) {
    setTag(object, QString::fromLatin1(kIgnore));
}

IgnoreNext::~IgnoreNext() {
    // Only a marker that is still unconsumed is cleared; a deleted object is skipped through the
    // guarded pointer.
    if (object_) takeIgnore(object_);
}

}  // namespace varnick::toolkit
