// Inputs the plugMain fuzz target (tests/fuzz) found wrong, replayed as a plain host would
// through plugMain with the product: each answer is the sound one, no OpenGL error or state
// change is left behind, and the instance draws on afterwards.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/hostkit/Host.h"

namespace {

using hostkit::Host;
using hostkit::HostTexture;
using hostkit::Picture;

class FuzzFindingsGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Start(std::string(FX_BUILD_DIR) + "/VyriKavlet.so")) << host.Error();
        host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });
        numbers = host.Library().ParameterNumbers();
    }

    FFUInt32 Number(const char* name) {
        EXPECT_EQ(numbers.count(name), 1u) << name;
        return numbers[name];
    }

    Host host;
    std::map<std::string, FFUInt32> numbers;
};

// A texture name that is no texture (0, one never made, one deleted) on every route a frame
// can take: the frame fails before any OpenGL call on it (a bind would be GL_INVALID_OPERATION
// in the host's context), the host's picture stays as the host left it, and a good frame
// afterwards draws.
TEST_F(FuzzFindingsGLTest, InputNamesThatAreNoTextureFailTheFrame) {
    constexpr std::uint32_t width = 64, height = 16;
    ASSERT_TRUE(host.Instantiate(width, height)) << host.Error();
    HostTexture input;
    ASSERT_TRUE(input.Create(Picture(width, height, {120, 90, 60, 255}))) << input.Error();
    GLuint deleted = 0;
    {
        HostTexture gone;
        ASSERT_TRUE(gone.Create(Picture(4, 4))) << gone.Error();
        deleted = gone.Handle();
    }
    const struct {
        const char* route;
        const char* control;
        float value;
    } routes[] = {{"direct", "Render_Scale", 1.0f},  // Full
                  {"scaled", "Render_Scale", 3.0f},  // 50%
                  {"debris", "Debris", 1.0f},        // with Material Fragment below
                  {"stabiliser and reveal", "Scope", 1.0f}};
    ASSERT_TRUE(host.SetParameter(Number("Material"), 1.0f));
    ASSERT_TRUE(host.SetParameter(Number("Motion_Mode"), 1.0f));
    for (const auto& route : routes) {
        ASSERT_TRUE(host.SetParameter(Number(route.control), route.value)) << route.route;
        for (const GLuint name : {0u, 123456u, deleted}) {
            FFGLTextureStruct description = input.Info();
            description.Handle = name;
            EXPECT_EQ(host.ProcessTexture(description), FF_FAIL) << route.route << ", texture name " << name;
            const Picture output = host.ReadOutput();
            EXPECT_EQ(output.At(0, 0), hostkit::kHostClearColour) << route.route << ", texture name " << name;
            EXPECT_EQ(output.At(width - 1, height - 1), hostkit::kHostClearColour) << route.route;
        }
        EXPECT_EQ(host.ProcessTexture(input.Info()), FF_SUCCESS) << route.route;
    }
}

}  // namespace
