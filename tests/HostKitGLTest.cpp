// The host kit checked against real OpenGL: texture upload with padding, read-back
// orientation and viewports, the state snapshot, plug-in loading and FFMixed helpers.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/hostkit/EglContext.h"
#include "tools/hostkit/GLErrorReport.h"
#include "tools/hostkit/GLObjectCensus.h"
#include "tools/hostkit/GLStateSnapshot.h"
#include "tools/hostkit/Host.h"
#include "tools/hostkit/HostFramebuffer.h"
#include "tools/hostkit/HostTexture.h"
#include "tools/hostkit/Picture.h"
#include "tools/hostkit/PluginLibrary.h"

using namespace hostkit;

namespace {

// Each test gets a new EglContext. A failed Create stops the test with the context's own error
// text, because every GL call below needs a current context.
class HostKitGLTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(context.Create()) << context.error(); }

    EglContext context;
};

// Every pixel different, premultiplied (colour never above alpha).
Picture GradientPicture(std::uint32_t width, std::uint32_t height) {
    // Every channel is reduced modulo the row's alpha, so colour stays below alpha and the picture
    // is valid premultiplied data. For x=2, y=1: alpha 252, red (58+11)%252=69, green
    // (37+5)%252=42, blue 14%252=14.
    Picture picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Alpha falls by 3 per row: row 0 is 255, row 1 is 252, row 4 is 243. Each row
            // therefore has its own alpha as well as its own colours.
            const std::uint8_t alpha = static_cast<std::uint8_t>(255 - 3 * y);
            picture.Set(x, y, {static_cast<std::uint8_t>((x * 29 + 11) % alpha),
                               static_cast<std::uint8_t>((y * 37 + 5) % alpha),
                               static_cast<std::uint8_t>((x * y * 7) % alpha), alpha});
        }
    return picture;
}

// The texture's whole allocated level 0, read with glGetTexImage (rows bottom-up).
Picture ReadWholeTexture(const HostTexture& texture) {
    // The buffer has the hardware size rather than the picture size, because glGetTexImage writes
    // the whole allocated level, padding included.
    Picture allocated(texture.HardwareWidth(), texture.HardwareHeight());
    GLint previous = 0;
    // The caller's 2D binding is saved and rebound afterwards, so reading a texture leaves the
    // state that the snapshot tests compare.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    // RGBA bytes make each row a multiple of 4 bytes, so the default pack alignment leaves no gaps
    // between rows in the picture.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, allocated.rgba.data());
    glBindTexture(GL_TEXTURE_2D, previous);
    return allocated;
}

// Formats a colour as "r,g,b,a" for failure messages.
std::string Text(Rgba c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
}

// Clears one window-coordinate pixel of the bound draw framebuffer.
void ClearPixel(int x, int y, Rgba colour) {
    // The scissor limits glClear to one pixel in window coordinates, counted from the bottom-left.
    // The test is switched off again afterwards, but the scissor box and clear colour stay
    // changed.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, 1, 1);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// All three colours are opaque, so premultiplied and straight values are the same and clears
// compare byte for byte.
const Rgba kBackground{10, 20, 30, 255};
const Rgba kMarkA{200, 0, 0, 255};
const Rgba kMarkB{0, 200, 0, 255};

}  // namespace

// A zero hardware size asks Create for the picture's own size. The test maps it the same way
// before checking.
struct TextureCase {
    std::uint32_t width, height, hardwareWidth, hardwareHeight;
};

