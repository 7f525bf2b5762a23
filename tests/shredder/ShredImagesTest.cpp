// The drop window's pictures and the window shape made from them.
#include "Shred.Images.h"

#include <gtest/gtest.h>

namespace {

QImage Transparent(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

TEST(ShredImages, OnlyFullyOpaquePixelsBelongToTheShape) {
    QImage picture = Transparent(6, 2);
    // Row 0: two runs, with a nearly opaque pixel splitting them.
    picture.setPixel(0, 0, qRgba(1, 2, 3, 255));
    picture.setPixel(1, 0, qRgba(1, 2, 3, 255));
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

TEST(ShredImages, APictureWithoutAlphaIsOpaqueEverywhere) {
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::black);
    EXPECT_EQ(ShapeFromAlpha(picture), QRegion(0, 0, 7, 5));
}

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

TEST(ShredImages, TheBinsAreShapedPicturesThatTellFullFromEmpty) {
    for (const QImage& bin : {BinEmptyImage(), BinFullImage()}) {
        EXPECT_EQ(bin.size(), QSize(BinPictureSize, BinPictureSize));
        EXPECT_TRUE(bin.hasAlphaChannel());
        const QRegion shape = ShapeFromAlpha(bin);
        EXPECT_FALSE(shape.isEmpty());
        EXPECT_FALSE(shape.contains(QPoint(0, 0)));  // the corners are see-through
        EXPECT_TRUE(shape.contains(QPoint(30, 40))); // the body is not
    }
    EXPECT_NE(BinEmptyImage(), BinFullImage());
}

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

} // namespace
