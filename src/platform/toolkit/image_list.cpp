/*
 * Loads the program's compiled-in pictures by name and keeps them in a hash by key; a lookup by an
 * unknown key raises an error, and sizes are converted from pixels to HIMETRIC.
 */
#include "platform/toolkit/image_list.h"

#include "common/errors.h"
#include "platform/toolkit/twips.h"

// The resources live in a static library: their initializer must be referenced explicitly.
static void initProgramPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace varnick::toolkit {

QPixmap programPicture(const QString& name) {
    // The function-local static runs the resource initializer once, on the first call, before any
    // path under :/pictures/ is read.
    static const bool once = (initProgramPictures(), true);
    (void)once;
    return QPixmap(QStringLiteral(":/pictures/") + name + QStringLiteral(".png"));
}

ImageList::ImageList(std::initializer_list<const char*> names) {
    for (const char* n : names) add(QString::fromLatin1(n), programPicture(QString::fromLatin1(n)));
}

void ImageList::add(const QString& key, const QPixmap& picture) {
    pictures_.insert(key, picture);
}

const QPixmap& ImageList::picture(const QString& key) const {
    auto it = pictures_.find(key);
    if (it == pictures_.end()) throw VbError(35601, "Element not found");
    return *it;
}

int ImageList::widthHimetric(const QString& key) const {
    return himetric(picture(key).width());
}
int ImageList::heightHimetric(const QString& key) const {
    return himetric(picture(key).height());
}

}  // namespace varnick::toolkit