TEST_F(HostKitGLTest, TextureKeepsPictureBottomLeftAndPadsTheRestLoudly) {
    // The cases cover padding on the right and top (5x3 in 8x4), no padding (7x7), a single pixel
    // in a wide texture, padding only above (3x9 in 3x16), and defaulted hardware sizes (6x2 with
    // 0,0).
    const TextureCase cases[] = {{5, 3, 8, 4}, {7, 7, 7, 7}, {1, 1, 16, 2}, {3, 9, 3, 16}, {6, 2, 0, 0}};
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                     std::to_string(c.hardwareWidth) + "x" + std::to_string(c.hardwareHeight));
        const Picture picture = GradientPicture(c.width, c.height);
        HostTexture texture;
        ASSERT_TRUE(texture.Create(picture, c.hardwareWidth, c.hardwareHeight)) << texture.Error();
        // For the {6,2,0,0} case, both hardware sizes become the picture's: 6x2, with no padding
        // texels.
        const std::uint32_t hardwareWidth = c.hardwareWidth ? c.hardwareWidth : c.width;
        const std::uint32_t hardwareHeight = c.hardwareHeight ? c.hardwareHeight : c.height;
        const FFGLTextureStruct info = texture.Info();
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.HardwareWidth, hardwareWidth);
        EXPECT_EQ(info.HardwareHeight, hardwareHeight);
        EXPECT_NE(info.Handle, 0u);
        EXPECT_TRUE(glIsTexture(info.Handle));

        const Picture allocated = ReadWholeTexture(texture);
        for (std::uint32_t y = 0; y < hardwareHeight; ++y)
            for (std::uint32_t x = 0; x < hardwareWidth; ++x) {
                // The picture sits at the bottom-left of the level, and every other texel must
                // hold kPaddingColour. For 5x3 in 8x4, that is 32-15=17 padding texels: columns 5
                // to 7 and row 3.
                const bool visible = x < c.width && y < c.height;
                const Rgba expected = visible ? picture.At(x, y) : kPaddingColour;
                // ASSERT stops at the first wrong texel rather than reporting the whole level.
                ASSERT_EQ(allocated.At(x, y), expected) << "texel " << x << "," << y;
            }
    }
}

TEST_F(HostKitGLTest, TextureUpdateReplacesOnlyTheVisiblePicture) {
    HostTexture texture;
    // A 4x3 picture in a 6x5 texture leaves padding both to the right and above.
    ASSERT_TRUE(texture.Create(GradientPicture(4, 3), 6, 5)) << texture.Error();
    const Picture replacement(4, 3, {40, 50, 60, 100});
    ASSERT_TRUE(texture.Update(replacement)) << texture.Error();
    const Picture allocated = ReadWholeTexture(texture);
    // Opposite corners of the visible area take the new colour. The first texel to the right and
    // the first above keep the padding.
    EXPECT_EQ(allocated.At(0, 0), replacement.At(0, 0));
    EXPECT_EQ(allocated.At(3, 2), replacement.At(3, 2));
    EXPECT_EQ(allocated.At(4, 0), kPaddingColour);
    EXPECT_EQ(allocated.At(0, 3), kPaddingColour);
    // A 3x4 picture has the same 12 pixels as 4x3, so Update must compare width and height, not
    // only the amount of data.
    EXPECT_FALSE(texture.Update(GradientPicture(3, 4)));
}

TEST_F(HostKitGLTest, TextureRejectsBadPicturesAndSizes) {
    Picture shortData = GradientPicture(4, 4);
    // One byte short of width*height*4 makes the data disagree with the stated size.
    shortData.rgba.resize(shortData.rgba.size() - 1);
    struct Case {
        const char* name;
        Picture picture;
        std::uint32_t hardwareWidth, hardwareHeight;
    };
    // Each case must fail Create, leave an error text and create no texture name.
    const Case cases[] = {
        {"empty picture", Picture(), 0, 0},
        {"pixel data too short", shortData, 0, 0},
        {"hardware narrower than picture", GradientPicture(4, 4), 3, 4},
        {"hardware lower than picture", GradientPicture(4, 4), 4, 3},
        {"hardware beyond the GL limit", GradientPicture(4, 4), 1u << 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostTexture texture;
        EXPECT_FALSE(texture.Create(c.picture, c.hardwareWidth, c.hardwareHeight));
        EXPECT_FALSE(texture.Error().empty());
        EXPECT_EQ(texture.Handle(), 0u);
    }
    // Refused pictures must not reach GL calls that raise errors.
    EXPECT_EQ(TakeGLErrors(), "");
}

TEST_F(HostKitGLTest, ReadBackRowZeroIsTheBottomRow) {
    HostFramebuffer target;
    ASSERT_TRUE(target.Create(6, 4)) << target.Error();
    target.Clear(kBackground);
    // Bind makes the target the draw framebuffer, so ClearPixel writes into it and not into the
    // default framebuffer.
    target.Bind();
    ClearPixel(0, 0, kMarkA);  // window coordinates: bottom-left
    ClearPixel(5, 3, kMarkB);  // top-right

    // Row 0 of the read-back is the window's bottom row: the mark cleared at window (0,0) is found
    // at At(0,0), with no flip.
    const Picture pixels = target.ReadPixels();
    ASSERT_EQ(pixels.width, 6u);
    ASSERT_EQ(pixels.height, 4u);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 6; ++x) {
            const Rgba expected = (x == 0 && y == 0) ? kMarkA : (x == 5 && y == 3) ? kMarkB : kBackground;
            EXPECT_EQ(pixels.At(x, y), expected) << "pixel " << x << "," << y << " is " << Text(pixels.At(x, y));
        }
}

