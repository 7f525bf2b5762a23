/*
 * Draws the shredder's pictures by code from one table of shapes, which BinShapes builds on first
 * use and keeps for the life of the process. DrawBin paints that table at its own 60-pixel size
 * without smoothing for the drop window's empty and full bins, and AppIconImage paints it scaled
 * and smoothed into the square IconFrame computes. AppIconSvg writes the same shapes as SVG text.
 * Wanted decides for each of these which shapes belong: the full-bin paper, the lit light, or
 * both. ShapeFromAlpha turns any picture's fully opaque pixels into a window region.
 */
#include "Shred.Images.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <string_view>

namespace {

using TKind = TBinShape::TKind;

const QColor BodyColor(0x5a, 0x6b, 0x7d);
const QColor RibColor(0x3e, 0x4c, 0x5a);
const QColor LidColor(0x48, 0x57, 0x66);
const QColor SocketColor(0x1d, 0x26, 0x2e);
const QColor PaperEdge(0x8a, 0x8a, 0x7c);
const QColor LightBright(0x00, 0xff, 0x00);
const QColor LightDark(0x00, 0x80, 0x00);

// Corners run clockwise from the top-left, so Box(22, 10, 16, 4) covers x 22 to 38 and y 10 to 14.
TBinShape Box(double left, double top, double width, double height, const QColor& fill,
              bool lightOnly = false) {
    TBinShape shape;
    shape.Points = {
        {left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
    shape.Fill = fill;
    shape.LightOnly = lightOnly;
    return shape;
}

// Paper is drawn only for the full bin and is the only kind of polygon with a 1-pixel outline.
TBinShape Paper(std::vector<QPointF> points, const QColor& fill) {
    TBinShape shape;
    shape.Points = std::move(points);
    shape.Fill = fill;
    shape.Stroke = PaperEdge;
    shape.StrokeWidth = 1;
    shape.FullOnly = true;
    return shape;
}

TBinShape Rib(double x) {
    TBinShape shape;
    shape.Kind = TKind::Line;
    // The rib leans toward x = 30 by a sixth of its distance, following the body that narrows
    // downward: x = 20 ends at about 21.67, x = 40 at about 38.33, and x = 30 stays vertical.
    shape.Points = {{x, 24}, {x + (30 - x) / 6, 52}};
    shape.Stroke = RibColor;
    shape.StrokeWidth = 2;
    return shape;
}

// Order matters because PaintBin and the SVG paint in table order: the paper comes first so that
// the lid hides its lower end, and the light comes last, over its socket.
std::vector<TBinShape> MakeBinShapes() {
    std::vector<TBinShape> shapes;
    // Paper sticking out of a full bin, behind the lid.
    shapes.push_back(Paper({{9, 14}, {17, 1}, {28, 13}}, QColor(0xf4, 0xf1, 0xe0)));
    shapes.push_back(Paper({{24, 13}, {33, 0}, {43, 12}}, QColor(0xd8, 0xe8, 0xf8)));
    shapes.push_back(Paper({{38, 14}, {47, 3}, {52, 14}}, QColor(0xfa, 0xe3, 0x9c)));
    // Lid and handle.
    shapes.push_back(Box(22, 10, 16, 4, LidColor));
    shapes.push_back(Box(8, 14, 44, 6, LidColor));
    // Body, narrower at the bottom, with its ribs.
    TBinShape body;
    body.Points = {{11, 20}, {49, 20}, {45, 57}, {15, 57}};
    body.Fill = BodyColor;
    shapes.push_back(body);
    for (const double x : {20.0, 30.0, 40.0})
        shapes.push_back(Rib(x));
    // The lamp housing on the body's right edge: it carries the light, so
    // the light lies inside the window's shape. The dark socket is what
    // shows while the light is off.
    shapes.push_back(Box(47, 21, 10, 9, LidColor));
    // The socket is one pixel larger than the light all round, at (51, 23) and 5 pixels wide, so
    // it covers x 51 to 56 and y 23 to 28, inside the housing's 47 to 57 and 21 to 30.
    shapes.push_back(Box(GreenLightLeft - 1, GreenLightTop - 1, GreenLightSize + 2,
                         GreenLightSize + 2, SocketColor));
    // The light itself, for pictures that show it lit (the icon): a bright
    // cross with dark corners, as GreenLightImage.
    for (int y = 0; y < GreenLightSize; ++y)
        for (int x = 0; x < GreenLightSize; ++x)
            shapes.push_back(Box(GreenLightLeft + x, GreenLightTop + y, 1, 1,
                                 (x == 1 || y == 1) ? LightBright : LightDark, true));
    return shapes;
}

bool Wanted(const TBinShape& shape, bool full, bool light) {
    // For example, the icon asks for full false and light true, so the paper is left out and the
    // light pixels are kept.
    return (full || !shape.FullOnly) && (light || !shape.LightOnly);
}

void PaintBin(QPainter& painter, bool full, bool light) {
    for (const TBinShape& shape : BinShapes()) {
        if (!Wanted(shape, full, light))
            continue;
        // QPolygonF takes a QList, so the shape's points are copied into one.
        const QPolygonF polygon(QList<QPointF>(shape.Points.begin(), shape.Points.end()));
        if (shape.Kind == TKind::Line) {
            painter.setPen(QPen(shape.Stroke, shape.StrokeWidth));
            // A line uses only its first and last points.
            painter.drawLine(polygon.first(), polygon.last());
            continue;
        }
        // The painter keeps its pen from one shape to the next, so it is set for every polygon; a
        // stroke width of 0 gets no pen, so nothing is outlined.
        painter.setPen(shape.StrokeWidth > 0 ? QPen(shape.Stroke, shape.StrokeWidth)
                                             : QPen(Qt::NoPen));
        painter.setBrush(shape.Fill);
        painter.drawPolygon(polygon);
    }
}

// The window's pictures: drawn at the grid's own size without anti-aliasing
// on the outline, so that its edge pixels are either fully opaque (inside
// the window) or fully transparent (outside).
QImage DrawBin(bool full) {
    QImage image(BinPictureSize, BinPictureSize, QImage::Format_ARGB32_Premultiplied);
    // Starting transparent leaves every pixel outside the drawing at alpha 0, which ShapeFromAlpha
    // treats as outside the window.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Light false leaves out the light's pixels, so the dark socket shows where it sits.
    PaintBin(painter, full, false);
    return image;
}

// The icon's square on the grid: the empty bin's extent with a margin of a
// sixteenth of the side all round.
struct TIconFrame {
    double Left;
    double Top;
    double Side;
};

TIconFrame IconFrame() {
    // The extremes start at the opposite ends of the double range, so the first point sets all
    // four.
    double left = std::numeric_limits<double>::max();
    double top = left;
    double right = std::numeric_limits<double>::lowest();
    double bottom = right;
    for (const TBinShape& shape : BinShapes()) {
        if (shape.FullOnly)
            continue;
        for (const QPointF& point : shape.Points) {
            left = std::min(left, point.x());
            top = std::min(top, point.y());
            right = std::max(right, point.x());
            bottom = std::max(bottom, point.y());
        }
    }
    // The empty bin spans x 8 to 57 and y 10 to 57, which is 49 by 47. So the side is 49 * 16 / 14
    // = 56, and the centred frame starts at (4.5, 5.5), which leaves a margin of 3.5, or 56 / 16.
    const double side = std::max(right - left, bottom - top) * 16 / 14;
    return {(left + right - side) / 2, (top + bottom - side) / 2, side};
}

// Numbers for the SVG text with '.' whatever the user's locale says.
std::string Number(double value) {
    char text[32];
    // std::to_chars writes the shortest text that reads back as the same double, in the C locale's
    // form. For example, 4.5 gives "4.5" and 56 gives "56", well within 32 characters.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string SvgColor(const QColor& color) {
    // Gives "#rrggbb"; any alpha of the colour is dropped.
    return color.name(QColor::HexRgb).toStdString();
}

} // namespace

const std::vector<TBinShape>& BinShapes() {
    // The table is built on the first call; the language makes that initialisation happen once,
    // even with concurrent callers.
    static const std::vector<TBinShape> shapes = MakeBinShapes();
    return shapes;
}

QImage BinEmptyImage() {
    return DrawBin(false);
}

QImage BinFullImage() {
    return DrawBin(true);
}

QImage GreenLightImage() {
    // This format has no alpha channel, so every pixel is written explicitly.
    QImage image(GreenLightSize, GreenLightSize, QImage::Format_RGB32);
    for (int y = 0; y < GreenLightSize; ++y)
        for (int x = 0; x < GreenLightSize; ++x)
            image.setPixel(x, y, (x == 1 || y == 1) ? LightBright.rgb() : LightDark.rgb());
    return image;
}

QRegion ShapeFromAlpha(const QImage& picture) {
    if (!picture.hasAlphaChannel())
        return QRegion(picture.rect());
    // Converting to ARGB32 gives a known 32-bit pixel layout, so each scan line can be read as
    // QRgb values and its alpha taken directly.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QRegion shape;
    int rectangles = 0;
    // The cap counts rectangles over the whole picture, not per row, so the rows after the limit
    // is reached add nothing.
    for (int y = 0; y < argb.height() && rectangles < MaxShapeRectangles; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int x = 0;
        while (x < argb.width() && rectangles < MaxShapeRectangles) {
            // First the pixels that are not fully opaque are skipped, then the opaque run is
            // taken. For example, a row with alphas 0, 255, 255, 128, 255 gives a run 2 pixels
            // wide at x = 1 and a run 1 pixel wide at x = 4.
            while (x < argb.width() && qAlpha(row[x]) != 255)
                ++x;
            const int start = x;
            while (x < argb.width() && qAlpha(row[x]) == 255)
                ++x;
            // The run is empty only when the row ended while pixels were being skipped.
            if (x > start) {
                shape += QRect(start, y, x - start, 1);
                ++rectangles;
            }
        }
    }
    return shape;
}

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const TIconFrame frame = IconFrame();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The translation applies to points first and the scale second, so frame point (4.5, 5.5)
    // lands at (0, 0) and (60.5, 61.5) at (size, size). At size 16 the scale is 16 / 56, about
    // 0.29.
    painter.scale(size / frame.Side, size / frame.Side);
    painter.translate(-frame.Left, -frame.Top);
    // The icon is the empty bin with its light on.
    PaintBin(painter, false, true);
    return image;
}

const std::vector<int>& AppIconSizes() {
    static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

QIcon AppIcon() {
    QIcon icon;
    for (const int size : AppIconSizes())
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

std::string AppIconSvg() {
    // Built by appending: GCC 12 at -O3 takes "literal" + string for an
    // overlapping copy and fails the Release build.
    const auto append = [](std::string& out, std::initializer_list<std::string_view> parts) {
        for (const std::string_view part : parts)
            out.append(part);
    };
    const TIconFrame frame = IconFrame();
    std::string svg;
    // The viewBox is the icon frame, for example "4.5 5.5 56 56", so the 256-pixel SVG shows the
    // same square that AppIconImage(256) draws.
    append(svg, {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                 "viewBox=\"",
                 Number(frame.Left), " ", Number(frame.Top), " ", Number(frame.Side), " ",
                 Number(frame.Side), "\">\n"});
    for (const TBinShape& shape : BinShapes()) {
        // The shapes are filtered the same way as AppIconImage's, so the SVG and the bitmaps
        // match.
        if (!Wanted(shape, false, true))
            continue;
        if (shape.Kind == TKind::Line) {
            const QPointF& a = shape.Points.front();
            const QPointF& b = shape.Points.back();
            append(svg, {"  <line x1=\"", Number(a.x()), "\" y1=\"", Number(a.y()), "\" x2=\"",
                         Number(b.x()), "\" y2=\"", Number(b.y()), "\" stroke=\"",
                         SvgColor(shape.Stroke), "\" stroke-width=\"", Number(shape.StrokeWidth),
                         "\"/>\n"});
            continue;
        }
        svg.append("  <polygon points=\"");
        for (size_t i = 0; i < shape.Points.size(); ++i)
            append(svg, {i == 0 ? "" : " ", Number(shape.Points[i].x()), ",",
                         Number(shape.Points[i].y())});
        append(svg, {"\" fill=\"", SvgColor(shape.Fill), "\""});
        // As in PaintBin, a polygon gets an outline only when its width is above 0.
        if (shape.StrokeWidth > 0)
            append(svg, {" stroke=\"", SvgColor(shape.Stroke), "\" stroke-width=\"",
                         Number(shape.StrokeWidth), "\""});
        svg.append("/>\n");
    }
    svg.append("</svg>\n");
    return svg;
}
