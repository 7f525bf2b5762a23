#pragma once
// The shredder's pictures: the drop window's empty and full waste bin (60 x
// 60, with an alpha channel whose fully opaque pixels are the window's
// shape), its 3 x 3 green light, the window shape built from a picture, and
// the program's icon, the same bin with its light on.
//
// One drawing serves them all: the bin is a short table of shapes on a 60 x
// 60 grid (BinShapes). The drop window paints it at its own size without
// anti-aliasing, so that every edge pixel is either fully opaque (inside the
// window) or fully transparent (outside); the icon paints it scaled and
// smoothed at any size; the icon's SVG text is written from the same table.
// The light's place (52, 24) lies on a lamp housing at the bin's right edge,
// inside the window's shape, so the blinking light is always drawn within
// the window.
//
// Pictures are drawn by code rather than shipped as files: they are small,
// need no resource system, and stay sharp at any size. Each call draws a
// fresh image; callers keep what they need. Painting needs no application
// object (QImage's raster painter).

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QRegion>

#include <string>
#include <vector>

// The bin pictures' size in pixels, which is also the grid of BinShapes.
inline constexpr int BinPictureSize = 60;
// Where the green light sits in the bin pictures, and its size.
inline constexpr int GreenLightLeft = 52;
inline constexpr int GreenLightTop = 24;
inline constexpr int GreenLightSize = 3;

// One shape of the bin drawing. A polygon is filled with Fill and, when
// StrokeWidth > 0, outlined with Stroke; a line is drawn with Stroke and
// StrokeWidth. FullOnly shapes belong to the full bin only (the paper),
// LightOnly shapes to the lit light only.
struct TBinShape {
    enum class TKind { Polygon, Line };
    TKind Kind = TKind::Polygon;
    std::vector<QPointF> Points;
    QColor Fill;
    QColor Stroke;
    double StrokeWidth = 0;
    bool FullOnly = false;
    bool LightOnly = false;
};

// The bin drawing, back to front, on the 60 x 60 grid.
[[nodiscard]] const std::vector<TBinShape>& BinShapes();

[[nodiscard]] QImage BinEmptyImage();
[[nodiscard]] QImage BinFullImage();

// The drop window's blinking light: a bright green cross with darker green
// corners.
[[nodiscard]] QImage GreenLightImage();

// The most rectangles a window shape is built from; a picture that needs
// more is cut off after that many (the bins need far fewer).
inline constexpr int MaxShapeRectangles = 20000;

// The window shape of a picture: for every row, each horizontal run of
// pixels whose alpha is exactly 255 becomes a rectangle one pixel high; the
// shape is their union. Pixels with any transparency lie outside. A picture
// without alpha channel is opaque everywhere.
[[nodiscard]] QRegion ShapeFromAlpha(const QImage& picture);

// The program's icon: the empty bin with its light on, smoothed, centred in
// a square of size x size pixels with a transparent margin.
[[nodiscard]] QImage AppIconImage(int size);
// The icon sizes a desktop asks for (hicolor theme folders).
[[nodiscard]] const std::vector<int>& AppIconSizes();
// The icon with a picture for each of AppIconSizes.
[[nodiscard]] QIcon AppIcon();
// The icon as an SVG document (UTF-8), drawn from the same shapes.
[[nodiscard]] std::string AppIconSvg();