TEST_F(HostKitGLTest, ViewportReadBackStartsAtTheViewportOffset) {
    HostFramebuffer target;
    ASSERT_TRUE(target.Create(8, 6)) << target.Error();
    // The viewport's top-right pixel is (2+4-1, 1+3-1) = (5,3), the second mark below.
    ASSERT_TRUE(target.SetViewport({2, 1, 4, 3})) << target.Error();
    target.Clear(kBackground);
    target.Bind();
    ClearPixel(2, 1, kMarkA);  // the viewport's bottom-left pixel
    ClearPixel(5, 3, kMarkB);  // its top-right pixel

    // ReadViewport returns only the viewport's 4x3 pixels. Its (0,0) is the target's (2,1).
    const Picture inside = target.ReadViewport();
    ASSERT_EQ(inside.width, 4u);
    ASSERT_EQ(inside.height, 3u);
    EXPECT_EQ(inside.At(0, 0), kMarkA);
    EXPECT_EQ(inside.At(3, 2), kMarkB);
    EXPECT_EQ(inside.At(1, 1), kBackground);
    // ReadPixels still returns the whole target in target coordinates, with the marks at their
    // window positions.
    const Picture whole = target.ReadPixels();
    EXPECT_EQ(whole.At(2, 1), kMarkA);
    EXPECT_EQ(whole.At(5, 3), kMarkB);
    EXPECT_EQ(whole.At(0, 0), kBackground);
}

TEST_F(HostKitGLTest, ViewportMustFitTheTarget) {
    HostFramebuffer target;
    ASSERT_TRUE(target.Create(8, 6)) << target.Error();
    // The bad viewports are: zero width, zero height, x+width=9 past 8, y+height=7 past 6, and two
    // whose 32-bit sums wrap. 0xFFFFFFFF+2 gives 1 and 0xFFFFFFF0+32 gives 16, so a check on the
    // wrapped sum alone would accept them.
    const FFGLViewportStruct bad[] = {
        {0, 0, 0, 6}, {0, 0, 8, 0}, {5, 0, 4, 6}, {0, 4, 8, 3}, {0xFFFFFFFFu, 0, 2, 2}, {0, 0xFFFFFFF0u, 2, 32},
    };
    for (const FFGLViewportStruct& v : bad) {
        EXPECT_FALSE(target.SetViewport(v)) << v.x << "," << v.y << " " << v.width << "x" << v.height;
        // A refused viewport leaves the previous one, here the whole 8-wide target that Create
        // set.
        EXPECT_EQ(target.Viewport().width, 8u);
    }
    // A viewport ending exactly at the target's edge (4+4=8, 3+3=6) is accepted.
    EXPECT_TRUE(target.SetViewport({4, 3, 4, 3}));
    // A target of zero width cannot be created.
    EXPECT_FALSE(target.Create(0, 6));
}

TEST_F(HostKitGLTest, BindSetsTheHostFramebufferAndViewport) {
    HostFramebuffer target;
    ASSERT_TRUE(target.Create(8, 6)) << target.Error();
    ASSERT_TRUE(target.SetViewport({2, 1, 5, 4}));
    // Bind sets both framebuffer bindings and the GL viewport from the target's viewport.
    target.Bind();
    const GLStateSnapshot state = GLStateSnapshot::Capture();
    EXPECT_EQ(state.drawFramebuffer, static_cast<int>(target.Framebuffer()));
    EXPECT_EQ(state.readFramebuffer, static_cast<int>(target.Framebuffer()));
    EXPECT_EQ(state.viewport, (std::array<int, 4>{2, 1, 5, 4}));
}

