#pragma once
// The pictures of the drop window: the empty and the full waste bin (60 x 60,
// with an alpha channel whose fully opaque pixels are the window's shape),
// the 3 x 3 green light, and the window shape built from a picture.
//
// The pictures are drawn by code rather than shipped as files: they are
// small, need no resource system, and stay sharp at any screen scale the
// drawing is asked for. Each call draws a fresh image; callers keep what
// they need. Needs a Qt GUI application (QImage and QPainter).

#include <QImage>
#include <QRegion>

// The bin pictures' size in pixels.
inline constexpr int BinPictureSize = 60;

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
