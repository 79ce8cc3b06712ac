/*
 * Turns a picture name into a pixmap: look in the cache, find the file, recolour its SVG text,
 * render it and store the result. The numbered pictures take the same path after a range check. A
 * failure gives a null pixmap and is not cached, so the next call tries the file again.
 */
#include "gui/pictures.h"

#include "common/folders.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

QByteArray PictureSource(const QString& path, const std::optional<QColor>& marker) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    if (marker) {
        const QByteArray colour = marker->name(QColor::HexRgb).toLatin1();
        // The colour is swapped in the SVG text before parsing. The marker is replaced in
        // all-lower and all-upper case; a mixed spelling such as "#00Aef0" stays.
        svg.replace(QByteArray(PICTURE_MARKER), colour);
        svg.replace(QByteArray(PICTURE_MARKER).toUpper(), colour);
    }
    return svg;
}

// Whatever changes the pixels must be part of the key. Without a marker the last field is empty,
// as in "kestrel:device_3:84x84:", so the plain picture and its coloured variants stay apart.
QString CacheKey(const QString& name, QSize size, const std::optional<QColor>& marker) {
    return QStringLiteral("kestrel:%1:%2x%3:%4")
        .arg(name)
        .arg(size.width())
        .arg(size.height())
        .arg(marker ? marker->name(QColor::HexArgb) : QString());
}

} // namespace

QString PicturePath(const QString& name) {
    // FindDataFile names a place beside the program even when no folder holds the file.
    const QString path =
        QString::fromStdString(FindDataFile("images/" + name.toStdString() + ".svg"));
    return QFileInfo::exists(path) ? path : QString();
}

QPixmap RenderPicture(const QString& name, QSize size, std::optional<QColor> marker) {
    const QString key = CacheKey(name, size, marker);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    const QString path = PicturePath(name);
    if (path.isEmpty()) return {};
    QSvgRenderer renderer(PictureSource(path, marker));
    if (!renderer.isValid()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The painter must let go of the image before it is converted.
    painter.end();
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QString ListIconName(int n) {
    return QStringLiteral("list_icon_%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString DevicePictureName(int n) {
    return QStringLiteral("device_%1").arg(n);
}

QString ModuleStateName(int n) {
    return QStringLiteral("module_state_%1").arg(n);
}

namespace {

QPixmap Numbered(int n, int count, QString (*name)(int), QSize size) {
    // The range is checked before name is called, so a bad number causes no file lookup.
    if (n < 0 || n >= count) return {};
    return RenderPicture(name(n), size);
}

} // namespace

QPixmap ListIcon(int n) {
    return Numbered(n, LIST_ICONS, ListIconName, LIST_ICON_SIZE);
}

QPixmap DevicePicture(int n) {
    return Numbered(n, DEVICE_PICTURES, DevicePictureName, DEVICE_PICTURE_SIZE);
}

QPixmap ModuleStatePicture(int n) {
    return Numbered(n, MODULE_STATES, ModuleStateName, MODULE_STATE_SIZE);
}