TEST_F(HostKitGLTest, ClearAndReadLeaveTheHostStateAndIgnoreItsScissor) {
    HostFramebuffer target;
    ASSERT_TRUE(target.Create(8, 6)) << target.Error();
    HostTexture texture;
    // A 2x2 picture in a 4x4 texture, so Update has padding around it.
    ASSERT_TRUE(texture.Create(GradientPicture(2, 2), 4, 4)) << texture.Error();
    // The host state here is deliberately unusual: a small viewport, a one-pixel scissor and unit
    // 2 active. Clear, ReadPixels and Update must leave all of it as it was.
    glViewport(1, 1, 2, 2);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glActiveTexture(GL_TEXTURE2);
    const GLStateSnapshot before = GLStateSnapshot::Capture();

    target.Clear(kMarkA);
    const Picture pixels = target.ReadPixels();
    ASSERT_TRUE(texture.Update(GradientPicture(2, 2)));

    EXPECT_EQ(DescribeStateDifferences(before, GLStateSnapshot::Capture()), "");
    // Opposite corners both cleared show that the host's one-pixel scissor did not limit Clear.
    EXPECT_EQ(pixels.At(0, 0), kMarkA);
    EXPECT_EQ(pixels.At(7, 5), kMarkA);
    EXPECT_EQ(TakeGLErrors(), "");
}

// Objects to change each recorded piece of state with.
// The census finds every live object, however far the names have run: a resize storm makes and
// deletes thousands of targets, and llvmpipe hands out ever higher names. A texture and a
// framebuffer made after 10000 others came and went are counted, and gone again when deleted.
TEST_F(HostKitGLTest, TheObjectCensusCountsObjectsWithNamesFarAboveTheFirst) {
    const GLObjectCensus before = GLObjectCensus::Take();
    GLuint texture = 0, framebuffer = 0;
    // Each name is bound once, because binding is what makes the object; glGenTextures alone only
    // reserves the name. Deleting it right away keeps only the name counter growing.
    for (int k = 0; k < 10000; ++k) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &texture);
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLObjectCensus with = GLObjectCensus::Take();
    // Exactly one more of each kind is counted, whatever name the driver gave.
    EXPECT_EQ(with.textures, before.textures + 1) << "texture name " << texture;
    EXPECT_EQ(with.framebuffers, before.framebuffers + 1);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    // After deletion, the census compares equal to the one taken before the loop.
    EXPECT_EQ(GLObjectCensus::Take(), before);
}

