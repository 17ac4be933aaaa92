// Pictures as viewers and players show them: JPEG orientation from EXIF, the placement of
// anamorphic pixels in a frame, and picture files that cannot be written whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxrender/Image.h"
#include "tools/fxrender/Placement.h"

namespace {

// A 3 x 2 picture whose pixels are the letters a..f (row by row), in the red byte.
fxrender::Image Letters() {
    fxrender::Image image(3, 2);
    for (int i = 0; i < 6; ++i) {
        image.rgba[i * 4] = static_cast<std::uint8_t>('a' + i);
        image.rgba[i * 4 + 3] = 255;
    }
    return image;
}

std::string Rows(const fxrender::Image& image) {
    std::string rows;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x)
            rows += static_cast<char>(image.rgba[(y * image.width + x) * 4]);
        rows += y + 1 < image.height ? "/" : "";
    }
    return rows;
}

TEST(PictureShapesTest, EveryExifOrientationShowsThePictureAsViewersDo) {
    // Stored:  a b c      The eight orientations as drawn in the EXIF standard's table.
    //          d e f
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "abc/def"}, {2, "cba/fed"}, {3, "fed/cba"}, {4, "def/abc"},
        {5, "ad/be/cf"}, {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"},
        {0, "abc/def"}, {9, "abc/def"},
    };
    for (const auto& [orientation, shown] : cases)
        EXPECT_EQ(Rows(fxrender::Oriented(Letters(), orientation)), shown) << "orientation " << orientation;
}

// A JPEG's first bytes: SOI, then an APP1 segment with an EXIF block whose first directory
// holds one entry (tag, type, count, value) in the given byte order.
std::string JpegWithExif(bool little, std::uint16_t tag, std::uint16_t type, std::uint16_t value) {
    const auto two = [&](std::uint16_t v) {
        return little ? std::string{char(v & 0xFF), char(v >> 8)} : std::string{char(v >> 8), char(v & 0xFF)};
    };
    const auto four = [&](std::uint32_t v) {
        return little ? two(std::uint16_t(v & 0xFFFF)) + two(std::uint16_t(v >> 16))
                      : two(std::uint16_t(v >> 16)) + two(std::uint16_t(v & 0xFFFF));
    };
    const std::string tiff = std::string(little ? "II" : "MM") + two(42) + four(8) + two(1) + two(tag) + two(type) +
                             four(1) + two(value) + two(0) + four(0);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const auto length = static_cast<std::uint16_t>(payload.size() + 2);
    return std::string("\xFF\xD8\xFF\xE1", 4) + char(length >> 8) + char(length & 0xFF) + payload +
           std::string("\xFF\xDA\x00\x02", 4);
}

TEST(PictureShapesTest, ExifOrientationIsReadInBothByteOrdersAndIgnoredWhenDamaged) {
    EXPECT_EQ(fxrender::ExifOrientation(JpegWithExif(true, 0x0112, 3, 6)), 6);
    EXPECT_EQ(fxrender::ExifOrientation(JpegWithExif(false, 0x0112, 3, 8)), 8);
    // Another tag, a value of another type, an orientation out of range: as stored.
    EXPECT_EQ(fxrender::ExifOrientation(JpegWithExif(true, 0x0110, 3, 6)), 1);
    EXPECT_EQ(fxrender::ExifOrientation(JpegWithExif(true, 0x0112, 4, 6)), 1);
    EXPECT_EQ(fxrender::ExifOrientation(JpegWithExif(false, 0x0112, 3, 9)), 1);
    // Cut anywhere inside the segment: nothing read past the end.
    const std::string whole = JpegWithExif(true, 0x0112, 3, 6);
    for (std::size_t size = 0; size + 4 < whole.size(); ++size)
        EXPECT_EQ(fxrender::ExifOrientation(whole.substr(0, size)), 1) << size << " bytes";
    EXPECT_EQ(fxrender::ExifOrientation("\x89PNG\r\n\x1a\n"), 1);
}

TEST(PictureShapesTest, AnamorphicPixelsAreShownAtTheirAspect) {
    using fxrender::FitMode;
    // 45 x 36 stored pixels of aspect 64:45 show as 64 x 36.
    const fxrender::PixelAspect wide{64, 45};
    std::uint32_t width = 0, height = 0;
    fxrender::DisplaySize(45, 36, wide, &width, &height);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 36u);
    fxrender::DisplaySize(64, 36, {1, 2}, &width, &height);  // narrow pixels: taller
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 72u);

    struct Case {
        FitMode mode;
        fxrender::PixelAspect aspect;
        std::uint32_t outputWidth, outputHeight;
        std::uint32_t cropX, cropY, cropWidth, cropHeight;
        std::uint32_t x, y, viewportWidth, viewportHeight;
    };
    const std::vector<Case> cases = {
        // Shown 64 x 36 in 128 x 36: bars of 32 either side, all stored pixels handed over.
        {FitMode::Fit, wide, 128, 36, 0, 0, 45, 36, 32, 0, 64, 36},
        // In its own display shape it covers the frame; square pixels would have left bars.
        {FitMode::Fit, wide, 64, 36, 0, 0, 45, 36, 0, 0, 64, 36},
        {FitMode::Fit, {}, 64, 36, 0, 0, 45, 36, 9, 0, 45, 36},
        // In 64 x 72 it is wider: bars above and below (18 rows each).
        {FitMode::Fit, wide, 64, 72, 0, 0, 45, 36, 0, 18, 64, 36},
        // Fill of 32 x 36 keeps half the shown width: 22.5 stored columns, rounded to 23.
        {FitMode::Fill, wide, 32, 36, 11, 0, 23, 36, 0, 0, 32, 36},
        // Fill of 64 x 18 keeps half the rows.
        {FitMode::Fill, wide, 64, 18, 0, 9, 45, 18, 0, 0, 64, 18},
    };
    for (const Case& c : cases) {
        const fxrender::Placement p = fxrender::PlaceInput(c.mode, 45, 36, c.aspect, c.outputWidth, c.outputHeight);
        SCOPED_TRACE(std::to_string(c.outputWidth) + "x" + std::to_string(c.outputHeight) + " aspect " +
                     std::to_string(c.aspect.width) + ":" + std::to_string(c.aspect.height));
        EXPECT_EQ(std::vector<std::uint32_t>({p.cropX, p.cropY, p.cropWidth, p.cropHeight}),
                  std::vector<std::uint32_t>({c.cropX, c.cropY, c.cropWidth, c.cropHeight}));
        EXPECT_EQ(std::vector<std::uint32_t>({p.viewport.x, p.viewport.y, p.viewport.width, p.viewport.height}),
                  std::vector<std::uint32_t>({c.x, c.y, c.viewportWidth, c.viewportHeight}));
    }
}

// The encoders' own file writing ignored a full disk; every write is checked now.
TEST(PictureShapesTest, AWriteThatFailsIsReportedWithTheSystemsReason) {
    fxrender::Image image(64, 64);
    for (std::size_t i = 0; i < image.rgba.size(); ++i)
        image.rgba[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    std::string error;
    EXPECT_FALSE(fxrender::SavePng("/dev/full", "out.png", image, &error));
    EXPECT_EQ(error, "cannot write PNG out.png: No space left on device");
    error.clear();
    EXPECT_FALSE(fxrender::SaveJpeg("/dev/full", "sheet.jpg", image, 90, &error));
    EXPECT_EQ(error, "cannot write JPEG sheet.jpg: No space left on device");
}

}  // namespace
