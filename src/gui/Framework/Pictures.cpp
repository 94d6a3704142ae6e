/*
 * Turns a picture's name into its resource path and loads it as a PNG. Failure travels as a null
 * pixmap, which LoadPngResource checks before it touches the label.
 */
#include "gui/Framework/Pictures.h"

#include <QLabel>

namespace qv {

QString PictureResourcePath(const QString &name)
{
    return QStringLiteral(":/pictures/") + name + QStringLiteral(".png");
}

QPixmap PngResource(const QString &name)
{
    if (name.isEmpty())
        return {};
    QPixmap pixmap;
    if (!pixmap.load(PictureResourcePath(name), "PNG"))
        return {};
    return pixmap;
}

bool LoadPngResource(QLabel *image, const QString &name)
{
    if (!image)
        return false;
    const QPixmap pixmap = PngResource(name);
    if (pixmap.isNull())
        return false;
    image->setPixmap(pixmap);
    return true;
}

} // namespace qv