// The census's bytes: what each kind of texture level and a buffer hold, worked out from their
// sizes and formats here, added while they live and gone with them. A mip chain counts every
// level; a texture without storage and a buffer without data count nothing.
TEST_F(HostKitGLTest, TheObjectCensusSumsTheBytesOfTexturesAndBuffers) {
    // The expected bytes are width times height times bytes per texel: 4 for RGBA8, 8 for RGBA16F,
    // 2 for R16F, 16 for RGBA32F. The R8 mip chain is 8x4 + 4x2 + 2x1 = 42.
    struct Case {
        const char* what;
        GLenum format;
        GLenum type;
        int width, height, levels;
        long long bytes;
    };
    const Case cases[] = {
        {"RGBA8", GL_RGBA8, GL_UNSIGNED_BYTE, 100, 50, 1, 100 * 50 * 4},
        {"RGBA16F", GL_RGBA16F, GL_FLOAT, 64, 30, 1, 64 * 30 * 8},
        {"R16F", GL_R16F, GL_FLOAT, 33, 7, 1, 33 * 7 * 2},
        {"RGBA32F", GL_RGBA32F, GL_FLOAT, 96, 1, 1, 96 * 16},
        {"R8 with three levels", GL_R8, GL_UNSIGNED_BYTE, 8, 4, 3, 8 * 4 + 4 * 2 + 2 * 1},
    };
    const GLObjectCensus before = GLObjectCensus::Take();
    // A negative Bytes() means the census could not read sizes. The test then stops, because none
    // of the comparisons below would mean anything.
    ASSERT_GE(before.Bytes(), 0) << "no direct state access to read the bytes with";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const GLObjectCensus empty = GLObjectCensus::Take();
        // A bound texture with no image yet adds no bytes.
        EXPECT_EQ(empty.textureBytes, before.textureBytes);
        // Level l is the base size shifted right by l: for R8 that is 8x4, 4x2, then 2x1. A null
        // data pointer allocates storage without filling it.
        for (int level = 0; level < c.levels; ++level)
            glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(c.format), c.width >> level, c.height >> level, 0,
                         c.format == GL_R8 || c.format == GL_R16F ? GL_RED : GL_RGBA, c.type, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Only the difference from the first census is checked, so textures other code keeps alive
        // do not matter.
        EXPECT_EQ(GLObjectCensus::Take().textureBytes - before.textureBytes, c.bytes);
        glDeleteTextures(1, &texture);
        EXPECT_EQ(GLObjectCensus::Take().textureBytes, before.textureBytes);
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // A bound buffer without glBufferData counts no bytes.
    EXPECT_EQ(GLObjectCensus::Take().bufferBytes, before.bufferBytes);
    glBufferData(GL_ARRAY_BUFFER, 1000, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const GLObjectCensus with = GLObjectCensus::Take();
    EXPECT_EQ(with.bufferBytes - before.bufferBytes, 1000);
    // Bytes() includes buffer bytes: the total grows by the same 1000.
    EXPECT_EQ(with.Bytes() - before.Bytes(), 1000);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(GLObjectCensus::Take().Bytes(), before.Bytes());
    EXPECT_EQ(TakeGLErrors(), "");
}

// Adds real objects of each kind, so every recorded binding can be changed to a non-zero name. The
// 64x64 viewport is the known starting value that the description test expects.
class GLStateSnapshotGLTest : public HostKitGLTest {
protected:
    void SetUp() override {
        // The base SetUp makes the context current before any object is created.
        HostKitGLTest::SetUp();
        ASSERT_TRUE(target.Create(4, 4)) << target.Error();
        ASSERT_TRUE(texture.Create(Picture(1, 1, kMarkA))) << texture.Error();
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &buffer);
        program = LinkProgram();
        ASSERT_NE(program, 0u);
        glViewport(0, 0, 64, 64);
    }
    void TearDown() override {
        // Only the raw GL names made in SetUp are deleted here.
        glDeleteProgram(program);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
    }

    // Minimal 4.1 core shaders are enough, since the program is only bound, never drawn with. The
    // shaders are deleted after linking, and the function returns 0 when linking fails, which
    // SetUp rejects.
    static GLuint LinkProgram() {
        const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
        const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(vs, 1, &vertex, nullptr);
        glShaderSource(fs, 1, &fragment, nullptr);
        glCompileShader(vs);
        glCompileShader(fs);
        const GLuint linked = glCreateProgram();
        glAttachShader(linked, vs);
        glAttachShader(linked, fs);
        glLinkProgram(linked);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint status = GL_FALSE;
        glGetProgramiv(linked, GL_LINK_STATUS, &status);
        return status == GL_TRUE ? linked : 0;
    }

    // Unit 0 is made active again after the bind, so only the texture binding differs and the
    // snapshot reports no active-unit change.
    static void BindTextureOnUnit(int unit, GLuint name) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, name);
        glActiveTexture(GL_TEXTURE0);
    }

    HostFramebuffer target;
    HostTexture texture;
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    GLuint program = 0;
};

TEST_F(GLStateSnapshotGLTest, UnchangedStateHasNoDifferences) {
    const GLStateSnapshot first = GLStateSnapshot::Capture();
    const GLStateSnapshot second = GLStateSnapshot::Capture();
    // Two captures with nothing in between must compare equal both as a list and as text.
    EXPECT_TRUE(StateDifferences(first, second).empty());
    EXPECT_EQ(DescribeStateDifferences(first, second), "");
}

