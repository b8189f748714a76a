// Pictures by key, as a window's picture list holds them. The program's own pictures are
// compiled in from resources/pictures and loaded by their file name without ".png".
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <initializer_list>

namespace varnick::toolkit {

// One of the program's pictures (resources/pictures/<name>.png); a null pixmap when missing.
QPixmap programPicture(const QString& name);

class ImageList {
  public:
    ImageList() = default;
    // The program's pictures of these names, each under its name as key.
    ImageList(std::initializer_list<const char*> names);

    void add(const QString& key, const QPixmap& picture);
    bool contains(const QString& key) const { return pictures_.contains(key); }
    // The picture of a key; an unknown key raises error 35601 "Element not found".
    const QPixmap& picture(const QString& key) const;
    // The picture's size in HIMETRIC units (0.01 mm), as a picture object reports it.
    int widthHimetric(const QString& key) const;
    int heightHimetric(const QString& key) const;

  private:
    QHash<QString, QPixmap> pictures_;
};

}  // namespace varnick::toolkit
