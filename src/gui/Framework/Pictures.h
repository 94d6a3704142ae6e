#pragma once
// The pictures windows are drawn from, kept in the program's resources as ":/pictures/<Name>.png".

#include <QPixmap>
#include <QString>

class QLabel;

namespace qv {

// The resource path of a picture name.
QString PictureResourcePath(const QString &name);

// The picture of that name; a null pixmap when the name is empty or unknown.
QPixmap PngResource(const QString &name);

// Loads the picture of that name into the label. An empty or unknown name loads nothing and
// leaves the label's picture as it was; returns whether a picture was loaded.
bool LoadPngResource(QLabel *image, const QString &name);

} // namespace qv
