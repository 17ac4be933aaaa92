// A straight, top-down picture file becomes what a host hands a plug-in: rows bottom-up, colour
// premultiplied by alpha and rounded to nearest. Opaque rows take a shortcut; rows with any
// other alpha must not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tools/fxrender/Image.h"

namespace {

TEST(HostPictureTest, RowsTurnBottomUpAndColourIsPremultiplied) {
    // Row 0 opaque, row 1 opaque but for its last pixel, row 2 with every alpha a row can mix.
    fxrender::Image image(5, 3);
    const std::uint8_t alphas[3][5] = {{255, 255, 255, 255, 255}, {255, 255, 255, 255, 254}, {0, 1, 128, 200, 255}};
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t* pixel = &image.rgba[(y * image.width + x) * 4];
            pixel[0] = static_cast<std::uint8_t>(37 * x + 90 * y + 11);
            pixel[1] = static_cast<std::uint8_t>(255 - 23 * x);
            pixel[2] = static_cast<std::uint8_t>(129 + y);
            pixel[3] = alphas[y][x];
        }
    for (hostkit::Picture picture : {fxrender::ToHostPicture(image), hostkit::Picture(2, 2, {9, 9, 9, 9})}) {
        fxrender::ToHostPicture(image, &picture);  // again into a picture of its own or of another size
        ASSERT_EQ(picture.width, image.width);
        ASSERT_EQ(picture.height, image.height);
        ASSERT_EQ(picture.rgba.size(), image.rgba.size());
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* straight = &image.rgba[(y * image.width + x) * 4];
                const hostkit::Rgba got = picture.At(x, image.height - 1 - y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(got[c], std::lround(straight[c] * straight[3] / 255.0))
                        << "x " << x << ", y " << y << ", channel " << c;
                EXPECT_EQ(got[3], straight[3]);
            }
    }
}

}  // namespace
