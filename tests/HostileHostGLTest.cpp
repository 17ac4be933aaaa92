// What a careless or hostile host does to the framework, in process where the framework's
// insides are in reach: a frame of NaN and infinity from a float pipeline.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/PipelineHarness.h"

namespace {

// An effect whose memories the test reads back.
class MemoryView : public harness::TestEffect {
public:
    MemoryView() : TestEffect("void main() { fragColor = srcPM( i_uv / maxUV ); }\n") {}
    // Every float memory of the fields and the physics, both copies.
    std::vector<const ffglex::RenderTarget*> FloatMemories() const {
        return {&fieldRaw, &fieldBlur, &fieldPair.targets[0],  &fieldPair.targets[1],  &motionPair.targets[0], &motionPair.targets[1],
                &bodyPair.targets[0],   &bodyPair.targets[1],   &springPair.targets[0], &springPair.targets[1]};
    }
    std::vector<vyrfx::DebrisPiece> Pieces() const { return debris.ReadPieces(); }
};

// A float input: an opaque body across the middle half on a clear background; the bad one
// has NaN and infinities over the body.
GLuint FloatInput(GLsizei width, GLsizei height, bool bad) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> texels(4 * width * height, 0.0f);
    for (GLsizei y = 0; y < height; ++y)
        for (GLsizei x = width / 4; x < 3 * width / 4; ++x) {
            float* t = &texels[4 * (y * width + x)];
            for (int c = 0; c < 4; ++c)
                t[c] = !bad ? (c == 3 ? 1.0f : 0.5f) : ((x + y + c) % 3 == 0 ? nan : ((x + c) % 2 ? inf : -inf));
        }
    GLuint texture = 0;
    hostkit::ScopedGLState keep;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

int NonFinite(const std::vector<float>& values) {
    int count = 0;
    for (float v : values)
        count += !std::isfinite(v);
    return count;
}

// Non-finite values are replaced where they enter a memory: after a bad frame no field,
// motion, physics or debris memory holds a NaN or an infinity, so none can live on.
TEST(HostileHostGLTest, ABadFrameLeavesNoNonFiniteValueInAnyMemory) {
    constexpr GLsizei width = 96, height = 24;
    harness::Bench bench;
    ASSERT_TRUE(bench.Start(width, height, hostkit::Picture(width, height)));
    const GLuint clean = FloatInput(width, height, false), bad = FloatInput(width, height, true);
    // Full frame without the reveal: the fields read the host's input itself. Person with the
    // reveal: the stabiliser and the reveal read it first.
    for (const float person : {0.0f, 1.0f}) {
        SCOPED_TRACE(person > 0.5f ? "person, reveal" : "full frame");
        MemoryView effect;
        effect.Set("Scope", person);
        effect.Set("Motion_Mode", person);
        effect.Set("Material", 2.0f);
        effect.Set("Debris", 1.0f);
        const FFGLViewportStruct viewport{0, 0, width, height};
        ASSERT_EQ(bench.Init(effect, viewport), FF_SUCCESS);
        const GLint glViewport[4] = {0, 0, width, height};
        for (int frame = 0; frame < 6; ++frame) {
            bench.inputInfo = {width, height, width, height, frame == 3 ? bad : clean};
            ASSERT_EQ(bench.Frame(effect, glViewport, 2.0 + frame / 30.0), FF_SUCCESS);
            int memory = 0;
            for (const ffglex::RenderTarget* target : effect.FloatMemories())
                EXPECT_EQ(NonFinite(harness::ReadTexels(*target)), 0) << "frame " << frame << ", memory " << memory++;
            std::vector<float> pieces;
            for (const vyrfx::DebrisPiece& p : effect.Pieces())
                pieces.insert(pieces.end(), &p.x, &p.x + 16);
            ASSERT_FALSE(pieces.empty());
            EXPECT_EQ(NonFinite(pieces), 0) << "frame " << frame << ", debris";
        }
        effect.DeInitGL();
    }
    glDeleteTextures(1, &clean);
    glDeleteTextures(1, &bad);
    EXPECT_EQ(hostkit::TakeGLErrors(), "");
}

}  // namespace