TEST_F(GLStateSnapshotGLTest, EachRecordedItemChangeIsReportedAloneAndRestored) {
    // consequence: the state that follows the item (a framebuffer's own draw or read buffer,
    // the blending of every draw buffer), reported after it; empty when nothing follows.
    struct Case {
        // The prefix of the first difference line, checked with a following space.
        const char* item;
        std::function<void()> change;
        // The prefix every further line must carry. When empty, any further line fails the test.
        const char* consequence = "";
    };
    const Case cases[] = {
        {"draw framebuffer", [this] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.Framebuffer()); },
         "GL_DRAW_BUFFER"},
        {"read framebuffer", [this] { glBindFramebuffer(GL_READ_FRAMEBUFFER, target.Framebuffer()); },
         "GL_READ_BUFFER"},
        {"viewport", [] { glViewport(1, 2, 3, 4); }},
        {"program", [this] { glUseProgram(program); }},
        {"active texture unit", [] { glActiveTexture(GL_TEXTURE3); }},
        {"GL_TEXTURE_2D on unit 0", [this] { BindTextureOnUnit(0, texture.Handle()); }},
        {"GL_TEXTURE_2D on unit 7", [this] { BindTextureOnUnit(7, texture.Handle()); }},
        {"GL_TEXTURE_2D on unit 15", [this] { BindTextureOnUnit(15, texture.Handle()); }},
        {"vertex array", [this] { glBindVertexArray(vertexArray); }},
        {"array buffer", [this] { glBindBuffer(GL_ARRAY_BUFFER, buffer); }},
        {"blend", [] { glEnable(GL_BLEND); }, "GL_BLEND of draw buffer "},
        {"depth test", [] { glEnable(GL_DEPTH_TEST); }},
        {"scissor test", [] { glEnable(GL_SCISSOR_TEST); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const GLStateSnapshot before = GLStateSnapshot::Capture();
        // Each change runs from the state the previous case restored, so it is the only
        // difference.
        c.change();
        ASSERT_EQ(TakeGLErrors(), "");
        const std::vector<std::string> lines = StateDifferences(before, GLStateSnapshot::Capture());
        ASSERT_FALSE(lines.empty());
        // rfind at position 0 returning 0 is a starts-with test.
        EXPECT_EQ(lines[0].rfind(std::string(c.item) + " ", 0), 0u) << lines[0];
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(*c.consequence && lines[i].rfind(c.consequence, 0) == 0) << lines[i];

        // Restore must bring back every recorded item, leaving nothing for the next case or the
        // text comparison.
        before.Restore();
        EXPECT_EQ(DescribeStateDifferences(before, GLStateSnapshot::Capture()), "");
        EXPECT_EQ(TakeGLErrors(), "");
    }
}

TEST_F(GLStateSnapshotGLTest, DifferencesReadAsBeforeAndAfter) {
    // Unit 0 is emptied first, so the texture's "before" value in the expected text is 0.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLStateSnapshot before = GLStateSnapshot::Capture();
    glViewport(1, 2, 3, 4);
    glEnable(GL_DEPTH_TEST);  // unlike blending, no per-buffer state follows it
    BindTextureOnUnit(0, texture.Handle());
    // The changes were made as viewport, depth test, texture, but are reported as viewport,
    // texture, depth test. Lines follow the snapshot's own order, in the form "item before ->
    // after", joined by "; ".
    EXPECT_EQ(DescribeStateDifferences(before, GLStateSnapshot::Capture()),
              "viewport 0,0,64,64 -> 1,2,3,4; GL_TEXTURE_2D on unit 0 0 -> " + std::to_string(texture.Handle()) +
                  "; depth test disabled -> enabled");
}

TEST_F(GLStateSnapshotGLTest, CaptureLeavesTheActiveUnitAndReadsEveryUnit) {
    // A texture on unit 9 and unit 5 active check that Capture visits every unit yet puts the
    // active unit back.
    BindTextureOnUnit(9, texture.Handle());
    glActiveTexture(GL_TEXTURE5);
    const GLStateSnapshot state = GLStateSnapshot::Capture();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE5);
    EXPECT_EQ(state.activeTextureUnit, 5);
    EXPECT_EQ(state.texture2D[9], static_cast<int>(texture.Handle()));
    EXPECT_EQ(state.texture2D[5], 0);
}

// FX_BUILD_DIR comes from the build, and plug-ins are shared objects named <name>.so.
std::string PluginPath(const char* name) { return std::string(FX_BUILD_DIR) + "/" + name + ".so"; }

TEST(HostGLTest, StartExplainsAMissingPlugin) {
    Host host;
    EXPECT_FALSE(host.Start(PluginPath("NoSuchPlugin")));
    EXPECT_NE(host.Error().find("plug-in file not found"), std::string::npos) << host.Error();
}

