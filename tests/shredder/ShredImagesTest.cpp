// The drop window's pictures and the window shape made from them.
#include "Shred.Images.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds an ARGB32 picture with every pixel at alpha 0, so only the pixels a test sets afterwards
// can count as opaque.
QImage Transparent(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The shape must hold exactly the pixels with alpha 255. The loop checks all twelve pixels one by
// one and prints the coordinates of any that disagree.
TEST(ShredImages, OnlyFullyOpaquePixelsBelongToTheShape) {
    QImage picture = Transparent(6, 2);
    // Row 0: two runs, with a nearly opaque pixel splitting them.
    picture.setPixel(0, 0, qRgba(1, 2, 3, 255));
    picture.setPixel(1, 0, qRgba(1, 2, 3, 255));
    // An alpha of 254 keeps this pixel out of the shape. That splits row 0 into a run over x 0..1
    // and a single pixel at x 3. With the row-1 run over x 4..5, that gives three rectangles.
    picture.setPixel(2, 0, qRgba(1, 2, 3, 254));
    picture.setPixel(3, 0, qRgba(1, 2, 3, 255));
    // Row 1: a run up to the right edge.
    picture.setPixel(4, 1, qRgba(0, 0, 0, 255));
    picture.setPixel(5, 1, qRgba(0, 0, 0, 255));

    const QRegion shape = ShapeFromAlpha(picture);
    EXPECT_EQ(shape.rectCount(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(shape.contains(QPoint(x, y)), qAlpha(picture.pixel(x, y)) == 255)
                << x << "," << y;
}

// A format without an alpha channel has no see-through pixels, so the shape is the whole 7 by 5
// picture as one rectangle.
TEST(ShredImages, APictureWithoutAlphaIsOpaqueEverywhere) {
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::black);
    EXPECT_EQ(ShapeFromAlpha(picture), QRegion(0, 0, 7, 5));
}

// Each row holds 200 opaque pixels that do not touch, and there are 120 rows, far more rectangles
// than the limit allows. The region stops at MaxShapeRectangles. The first opaque pixel is kept,
// but the last opaque one, at (398,119), is dropped.
TEST(ShredImages, TheShapeStopsAtItsRectangleLimit) {
    // Every other pixel opaque: one rectangle per opaque pixel.
    QImage picture = Transparent(400, 120);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); x += 2)
            picture.setPixel(x, y, qRgba(0, 0, 0, 255));
    const QRegion shape = ShapeFromAlpha(picture);
    EXPECT_EQ(shape.rectCount(), MaxShapeRectangles);
    EXPECT_TRUE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(398, 119))); // past the limit
}

// Both bins must be square pictures of BinPictureSize with an alpha channel. Each has a
// transparent corner and an opaque point in its body, so its shape is neither empty nor the full
// square.
TEST(ShredImages, TheBinsAreShapedPicturesThatTellFullFromEmpty) {
    for (const QImage& bin : {BinEmptyImage(), BinFullImage()}) {
        EXPECT_EQ(bin.size(), QSize(BinPictureSize, BinPictureSize));
        EXPECT_TRUE(bin.hasAlphaChannel());
        const QRegion shape = ShapeFromAlpha(bin);
        EXPECT_FALSE(shape.isEmpty());
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));  // the corners are see-through
        EXPECT_TRUE(shape.contains(QPoint(30, 40))); // the body is not
    }
    // If the two pictures were equal, a full bin could not be told from an empty one.
    EXPECT_NE(BinEmptyImage(), BinFullImage());
}

// In the 3 by 3 light, the middle row and column are pure green at 255. The four corners are green
// at 128, and red and blue are 0 everywhere.
TEST(ShredImages, TheGreenLightIsABrightCrossWithDarkCorners) {
    const QImage light = GreenLightImage();
    ASSERT_EQ(light.size(), QSize(3, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const QColor pixel = light.pixelColor(x, y);
            EXPECT_EQ(pixel.red(), 0);
            EXPECT_EQ(pixel.blue(), 0);
            EXPECT_EQ(pixel.green(), (x == 1 || y == 1) ? 255 : 128);
        }
}

// Every pixel of the light's square, placed at GreenLightLeft and GreenLightTop, must fall inside
// each bin's shape, so the window is never cut away where the light is drawn.
TEST(ShredImages, TheLightsPlaceIsOpaqueOnBothBins) {
    for (const QImage& bin : {BinEmptyImage(), BinFullImage()}) {
        const QRegion shape = ShapeFromAlpha(bin);
        for (int y = 0; y < GreenLightSize; ++y)
            for (int x = 0; x < GreenLightSize; ++x)
                EXPECT_TRUE(shape.contains(QPoint(GreenLightLeft + x, GreenLightTop + y)))
                    << x << "," << y;
    }
}

// For each size, the corner must be transparent and the point at half the width and two thirds of
// the height must be opaque. For example, a 48-pixel icon is checked at (24,32).
TEST(ShredImages, TheIconIsTheLitBinAtEverySize) {
    for (const int size : AppIconSizes()) {
        const QImage icon = AppIconImage(size);
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << size;
        EXPECT_EQ(icon.pixelColor(size / 2, size * 2 / 3).alpha(), 255) << size; // the body
    }
    // The light is lit: bright green somewhere on the right of a large icon.
    const QImage large = AppIconImage(256);
    bool green = false;
    // Scans only the right half of the 256-pixel icon and stops at the first bright-green pixel,
    // because both loop tests check !green.
    for (int y = 0; y < 256 && !green; ++y)
        for (int x = 128; x < 256 && !green; ++x) {
            const QColor pixel = large.pixelColor(x, y);
            green = pixel.green() > 200 && pixel.red() < 60 && pixel.blue() < 60;
        }
    EXPECT_TRUE(green);
    // The QIcon must give back a pixmap of exactly each listed size.
    const QIcon icon = AppIcon();
    for (const int size : AppIconSizes())
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size));
}

// rfind with position 0 matches only at the very start, so the SVG must begin with an XML
// declaration.
TEST(ShredImages, TheSvgDrawsTheSameShapes) {
    const std::string svg = AppIconSvg();
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    size_t polygons = 0;
    // Each search restarts one character past the last match, so every occurrence is counted once.
    for (size_t at = svg.find("<polygon"); at != std::string::npos;
         at = svg.find("<polygon", at + 1))
        ++polygons;
    size_t lines = 0;
    for (size_t at = svg.find("<line"); at != std::string::npos; at = svg.find("<line", at + 1))
        ++lines;
    size_t expectedPolygons = 0;
    size_t expectedLines = 0;
    // Shapes marked FullOnly are left out of the expected counts. Each remaining shape is counted
    // as a line or a polygon according to its Kind.
    for (const TBinShape& shape : BinShapes()) {
        if (shape.FullOnly)
            continue;
        (shape.Kind == TBinShape::TKind::Line ? expectedLines : expectedPolygons)++;
    }
    EXPECT_EQ(polygons, expectedPolygons);
    EXPECT_EQ(lines, expectedLines);
    EXPECT_NE(svg.find("#00ff00"), std::string::npos);
}

} // namespace
