// The built-in clip is the golden frames' input and what users render first: its pixels are
// pinned here, and the picture it hands a plug-in directly is the one a host would make of its
// straight frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/Image.h"

namespace {

using fxrender::DemoClip;

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

struct PinnedFrame {
    std::uint32_t width, height;
    double seconds;
    std::uint64_t hash;  // FNV-1a of the straight RGBA bytes
};

// Pinned from a plainer drawing of the clip that measured more of the figure at every pixel:
// whatever it skips, the drawing gives the same bytes. Sizes wide, tall, tiny and 4K (every
// block size); times walking, standing, turning, before the start and in the second period.
constexpr PinnedFrame kPinnedFrames[] = {
        {640, 360, 0.00, 0xd1f62345655f650full},
        {640, 360, 0.45, 0x83caab1fe5dbdcd6ull},
        {640, 360, 1.30, 0x32432a175b55bf14ull},
        {640, 360, 1.90, 0x0a75678ed6bca84cull},
        {640, 360, 2.35, 0xf85305dc6a26f25cull},
        {640, 360, 2.80, 0x56b777685787374full},
        {640, 360, 3.70, 0x634d95d719010b91ull},
        {640, 360, 4.60, 0x407e397d3e71745eull},
        {640, 360, 5.10, 0x03a8a0390a7b8e3full},
        {640, 360, -0.30, 0x11e56249920a6390ull},
        {640, 360, 7.20, 0x0a75678ed6bca84cull},
        {1920, 1080, 0.00, 0x6560d5396cb5a651ull},
        {1920, 1080, 0.45, 0x17bfcb13ba38515aull},
        {1920, 1080, 1.30, 0x779ffef4eac62dd3ull},
        {1920, 1080, 1.90, 0x80ffbc8facb76daaull},
        {1920, 1080, 2.35, 0x3f06328ad50b597dull},
        {1920, 1080, 2.80, 0x5eee341e801a93ccull},
        {1920, 1080, 3.70, 0xbc3bea03bc6f2e2dull},
        {1920, 1080, 4.60, 0xece7ad9a74d6871full},
        {1920, 1080, 5.10, 0x5eee4b4f66f6fe69ull},
        {1920, 1080, -0.30, 0x19b6d1d525e99fb9ull},
        {1920, 1080, 7.20, 0x80ffbc8facb76daaull},
        {333, 517, 0.00, 0x64f3eac5a731e081ull},
        {333, 517, 0.45, 0x86fe22b35ca75b5eull},
        {333, 517, 1.30, 0x8a22153770add211ull},
        {333, 517, 1.90, 0x6d0ad91c95d81500ull},
        {333, 517, 2.35, 0x89c39f15c7b02108ull},
        {333, 517, 2.80, 0x47f6df18dac32d7eull},
        {333, 517, 3.70, 0xcff49d85eb3fea47ull},
        {333, 517, 4.60, 0xb246c14fc4052475ull},
        {333, 517, 5.10, 0x4c72ced4af098affull},
        {333, 517, -0.30, 0x090a5a42e4adadddull},
        {333, 517, 7.20, 0x6d0ad91c95d81500ull},
        {97, 55, 0.00, 0x0b2b62e4046f17bbull},
        {97, 55, 0.45, 0x0e2c394fad35e0cbull},
        {97, 55, 1.30, 0x0ac57d8b39165791ull},
        {97, 55, 1.90, 0xcda92df5f54b6289ull},
        {97, 55, 2.35, 0x2941f3ae261218deull},
        {97, 55, 2.80, 0xd08538cc056d657dull},
        {97, 55, 3.70, 0x68cd3c3eed2bbd88ull},
        {97, 55, 4.60, 0xc620c22888af3461ull},
        {97, 55, 5.10, 0x30a91998243a7a56ull},
        {97, 55, -0.30, 0x273ce76e5bf26f2dull},
        {97, 55, 7.20, 0xcda92df5f54b6289ull},
        {1280, 720, 0.45, 0xd85c4254207336b4ull},
        {1280, 720, 3.70, 0x2b3982e5245a7e4cull},
        {3840, 2160, 0.00, 0xbac8651e17507356ull},
        {3840, 2160, 1.30, 0x50301416ddbc3be8ull},
        {3840, 2160, 2.80, 0x9ce5df0906d34927ull},
        {3840, 2160, 4.60, 0xa16825f6f6a81e02ull},
};

TEST(DemoClipTest, FramesKeepTheirPinnedBytes) {
    for (std::size_t first = 0; first < std::size(kPinnedFrames);) {
        const PinnedFrame& size = kPinnedFrames[first];
        const DemoClip clip(size.width, size.height);
        std::size_t next = first;
        for (; next < std::size(kPinnedFrames) && kPinnedFrames[next].width == size.width &&
               kPinnedFrames[next].height == size.height;
             ++next) {
            const PinnedFrame& pinned = kPinnedFrames[next];
            SCOPED_TRACE(testing::Message() << pinned.width << "x" << pinned.height << " at " << pinned.seconds << " s");
            const fxrender::Image frame = clip.Frame(pinned.seconds);
            ASSERT_EQ(frame.width, pinned.width);
            ASSERT_EQ(frame.height, pinned.height);
            EXPECT_EQ(Fnv1a(frame.rgba), pinned.hash);
        }
        first = next;
    }
}

TEST(DemoClipTest, HostPicturesAreTheStraightFramesAsAHostHandsThemOver) {
    const struct {
        std::uint32_t width, height;
    } sizes[] = {{640, 360}, {333, 517}, {97, 55}, {1920, 1080}};
    for (const auto& size : sizes) {
        const DemoClip clip(size.width, size.height);
        hostkit::Picture reused;  // as a render reuses its pictures: filled again at another time
        for (const double seconds : {0.45, 2.35, 3.7, 5.1}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " at " << seconds << " s");
            clip.HostFrame(seconds, &reused);
            const hostkit::Picture expected = fxrender::ToHostPicture(clip.Frame(seconds));
            ASSERT_EQ(reused.width, expected.width);
            ASSERT_EQ(reused.height, expected.height);
            EXPECT_TRUE(reused.rgba == expected.rgba);
        }
    }
}

}  // namespace