// The copy fixture draws its input unchanged into the viewport: the frame reaches the plug-in
// with the right texture description and framebuffer, and nothing outside the viewport moves.
TEST(HostGLTest, CopiedFrameLandsInTheViewportOnly) {
    Host host;
    ASSERT_TRUE(host.Start(PluginPath("CopyPlugin"))) << host.Error();
    const FFGLViewportStruct viewport{3, 2, 6, 5};
    // A 12x10 target with a 6x5 viewport at (3,2). The 6x5 input is uploaded into an 8x8 texture,
    // as checked through Input().
    ASSERT_TRUE(host.Instantiate(12, 10, viewport)) << host.Error();
    const Picture input = GradientPicture(6, 5);
    ASSERT_TRUE(host.ProcessFrame(input, 8, 8)) << host.Error();
    EXPECT_EQ(host.Input().HardwareWidth(), 8u);

    const Picture output = host.ReadOutput();
    ASSERT_EQ(output.width, 6u);
    ASSERT_EQ(output.height, 5u);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 6; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(output.At(x, y)[c], input.At(x, y)[c], 1) << "pixel " << x << "," << y;
    const Picture target = host.ReadTarget();
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) {
            // The viewport covers x 3 to 8 and y 2 to 6; every other target pixel must keep the
            // host's clear colour.
            const bool inside = x >= 3 && x < 9 && y >= 2 && y < 7;
            if (!inside) {
                ASSERT_EQ(target.At(x, y), kHostClearColour) << "pixel " << x << "," << y;
            }
        }
    EXPECT_TRUE(host.Deinstantiate()) << host.Error();
    EXPECT_TRUE(host.StateLeaks().empty()) << host.StateLeaks().front();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostGLTest, StateCheckReportsWhatACallLeftBehind) {
    Host host;
    ASSERT_TRUE(host.Start(PluginPath("EntryProbePlugin"))) << host.Error();
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    ASSERT_TRUE(host.StateLeaks().empty()) << host.StateLeaks().front();

    // A call that touches no GL state must leave no report.
    host.Library().GetNumParameters();
    EXPECT_TRUE(host.StateLeaks().empty());

    // The probe's Connect changes viewport, blending and unit 0 and leaves an error.
    hostkit::ExpectedGLErrors deliberateErrors;
    EXPECT_EQ(host.Library().Connect(host.Instance()), FF_SUCCESS);
    const std::vector<std::string>& leaks = host.StateLeaks();
    ASSERT_EQ(leaks.size(), 2u);
    // Code 21 is printed with its name. The state differences follow the colon on the same line,
    // and the errors come as a second report.
    EXPECT_TRUE(Contains(leaks[0], "plugMain code 21 (FF_CONNECT) changed the host's OpenGL state: ")) << leaks[0];
    EXPECT_TRUE(Contains(leaks[0], "viewport 0,0,8,8 -> 0,0,1,1")) << leaks[0];
    EXPECT_TRUE(Contains(leaks[0], "GL_TEXTURE_2D on unit 0 " + std::to_string(host.HostTextureOnUnit0()) + " -> 0"))
        << leaks[0];
    EXPECT_TRUE(Contains(leaks[0], "blend disabled -> enabled")) << leaks[0];
    EXPECT_TRUE(Contains(leaks[1], "(FF_CONNECT) left OpenGL errors: GL_INVALID_OPERATION")) << leaks[1];

    // An error the host made itself is told apart from the plug-in's.
    glBindBuffer(GL_ARRAY_BUFFER, 0x7FFFFF);
    std::vector<std::string> handled;
    // Once a handler is set, reports go to it instead of being added to StateLeaks. The earlier
    // list stays at two.
    host.OnStateLeak([&handled](const std::string& report) { handled.push_back(report); });
    host.Library().GetNumParameters();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_TRUE(Contains(handled[0], "left by the host before plugMain code 4 (FF_GET_NUM_PARAMETERS)"))
        << handled[0];
    EXPECT_EQ(leaks.size(), 2u);
    // Removing the handler keeps the lambda's captured local from being used after this test.
    host.OnStateLeak(nullptr);
}

