#include "Shred.Images.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The bin: a tapered body with vertical ribs and a lid with a handle. Drawn
// without anti-aliasing on the outline so its edge pixels are either fully
// opaque (inside the window) or fully transparent (outside).
QImage DrawBin(bool full) {
    QImage image(BinPictureSize, BinPictureSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);

    const QColor bodyColor(0x5a, 0x6b, 0x7d);
    const QColor ribColor(0x3e, 0x4c, 0x5a);
    const QColor lidColor(0x48, 0x57, 0x66);

    // Paper sticking out of a full bin, behind the lid.
    if (full) {
        painter.setPen(QColor(0x8a, 0x8a, 0x7c));
        painter.setBrush(QColor(0xf4, 0xf1, 0xe0));
        painter.drawPolygon(QPolygon({{9, 14}, {17, 1}, {28, 13}}));
        painter.setBrush(QColor(0xd8, 0xe8, 0xf8));
        painter.drawPolygon(QPolygon({{24, 13}, {33, 0}, {43, 12}}));
        painter.setBrush(QColor(0xfa, 0xe3, 0x9c));
        painter.drawPolygon(QPolygon({{38, 14}, {47, 3}, {52, 14}}));
    }

    // Lid and handle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(lidColor);
    painter.drawRect(22, 10, 16, 4);
    painter.drawRect(8, 14, 44, 6);

    // Body, narrower at the bottom.
    painter.setBrush(bodyColor);
    painter.drawPolygon(QPolygon({{11, 20}, {49, 20}, {45, 57}, {15, 57}}));
    painter.setPen(QPen(ribColor, 2));
    for (const int x : {20, 30, 40})
        painter.drawLine(x, 24, x + (30 - x) / 6, 52);
    return image;
}

} // namespace

QImage BinEmptyImage() {
    return DrawBin(false);
}

QImage BinFullImage() {
    return DrawBin(true);
}

QImage GreenLightImage() {
    QImage image(3, 3, QImage::Format_RGB32);
    const QRgb bright = qRgb(0x00, 0xff, 0x00);
    const QRgb dark = qRgb(0x00, 0x80, 0x00);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, (x == 1 || y == 1) ? bright : dark);
    return image;
}

QRegion ShapeFromAlpha(const QImage& picture) {
    if (!picture.hasAlphaChannel())
        return QRegion(picture.rect());
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QRegion shape;
    int rectangles = 0;
    for (int y = 0; y < argb.height() && rectangles < MaxShapeRectangles; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int x = 0;
        while (x < argb.width() && rectangles < MaxShapeRectangles) {
            while (x < argb.width() && qAlpha(row[x]) != 255)
                ++x;
            const int start = x;
            while (x < argb.width() && qAlpha(row[x]) == 255)
                ++x;
            if (x > start) {
                shape += QRect(start, y, x - start, 1);
                ++rectangles;
            }
        }
    }
    return shape;
}
