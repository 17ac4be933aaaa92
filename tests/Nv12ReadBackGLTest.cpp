// The video read-back: the host's output frame converted on the GPU to the NV12 planes the
// encoder takes, checked byte by byte against the BT.709 limited-range conversion worked out
// here on the CPU (tolerance 1 of 255, the GPU's rounding).
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxrender/ReadBack.h"
#include "tools/hostkit/EglContext.h"
#include "tools/hostkit/GLStateSnapshot.h"
#include "tools/hostkit/HostFramebuffer.h"
#include "tools/hostkit/Picture.h"

namespace {

using hostkit::EglContext;
using hostkit::Picture;

// Premultiplied pixels that differ in every channel, alpha included (video ignores it).
Picture Pattern(std::uint32_t width, std::uint32_t height) {
    Picture picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto alpha = static_cast<std::uint8_t>(255 - 23 * ((x + y) % 5));
            const auto part = [&](std::uint32_t value) { return static_cast<std::uint8_t>(value % (alpha + 1u)); };
            picture.Set(x, y, {part(37 * x + 11 * y + 5), part(90 + 53 * y), part(250 - 29 * x + 7 * y), alpha});
        }
    return picture;
}

// The planes as the encoder should get them: the frame over black outside the viewport, rows
// top-down, padded to even sizes on the right and at the top; chroma from 2x2 averages.
std::vector<std::uint8_t> ExpectedNv12(const Picture& frame, const FFGLViewportStruct& viewport) {
    const std::uint32_t width = frame.width + frame.width % 2, height = frame.height + frame.height % 2;
    const auto rgb = [&](std::uint32_t column, std::uint32_t row) {
        const std::uint32_t y = height - 1 - row;  // rows bottom-up in OpenGL
        std::array<double, 3> colour{0.0, 0.0, 0.0};
        if (column >= viewport.x && column < viewport.x + viewport.width && y >= viewport.y &&
            y < viewport.y + viewport.height)
            for (int c = 0; c < 3; ++c)
                colour[c] = frame.At(column, y)[c] / 255.0;
        return colour;
    };
    const auto luma = [](const std::array<double, 3>& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
    std::vector<std::uint8_t> planes;
    for (std::uint32_t row = 0; row < height; ++row)
        for (std::uint32_t column = 0; column < width; ++column)
            planes.push_back(static_cast<std::uint8_t>(std::lround(16.0 + 219.0 * luma(rgb(column, row)))));
    for (std::uint32_t row = 0; row < height; row += 2)
        for (std::uint32_t column = 0; column < width; column += 2) {
            std::array<double, 3> mean{0.0, 0.0, 0.0};
            for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}})
                for (int c = 0; c < 3; ++c)
                    mean[c] += rgb(column + dx, row + dy)[c] / 4.0;
            const double y = luma(mean);
            planes.push_back(static_cast<std::uint8_t>(std::lround(128.0 + 224.0 * (mean[2] - y) / 1.8556)));
            planes.push_back(static_cast<std::uint8_t>(std::lround(128.0 + 224.0 * (mean[0] - y) / 1.5748)));
        }
    return planes;
}

TEST(Nv12ReadBackGLTest, PlanesMatchTheLimitedRangeConversionAndLeaveTheHostStateAlone) {
    EglContext context;
    ASSERT_TRUE(context.Create()) << context.error();
    struct Case {
        std::uint32_t width, height;
        FFGLViewportStruct viewport;
    };
    // Even and whole; odd sizes (padding) with the picture in a smaller viewport (black bars).
    const Case cases[] = {{8, 6, {0, 0, 8, 6}}, {7, 5, {1, 1, 5, 3}}, {10, 3, {2, 0, 6, 3}}};
    fxrender::Nv12ReadBack readBack;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        hostkit::HostFramebuffer output;
        ASSERT_TRUE(output.Create(c.width, c.height)) << output.Error();
        ASSERT_TRUE(output.SetViewport(c.viewport));
        const Picture frame = Pattern(c.width, c.height);
        glBindTexture(GL_TEXTURE_2D, output.ColourTexture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(c.width), static_cast<GLsizei>(c.height), GL_RGBA,
                        GL_UNSIGNED_BYTE, frame.rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        output.Bind();

        const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::Capture();
        std::string error;
        ASSERT_TRUE(readBack.Start(output, 1, &error)) << error;
        EXPECT_EQ(hostkit::DescribeStateDifferences(before, hostkit::GLStateSnapshot::Capture()), "");
        std::vector<std::uint8_t> planes;
        readBack.Finish(1, &planes);
        EXPECT_EQ(hostkit::DescribeStateDifferences(before, hostkit::GLStateSnapshot::Capture()), "");
        EXPECT_EQ(hostkit::TakeGLErrors(), "");

        const std::vector<std::uint8_t> expected = ExpectedNv12(frame, c.viewport);
        ASSERT_EQ(planes.size(), expected.size());
        ASSERT_EQ(planes.size(), fxrender::Nv12ReadBack::FrameBytes(c.width, c.height));
        for (std::size_t i = 0; i < planes.size(); ++i)
            ASSERT_NEAR(planes[i], expected[i], 1) << "byte " << i << " of " << planes.size();
    }
}

}  // namespace