TEST(PluginLibraryTest, LoadFailuresSayWhy) {
    struct Case {
        std::string path;
        const char* reason;
    };
    // The three failures are: a file that does not exist, a file that is not a library, and a real
    // library without the plug-in entry point.
    const Case cases[] = {
        {"/nonexistent/folder/Missing.so", "plug-in file not found"},
        {std::string(FX_SOURCE_DIR) + "/CMakeLists.txt", "cannot load"},
        {"libm.so.6", "is not an FFGL plug-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        PluginLibrary library;
        EXPECT_FALSE(library.Load(c.path));
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_NE(library.Error().find(c.reason), std::string::npos) << library.Error();
        // Calling through an unloaded library returns a failure instead of calling anything.
        EXPECT_TRUE(IsFail(library.Call(FF_GET_INFO, MixedFromUInt(0), nullptr)));
    }
}

TEST(PluginLibraryTest, MixedValuesKeepTheUpperHalfZeroForNumbers) {
    // Numbers fill only the low 32 bits: FF_FAIL reads as 0xFFFFFFFF, not as all 64 bits set.
    EXPECT_EQ(MixedBits(MixedFromUInt(7)), 7u);
    EXPECT_EQ(MixedBits(MixedFromUInt(FF_FAIL)), 0xFFFFFFFFull);
    // Floats carry their IEEE bit pattern in the low half, and FloatFromMixed gives the same float
    // back.
    EXPECT_EQ(MixedBits(MixedFromFloat(1.0f)), 0x3F800000ull);
    EXPECT_EQ(MixedBits(MixedFromFloat(-2.5f)), 0xC0200000ull);
    EXPECT_EQ(FloatFromMixed(MixedFromFloat(0.3f)), 0.3f);
    int target = 0;
    EXPECT_EQ(MixedFromPointer(&target).PointerValue, &target);

    EXPECT_TRUE(IsFail(MixedFromUInt(FF_FAIL)));
    FFMixed upperSet;
    // With a bit set above the low 32, the value is not FF_FAIL, so IsFail compares the whole 64
    // bits.
    upperSet.PointerValue = reinterpret_cast<void*>(0x1FFFFFFFFull);
    EXPECT_FALSE(IsFail(upperSet));
    // A failure value is not treated as text: the result is null.
    EXPECT_EQ(TextFromMixed(MixedFromUInt(FF_FAIL)), nullptr);
    EXPECT_EQ(TextFromMixed(MixedFromPointer("abc")), std::string("abc"));
    EXPECT_STREQ(FunctionCodeName(FF_PROCESS_OPENGL), "FF_PROCESS_OPENGL");
    // Unknown codes get a fixed name instead of failing.
    EXPECT_STREQ(FunctionCodeName(25), "unknown code");
}

// Test contexts are debug contexts (the driver here gives them) with their error messages
// reported: a GL error reaches the handler, or the innermost expecting scope instead.
namespace {
// Messages from the handler pass through this file-wide list, so the test clears it before use.
std::vector<std::string> handled;
void Handle(const std::string& message) { handled.push_back(message); }
}  // namespace

TEST_F(HostKitGLTest, GLErrorsReachTheHandlerOrTheScopeThatExpectsThem) {
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    // Error messages arrive through the debug output, so the context must have the debug flag.
    EXPECT_NE(flags & GL_CONTEXT_FLAG_DEBUG_BIT, 0) << "a debug context";
    GLuint unused = 0;
    glGenTextures(1, &unused);
    // Generated and deleted again, the name is no longer made, so binding it raises
    // GL_INVALID_OPERATION.
    glDeleteTextures(1, &unused);  // a name no longer made: binding it is GL_INVALID_OPERATION

    // ReportGLErrorsTo returns the handler it replaces, and the test puts that handler back at the
    // end.
    const GLErrorHandler testHandler = ReportGLErrorsTo(Handle);
    handled.clear();
    glBindTexture(GL_TEXTURE_2D, unused);
    // The handler's message does not clear the error: glGetError still returns it.
    const GLenum reportedError = glGetError();
    // Copied now, before the expected error adds anything else to the list.
    const std::vector<std::string> reported = handled;
    {
        ExpectedGLErrors outer;
        ExpectedGLErrors inner;
        glBindTexture(GL_TEXTURE_2D, unused);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
        // Only the innermost expecting scope receives the message; the outer one and the handler
        // get nothing.
        EXPECT_EQ(inner.Messages().size(), 1u);
        EXPECT_TRUE(outer.Messages().empty());
    }
    const std::vector<std::string> afterScope = handled;
    ReportGLErrorsTo(testHandler);

    EXPECT_EQ(reportedError, static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(reported.size(), 1u);
    // Still one message after the scope, so the expected error never reached the handler.
    EXPECT_EQ(afterScope.size(), 1u) << "the expected error is not reported";
}
