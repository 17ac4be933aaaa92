// Steady state: once an instance has drawn a few frames of a setting (its targets made, its
// main program variant compiled), a frame creates no OpenGL object and allocates no heap
// memory, whatever stages are on. The product plug-in is driven through plugMain; operator
// new of this process, which the plug-in's calls resolve to as well, counts the allocations
// made while plugMain draws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "tools/hostkit/GLObjectCensus.h"
#include "tools/hostkit/Host.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// The replacements pair malloc with free themselves; GCC cannot see that through the operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow forms are freed by the plain delete above, so they must come from malloc too.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using hostkit::Picture;

// The plug-in reads FX_DEMO_CLOCK once, at its first frame in the process; any value counts.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "", 1) == 0;

constexpr std::uint32_t kWidth = 192, kHeight = 64;

// An opaque box sliding right over a transparent picture: motion for the fields and debris.
Picture Box(int frame) {
    Picture picture(kWidth, kHeight);
    const std::uint32_t x0 = 40 + 3 * static_cast<std::uint32_t>(frame % 16);
    for (std::uint32_t y = 12; y < 52; ++y)
        for (std::uint32_t x = x0; x < x0 + 40; ++x)
            picture.Set(x, y, {200, 180, 160, 255});
    return picture;
}

TEST(SteadyStateGLTest, FramesCreateNoObjectsAndAllocateNothing) {
    ASSERT_TRUE(kDemoClock);
    const std::vector<std::map<std::string, float>> settings = {
        {},
        {{"Scope", 1}, {"Studio_3D", 1}, {"Volume_3D", 1}, {"Motion_Mode", 1}, {"Material", 2}, {"Debris", 1}},
        {{"Render_Scale", 3}, {"Inertia", 0}},
    };
    std::vector<Picture> pictures;
    for (int frame = 0; frame < 16; ++frame)
        pictures.push_back(Box(frame));

    for (const auto& setting : settings) {
        hostkit::Host host;
        ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
        host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });
        const std::map<std::string, FFUInt32> index = host.Library().ParameterNumbers();
        ASSERT_TRUE(host.Instantiate(kWidth, kHeight)) << host.Error();
        for (const auto& [name, value] : setting)
            ASSERT_TRUE(host.SetParameter(index.at(name), value)) << name;

        hostkit::HostTexture input;
        ASSERT_TRUE(input.Create(pictures[0]));
        FFGLTextureStruct inputInfo = input.Info();
        FFGLTextureStruct* inputs[1] = {&inputInfo};
        const ProcessOpenGLStruct frame{1, inputs, host.Output().Framebuffer()};
        double time = 1.0;
        // One frame as the host draws it; allocations counted inside plugMain only (the state
        // check around it is the host's and is off for these frames).
        const auto draw = [&](int n) {
            input.Update(pictures[static_cast<std::size_t>(n) % pictures.size()]);
            EXPECT_TRUE(host.SetTime(time += 1.0 / 30.0));
            host.PrepareHostState();
            allocations = 0;
            counting = true;
            const FFResult result = host.Library().ProcessOpenGL(host.Instance(), frame);
            counting = false;
            EXPECT_EQ(result, FF_SUCCESS);
            return allocations.load();
        };

        // Settling: until a frame allocates nothing (targets made, the variant compiled in the
        // background and taken into use), bounded by a generous wall-clock limit.
        int n = 0;
        // The first frame makes the instance's targets and main program variant: its
        // allocations show that the count sees the plug-in's.
        EXPECT_GT(draw(n++), 0);
        for (int warm = 0; warm < 3; ++warm)
            draw(n++);
        host.Library().SetStateCheck(nullptr);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (draw(n++) != 0 && std::chrono::steady_clock::now() < limit) {
        }
        const hostkit::GLObjectCensus objectsBefore = hostkit::GLObjectCensus::Take();
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(draw(n++), 0) << "heap allocations in steady frame " << k;
        const hostkit::GLObjectCensus objectsAfter = hostkit::GLObjectCensus::Take();
        EXPECT_EQ(objectsAfter, objectsBefore)
            << "objects made in steady frames: " << objectsAfter.Describe() << " vs " << objectsBefore.Describe();
        input.Release();
        EXPECT_TRUE(host.Deinstantiate()) << host.Error();
    }
}

}  // namespace
