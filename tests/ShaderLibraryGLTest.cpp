// The shared shader library, the safe-math functions, volume lighting and the wrapper main on
// the GPU: small effect texts are assembled exactly as an effect's are (SetupFX and the
// quick-start program assembly), drawn into a float target, and the read-back values compared
// with answers worked out here.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ffglex/GLLoader.h"
#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"
#include "framework/FXBase.h"
#include "tools/hostkit/EglContext.h"

namespace {

using Vec4 = std::array<float, 4>;

// An effect of the family around a test text, with the film effect's framework options.
class LibraryProbe : public FXBase {
public:
    explicit LibraryProbe(const std::string& code) { SetupFX(code, 1, 0, 2); }
    std::string Vertex() const { return GetVertexShader(); }
    std::string Fragment() const { return CreateFragmentShader(GetFragmentShader()); }
};

struct FrameworkSampler {
    GLint unit;
    const char* name;
};
const FrameworkSampler kSamplers[] = {{1, "maskField"},  {3, "motionField"}, {4, "preTex"},   {5, "physField"},
                                      {6, "revealField"}, {8, "stateTex"},   {9, "echoTex0"}, {10, "echoTex1"},
                                      {11, "echoTex2"},  {12, "echoTex3"},   {15, "inertiaField"}};

// The uniforms the probes set, each optional (a probe's program keeps only those it reads); the
// samplers get their units.
struct ProbeUniforms {
    ffglex::Uniform maxUV, resolution, inertia, studio3D, motionMode, probeZero, scope, maskSource, lumaKey,
        fieldTexel;
    void Resolve(ffglex::UniformResolver& r) {
        maxUV = r.Optional("maxUV");
        resolution = r.Optional("resolution");
        inertia = r.Optional("Inertia");
        studio3D = r.Optional("Studio_3D");
        motionMode = r.Optional("Motion_Mode");
        probeZero = r.Optional("probeZero");
        scope = r.Optional("Scope");
        maskSource = r.Optional("Mask_Source");
        lumaKey = r.Optional("Luma_Key");
        fieldTexel = r.Optional("fieldTexel");
        r.OptionalSampler("inputTexture", 0);
        for (const FrameworkSampler& s : kSamplers)
            r.OptionalSampler(s.name, static_cast<GLuint>(s.unit));
    }
};

class ShaderLibraryGLTest : public ::testing::Test {
protected:
    using Prepare = std::function<void(const ProbeUniforms&)>;

    void SetUp() override {
        ASSERT_TRUE(context.Create()) << context.error();
        ASSERT_TRUE(ffglex::EnsureGLLoaded());
        ASSERT_TRUE(quad.Create());
        zero = Texture(1, 1, {0, 0, 0, 0});
    }
    void TearDown() override {
        quad.Release();
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }

    // An RGBA32F texture, rows bottom-up, nearest filtering.
    GLuint Texture(int width, int height, const std::vector<float>& rgba) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        textures.push_back(texture);
        return texture;
    }
    static void BindUnit(GLint unit, GLuint texture) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        glActiveTexture(GL_TEXTURE0);
    }
    // The texture a framework sampler reads, on the unit kSamplers gives it.
    static void Bind(const std::string& sampler, GLuint texture) {
        for (const FrameworkSampler& s : kSamplers)
            if (sampler == s.name)
                return BindUnit(s.unit, texture);
        ADD_FAILURE() << "no framework sampler " << sampler;
    }

    // Draws the probe over a width x height float target and reads it back, rows bottom-up.
    // Every framework texture reads as zero and the input as `input` unless `prepare` binds
    // others; the wrapper's stages are off (Inertia, Studio_3D and Motion_Mode at 0).
    std::vector<Vec4> Render(const std::string& code, int width, int height, const Prepare& prepare = {},
                             GLuint input = 0) {
        LibraryProbe probe(code);
        ffglex::ShaderProgram program;
        ffglex::RenderTarget target;
        std::vector<Vec4> pixels(static_cast<std::size_t>(width * height));
        if (!program.Compile(probe.Vertex(), probe.Fragment())) {
            ADD_FAILURE() << "the probe does not compile";
            return pixels;
        }
        EXPECT_TRUE(target.Create(width, height, GL_RGBA32F));
        glBindFramebuffer(GL_FRAMEBUFFER, target.GetFramebuffer());
        glViewport(0, 0, width, height);
        glUseProgram(program.GetGLID());
        const ProbeUniforms& uniforms = program.Handles<ProbeUniforms>();
        uniforms.maxUV.SetVec2(1.0f, 1.0f);
        uniforms.resolution.SetVec2(static_cast<float>(width), static_cast<float>(height));
        uniforms.inertia.SetFloat(0.0f);
        uniforms.studio3D.SetFloat(0.0f);
        uniforms.motionMode.SetFloat(0.0f);
        uniforms.probeZero.SetFloat(0.0f);
        BindUnit(0, input ? input : zero);
        for (const FrameworkSampler& s : kSamplers)
            BindUnit(s.unit, zero);
        if (prepare)
            prepare(uniforms);
        quad.Draw();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target.Release();
        program.Release();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels;
    }

    // One case per output pixel: the text defines vec4 probe( int i ); the answers come back in
    // order, as drawn into a float target: probes keep their answers in 0..1 with alpha 1, valid colour.
    std::vector<Vec4> Cases(const std::string& probeFunction, int count, const Prepare& prepare = {}) {
        const std::string code = "uniform float probeZero;\n" + probeFunction +
                                 "\nvoid main() { fragColor = probe( int( gl_FragCoord.x ) ); }\n";
        return Render(code, count, 1, prepare);
    }

    hostkit::EglContext context;
    ffglex::ScreenQuad quad;
    std::vector<GLuint> textures;
    GLuint zero = 0;
};

void ExpectNear(const Vec4& actual, const Vec4& expected, float tolerance, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", channel " << c;
}

TEST_F(ShaderLibraryGLTest, SafeMathGivesDefinedAnswersAtDegenerateArguments) {
    // The effect text calls the built-in names; the rewrite sends them to the guarded versions.
    const auto v = Cases(R"(
vec4 probe( int i )
{
    if( i == 0 ) return vec4( smoothstep( 0.5, 0.5, 0.49 ), smoothstep( 0.5, 0.5, 0.5 ),
                              smoothstep( 0.5, 0.5, 0.51 ), 1.0 );
    if( i == 1 ) return vec4( normalize( vec3( 0.0 ) ), 1.0 );
    if( i == 2 ) return vec4( normalize( vec2( 0.0 ) ), normalize( vec4( 0.0 ) ).x, 1.0 );
    if( i == 3 ) return vec4( atan( 0.0, 0.0 ), sqrt( -4.0 ), pow( 0.0, 0.5 ) * 1e15, 1.0 );
    if( i == 4 ) return vec4( log( 0.0 ) / -100.0, log2( 0.0 ) / -100.0, log( vec3( -1.0 ) ).z / -100.0, 1.0 );
    if( i == 5 ) return vec4( smoothstep( 0.2, 0.6, 0.3 ), normalize( vec2( 3.0, 4.0 ) ), 1.0 );
    if( i == 6 ) return vec4( atan( 1.0, 1.0 ), atan( 1.0 ), pow( 0.25, 0.5 ), 1.0 );
    return vec4( smoothstep( vec3( 0.0, 0.5, 1.0 ), vec3( 1.0, 0.5, 1.0 ), vec3( 0.5, 0.5, 0.5 ) ), 1.0 );
}
)",
                         8);
    ExpectNear(v[0], {0, 1, 1, 1}, 0, "equal edges");
    ExpectNear(v[1], {0, 0, 1, 1}, 0, "normalize of the zero vec3");
    ExpectNear(v[2], {0, 0, 0, 1}, 0, "normalize of zero vec2 and vec4");
    ExpectNear(v[3], {0, 0, 1, 1}, 1e-5f, "atan(0, 0), sqrt(-4), pow(0, 0.5) = pow(1e-30, 0.5)");
    ExpectNear(v[4], {0.6907755f, 0.9965784f, 0.6907755f, 1}, 1e-4f, "logs of 1e-30");
    const float t = 0.25f;
    ExpectNear(v[5], {t * t * (3 - 2 * t), 0.6f, 0.8f, 1}, 1e-5f, "ordinary arguments");
    ExpectNear(v[6], {0.7853982f, 0.7853982f, 0.5f, 1}, 1e-5f, "ordinary arguments");
    ExpectNear(v[7], {0.5f, 1.0f, 0.0f, 1}, 1e-6f, "per-component edges");
}

TEST_F(ShaderLibraryGLTest, OutputGuardsAndColourHelpers) {
    const auto v = Cases(R"(
vec4 probe( int i )
{
    float nan = probeZero / probeZero;
    float inf = 1.0 / probeZero;
    if( i == 0 ) return safePM( vec4( 2.0, 0.5, nan, 1.0 ) ) + vec4( 0.0, 0.0, 0.0, 1.0 );
    if( i == 1 ) return safePM( vec4( 0.9, 0.2, 0.1, 0.5 ) );
    if( i == 2 ) return safePM( vec4( inf, 0.0, 0.0, 1.0 ) ) + vec4( 0.0, 0.0, 0.0, 1.0 );
    if( i == 3 ) return safePM( vec4( -1.0, 0.5, 2.0, 0.8 ) );
    if( i == 4 ) return vec4( hex( 0xFF8000 ), 1.0 );
    if( i == 5 ) return outPM( vec3( 2.0, 0.5, -1.0 ), 0.4 );
    if( i == 6 ) return vec4( luma( vec3( 1.0, 0.0, 0.0 ) ), luma( vec3( 0.0, 1.0, 0.0 ) ),
                              luma( vec3( 0.0, 0.0, 1.0 ) ), 1.0 );
    if( i == 7 ) return over( vec4( 0.2, 0.1, 0.0, 0.5 ), vec4( 0.4, 0.4, 0.4, 1.0 ) );
    if( i == 8 ) return vec4( grad4( 0.5, vec3( 0.0 ), vec3( 0.3 ), vec3( 0.9 ), vec3( 1.0 ) ), 1.0 );
    if( i == 9 ) return vec4( rot2( PI / 2.0 ) * vec2( 1.0, 0.0 ) + vec2( 0.5, 0.0 ), 0.0, 1.0 );
    vec3 col = vec3( 0.2 );
    float alpha = 0.0;
    hudOver( col, alpha, vec4( 0.2, 0.0, 0.0, 0.5 ) );
    return vec4( col, alpha );
}
)",
                         11);
    ExpectNear(v[0], {0, 0, 0, 1}, 0, "NaN gives transparent black");
    ExpectNear(v[1], {0.5f, 0.2f, 0.1f, 0.5f}, 1e-6f, "rgb limited to alpha");
    ExpectNear(v[2], {0, 0, 0, 1}, 0, "infinity gives transparent black");
    ExpectNear(v[3], {0, 0.5f, 0.8f, 0.8f}, 1e-6f, "clamped");
    ExpectNear(v[4], {1, 128.0f / 255.0f, 0, 1}, 1e-6f, "hex( 0xFF8000 )");
    ExpectNear(v[5], {0.4f, 0.2f, 0, 0.4f}, 1e-6f, "outPM");
    ExpectNear(v[6], {0.299f, 0.587f, 0.114f, 1}, 1e-6f, "luma weights");
    ExpectNear(v[7], {0.4f, 0.3f, 0.2f, 1}, 1e-6f, "over");
    ExpectNear(v[8], {0.6f, 0.6f, 0.6f, 1}, 1e-6f, "grad4 at 0.5 lies between the second and third stops");
    ExpectNear(v[9], {0.5f, 1, 0, 1}, 1e-6f, "rot2 turns counter-clockwise");
    // Over a transparent base the overlay keeps its own straight colour: 0.2 / 0.5.
    ExpectNear(v[10], {0.4f, 0, 0, 0.5f}, 1e-6f, "hudOver");
}

TEST_F(ShaderLibraryGLTest, HashesAndNoiseStayInTheirRanges) {
    // Each case folds 4096 values into (minimum, maximum) of its function.
    const auto v = Cases(R"(
float value( int i, int k )
{
    float x = float( k ) * 1.37 - 2000.0;
    vec2 p = vec2( x, float( k ) * 0.73 + 11.0 );
    if( i == 0 ) return hash11( x );
    if( i == 1 ) return hash21( p );
    if( i == 2 ) return hash22( p ).y;
    if( i == 3 ) return hash32( p ).z;
    if( i == 4 ) return vnoise( p * 0.05 );
    if( i == 5 ) return fbm2( p * 0.05 );
    if( i == 6 ) return 0.5 + 0.5 * snoise( vec3( p * 0.05, x * 0.01 ) );
    return ( fbm3( vec3( p * 0.05, x * 0.01 ) ) + 0.25 ) / 1.5;
}
vec4 probe( int i )
{
    float lo = 1e9, hi = -1e9;
    for( int k = 0; k < 4096; k++ ) { float h = value( i, k ); lo = min( lo, h ); hi = max( hi, h ); }
    return vec4( lo, hi, 0.0, 1.0 );
}
)",
                         8);
    const char* names[] = {"hash11", "hash21", "hash22", "hash32", "vnoise", "fbm2", "snoise", "fbm3"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(v[i][0], 0.0f) << names[i];
        EXPECT_LT(v[i][1], 1.0f) << names[i];
        EXPECT_LT(v[i][0], 0.01f) << names[i] << " spreads over the range";
        EXPECT_GT(v[i][1], 0.99f) << names[i] << " spreads over the range";
    }
    for (int i = 4; i < 8; ++i) {
        EXPECT_GE(v[i][0], 0.0f) << names[i];
        EXPECT_LE(v[i][1], 1.0f) << names[i];
        EXPECT_GT(v[i][1] - v[i][0], 0.3f) << names[i] << " varies";
    }
}

TEST_F(ShaderLibraryGLTest, SimplexNoiseIsCentredAndContinuous) {
    const auto v = Cases(R"(
vec4 probe( int i )
{
    // The mean over scattered points, and the largest step between points 0.001 apart along a
    // line through many cells.
    float sum = 0.0, worst = 0.0;
    for( int k = 0; k < 4000; k++ )
    {
        sum += snoise( ( hash32( vec2( float( k ), float( i ) ) ) - 0.5 ) * 400.0 );
        vec3 p = vec3( 0.37, 0.11, -0.53 ) * float( k ) * 0.0131 + float( i ) * 17.0;
        worst = max( worst, abs( snoise( p + vec3( 0.001 ) ) - snoise( p ) ) );
    }
    return vec4( 0.5 + sum / 4000.0, worst, 0.0, 1.0 );
}
)",
                         2);
    for (const Vec4& line : v) {
        EXPECT_NEAR(line[0], 0.5f, 0.03f) << "mean close to 0";
        EXPECT_LT(line[1], 0.05f) << "no jumps";
    }
}

TEST_F(ShaderLibraryGLTest, AccessorsClampAndPickTheirTextures) {
    // stateTex 4 x 2 and preTex 3 x 3: texel (x, y) holds (x / 8, y / 8, 0.5, 1).
    auto cells = [](int width, int height) {
        std::vector<float> rgba;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                rgba.insert(rgba.end(), {x / 8.0f, y / 8.0f, 0.5f, 1.0f});
        return rgba;
    };
    const GLuint state = Texture(4, 2, cells(4, 2));
    const GLuint pre = Texture(3, 3, cells(3, 3));
    GLuint echo[4];
    for (int i = 0; i < 4; ++i)
        echo[i] = Texture(1, 1, {0.1f * (i + 1), 0, 0, 1});
    const auto v = Cases(R"(
vec4 probe( int i )
{
    if( i == 0 ) return stateCell( vec2( 1.0, 1.0 ) );
    if( i == 1 ) return stateCell( vec2( -5.0, 0.99 ) );
    if( i == 2 ) return stateCell( vec2( 0.26, 0.49 ) );
    if( i == 3 ) return preCell( vec2( 7.0, 0.5 ) );
    if( i == 4 ) return stateAt( vec2( 3.0, -2.0 ) );
    if( i == 5 ) return vec4( echoAt( 0, vec2( 0.5 ) ).r, echoAt( 2, vec2( 0.5 ) ).r, echoAt( 7, vec2( 0.5 ) ).r, 1.0 );
    return vec4( echoAt( -1, vec2( 0.5 ) ).r, echoAt( 1, vec2( 9.0 ) ).r, 0.0, 1.0 );
}
)",
                         7, [&](const ProbeUniforms&) {
                             Bind("stateTex", state);
                             Bind("preTex", pre);
                             for (int i = 0; i < 4; ++i)
                                 Bind("echoTex" + std::to_string(i), echo[i]);
                         });
    ExpectNear(v[0], {3 / 8.0f, 1 / 8.0f, 0.5f, 1}, 0, "the last texel, not beyond it");
    ExpectNear(v[1], {0, 1 / 8.0f, 0.5f, 1}, 0, "clamped to the first column");
    ExpectNear(v[2], {1 / 8.0f, 0, 0.5f, 1}, 0, "floor( p * size )");
    ExpectNear(v[3], {2 / 8.0f, 1 / 8.0f, 0.5f, 1}, 0, "preCell");
    ExpectNear(v[4], {3 / 8.0f, 0, 0.5f, 1}, 0, "filtered reads clamp too");
    ExpectNear(v[5], {0.1f, 0.3f, 0.4f, 1}, 1e-6f, "echoAt: 0, 2 and any other index the oldest");
    ExpectNear(v[6], {0.4f, 0.2f, 0, 1}, 1e-6f, "echoAt -1 reads the oldest");
}

TEST_F(ShaderLibraryGLTest, InputAccessAndPersonMask) {
    // A 2 x 1 input: an opaque orange pixel and a transparent one that still holds colour.
    const GLuint input = Texture(2, 1, {0.8f, 0.4f, 0.2f, 1.0f, 0.3f, 0.3f, 0.3f, 0.0f});
    const std::string code = R"(
uniform float probeZero;
void main()
{
    vec2 uv = i_uv / maxUV;
    int i = int( gl_FragCoord.x );
    if( i == 0 ) fragColor = vec4( srcRGB( vec2( 0.9, 0.5 ) ), 1.0 );
    else if( i == 1 ) fragColor = vec4( srcRGB( vec2( 0.25, 0.5 ) ), 1.0 );
    else if( i == 2 ) fragColor = vec4( maskAt( vec2( 0.9, 0.5 ) ), maskAt( vec2( 0.25, 0.5 ) ), 0.0, 1.0 );
    else fragColor = srcPM( vec2( -3.0, 0.5 ) );
}
)";
    struct Case {
        float scope, maskSource, lumaKey;
        Vec4 mask;  // (transparent pixel, opaque pixel) in x, y
    };
    for (const Case& c : {Case{0, 1, 0.12f, {1, 1, 0, 1}}, Case{1, 0, 0.12f, {0, 1, 0, 1}},
                          Case{1, 1, 0.12f, {0, 1, 0, 1}}, Case{1, 1, 0.9f, {0, 0, 0, 1}}}) {
        const auto v = Render(
            code, 4, 1,
            [&](const ProbeUniforms& uniforms) {
                uniforms.scope.SetFloat(c.scope);
                uniforms.maskSource.SetFloat(c.maskSource);
                uniforms.lumaKey.SetFloat(c.lumaKey);
            },
            input);
        const std::string what = "Scope " + std::to_string(c.scope) + ", Mask_Source " +
                                 std::to_string(c.maskSource) + ", Luma_Key " + std::to_string(c.lumaKey);
        ExpectNear(v[0], {0, 0, 0, 1}, 0, "srcRGB of a transparent pixel is black");
        ExpectNear(v[1], {0.8f, 0.4f, 0.2f, 1}, 1e-6f, "srcRGB of an opaque pixel");
        ExpectNear(v[2], c.mask, 1e-6f, "maskAt, " + what);
        ExpectNear(v[3], {0.8f, 0.4f, 0.2f, 1}, 1e-6f, "srcPM clamps its coordinate");
    }
}

TEST_F(ShaderLibraryGLTest, FieldGradientOfTheChosenChannel) {
    // An 8 x 1 field: r falls and b rises by 1/8 a texel.
    std::vector<float> ramp;
    for (int x = 0; x < 8; ++x)
        ramp.insert(ramp.end(), {1.0f - x / 8.0f, 0.5f, x / 8.0f, 0.0f});
    const GLuint field = Texture(8, 1, ramp);
    const auto v = Cases(R"(
vec4 probe( int i )
{
    vec2 p = vec2( 4.5 / 8.0, 0.5 );
    return vec4( 0.5 + 0.25 * fieldGrad( p, i ), 0.5 + 0.25 * fieldGrad( p, 1 ).x, 1.0 );
}
)",
                         3, [&](const ProbeUniforms& uniforms) {
                             Bind("maskField", field);
                             uniforms.fieldTexel.SetVec2(1.0f / 8.0f, 1.0f);
                         });
    // Taps 1.5 texels out land on texels 6 and 3: a difference of 3/8 over 3/8.
    ExpectNear(v[0], {0.25f, 0.5f, 0.5f, 1}, 1e-6f, "r falls");
    ExpectNear(v[1], {0.5f, 0.5f, 0.5f, 1}, 1e-6f, "g is flat");
    ExpectNear(v[2], {0.75f, 0.5f, 0.5f, 1}, 1e-6f, "b rises");
}

TEST_F(ShaderLibraryGLTest, VolumeLightingKeepsFlatInputAndZeroAmounts) {
    // A full-frame mask field (mask and both blurs 1, constant luma), and an empty one.
    const GLuint fullFrame = Texture(1, 1, {1, 1, 1, 0.4f});
    const std::string code = R"(
void main()
{
    vec2 uv = i_uv / maxUV;
    vec3 col = vec3( uv.x, 0.3, 1.0 - uv.y );
    int row = int( gl_FragCoord.y );
    if( row == 0 ) fragColor = vec4( vol3D( col, uv, 1.0 ), 1.0 );
    else if( row == 1 ) fragColor = vol3DPM( vec4( col * 0.5, 0.5 ), uv, 1.0 );
    else if( row == 2 ) fragColor = vol3DPM( vec4( 0.0 ), uv, 1.0 );
    else fragColor = make3DPM( vec4( col * 0.6, 0.6 ), uv, 0.0, 0.0, 0.0 );
}
)";
    for (GLuint field : {fullFrame, zero}) {
        const auto v = Render(code, 8, 4, [&](const ProbeUniforms& uniforms) {
            Bind("maskField", field);
            uniforms.fieldTexel.SetVec2(1.0f / 8.0f, 1.0f / 4.0f);
        });
        for (int x = 0; x < 8; ++x) {
            const float u = (x + 0.5f) / 8.0f;
            const std::string where = (field == zero ? "empty field, x " : "full frame, x ") + std::to_string(x);
            for (int y = 0; y < 4; ++y) {
                const float v0 = 1.0f - (y + 0.5f) / 4.0f;
                const Vec4 straight{u, 0.3f, v0, 1.0f};
                const Vec4& got = v[static_cast<std::size_t>(y * 8 + x)];
                if (y == 0)
                    ExpectNear(got, straight, 1e-5f, "vol3D, " + where);
                if (y == 1)
                    ExpectNear(got, {u * 0.5f, 0.15f, v0 * 0.5f, 0.5f}, 1e-5f, "vol3DPM, " + where);
                if (y == 2)
                    ExpectNear(got, {0, 0, 0, 0}, 0, "vol3DPM of transparent, " + where);
                if (y == 3)
                    ExpectNear(got, {u * 0.6f, 0.18f, v0 * 0.6f, 0.6f}, 1e-5f, "make3DPM with zero amounts, " + where);
            }
        }
    }
}

TEST_F(ShaderLibraryGLTest, VolumeLightingChangesAKeyedEdgeOnlyWhenAsked) {
    // The left half is the person: a mask edge in the middle of the field.
    std::vector<float> edge;
    for (int x = 0; x < 8; ++x)
        edge.insert(edge.end(), {x < 4 ? 1.0f : 0.0f, x < 4 ? 1.0f : 0.0f, x < 4 ? 1.0f : 0.0f, 0.5f});
    const GLuint field = Texture(8, 1, edge);
    const std::string code = R"(
void main()
{
    vec2 uv = i_uv / maxUV;
    float amount = gl_FragCoord.y < 1.0 ? 0.001 : 1.0;
    fragColor = vec4( vol3D( vec3( 0.5 ), uv, amount ), 1.0 );
}
)";
    const auto v = Render(code, 8, 2, [&](const ProbeUniforms& uniforms) {
        Bind("maskField", field);
        uniforms.fieldTexel.SetVec2(1.0f / 8.0f, 1.0f);
    });
    for (int x = 0; x < 8; ++x)
        ExpectNear(v[static_cast<std::size_t>(x)], {0.5f, 0.5f, 0.5f, 1}, 0, "amount 0.001 leaves colour unlit");
    // Inside the person near the edge the surface tilts and the colour is relit; deep inside
    // (flat, occlusion-free) and outside the mask it stays as it was.
    for (int x : {2, 3})
        EXPECT_GT(std::fabs(v[static_cast<std::size_t>(8 + x)][0] - 0.5f), 0.02f) << "x " << x;
    for (int x : {0, 4, 5, 6, 7})
        ExpectNear(v[static_cast<std::size_t>(8 + x)], {0.5f, 0.5f, 0.5f, 1}, 1e-6f, "x " + std::to_string(x));
}

// ---------------------------------------------------------------- volume lighting on the CPU

struct V3 {
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
V3 operator+(V3 a, double k) { return {a.x + k, a.y + k, a.z + k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The guarded forms the library's calls are rewritten to.
V3 Normalize(V3 v) {
    const double l = std::sqrt(Dot(v, v));
    return l > 1e-20 ? v * (1.0 / l) : V3{0, 0, 1};
}
double Pow(double x, double y) { return std::pow(std::max(x, 1e-30), y); }
double Smooth(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
double Clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
V3 Mix(V3 a, V3 b, double t) { return a + (b - a) * t; }
double Luma(V3 c) { return Dot(c, {0.299, 0.587, 0.114}); }

// A mask field texture as `field` reads it with nearest filtering: coordinates clamped to the
// picture, the texel under them.
struct MaskField {
    int width, height;
    std::vector<float> rgba;
    Vec4 At(double u, double v) const {
        const int i = std::min(static_cast<int>(Clamp01(u) * width), width - 1);
        const int j = std::min(static_cast<int>(Clamp01(v) * height), height - 1);
        const float* t = &rgba[static_cast<std::size_t>(4 * (j * width + i))];
        return {t[0], t[1], t[2], t[3]};
    }
};

// The slopes of volume lighting two texels each way: of the body height 0.65 wide + 0.35 soft,
// of the mask, and of the luma (only where the mask is at least 0.2).
struct Slopes {
    Vec4 F;
    double body[2], mask[2], luma[2];
};
Slopes SlopesAt(const MaskField& field, double u, double v) {
    const double ex = 2.0 / field.width, ey = 2.0 / field.height;
    const Vec4 F = field.At(u, v), x1 = field.At(u + ex, v), x0 = field.At(u - ex, v), y1 = field.At(u, v + ey),
               y0 = field.At(u, v - ey);
    const auto height = [](const Vec4& s) { return 0.65 * s[2] + 0.35 * s[1]; };
    const bool onBody = F[0] >= 0.2f;
    return {F,
            {height(x1) - height(x0), height(y1) - height(y0)},
            {double(x1[0]) - x0[0], double(y1[0]) - y0[0]},
            {onBody ? double(x1[3]) - x0[3] : 0.0, onBody ? double(y1[3]) - y0[3] : 0.0}};
}

V3 Vol3D(V3 col, const MaskField& field, double u, double v, double amount) {
    if (!(amount > 0.001))
        return col;
    const Slopes s = SlopesAt(field, u, v);
    const V3 N = Normalize({-(7.0 * s.body[0] + 1.2 * s.mask[0] + 1.8 * s.luma[0]),
                            -(7.0 * s.body[1] + 1.2 * s.mask[1] + 1.8 * s.luma[1]), 1.0});
    const V3 Ld = Normalize({-0.45, 0.55, 0.7});
    const V3 Hv = Normalize(Ld + V3{0, 0, 1});
    const double flatD = 0.3 + Ld.z, flatS = Pow(Hv.z, 40.0);
    const double dif = (0.3 + Clamp01(Dot(N, Ld))) / flatD;
    const double rim = Pow(1.0 - Clamp01(N.z), 1.6);
    const double spc = std::max(Pow(Clamp01(Dot(N, Hv)), 40.0) - flatS, 0.0);
    const double ao = s.F[2] > 0.98f ? 1.0 : 0.55 + 0.45 * Smooth(0.0, 0.6, s.F[2]);
    const V3 lit = col * (dif * ao) + (col * 0.6 + 0.4) * (rim * 0.7) + V3{1, 1, 1} * (spc * 0.55);
    return Mix(col, lit, amount * Smooth(0.02, 0.25, s.F[0] + 0.5 * s.F[1]));
}

// make3DPM where its material edge is off (no tube), premultiplied in and out.
Vec4 Make3DPM(Vec4 fx, const MaskField& field, double u, double v, double relief, double shadow, double bvx,
              double bvy) {
    const Slopes s = SlopesAt(field, u, v);
    const V3 N = Normalize({-(7.5 * s.body[0] + 2.2 * s.luma[0]) * relief, -(7.5 * s.body[1] + 2.2 * s.luma[1]) * relief,
                            1.0});
    const V3 c = fx[3] > 1e-4f ? V3{fx[0] / fx[3], fx[1] / fx[3], fx[2] / fx[3]} : V3{0, 0, 0};
    const double cm = std::max({c.x, c.y, c.z});
    const V3 hue = cm > 1e-3 ? c * (1.0 / cm) : V3{1, 1, 1};
    const V3 Lk = Normalize({-0.45 - 0.5 * 1.6 * bvx, 0.62 - 0.5 * 1.6 * bvy, 0.62});
    const V3 Lr = Normalize({0.75, 0.25, -0.35}), Lf = Normalize({0.5, -0.3, 0.8});
    const double dk = std::max(Dot(N, Lk), 0.0), df = std::max(Dot(N, Lf), 0.0);
    const double wrapR = Clamp01((Dot(N, Lr) + 0.55) / 1.55);
    const double fres = Pow(1.0 - std::max(N.z, 0.0), 2.5);
    const V3 Hk = Normalize(Lk + V3{0, 0, 1});
    const double coat = Pow(std::max(Dot(N, Hk), 0.0), 110.0), broad = Pow(std::max(Dot(N, Hk), 0.0), 14.0);
    const double ao = 0.55 + 0.45 * Smooth(0.45, 0.92, s.F[2]);
    V3 lit = c * (V3{1.0, 0.96, 0.9} * dk + V3{0.75, 0.85, 1.0} * (df * 0.28) + 0.4) * ao +
             V3{1.0, 0.97, 0.92} * (coat * 0.95 + broad * 0.18) +
             Mix({0.65, 0.8, 1.0}, hue, 0.65) * (fres * wrapR * 0.9);
    lit = {1.0 - std::exp(-1.7 * lit.x), 1.0 - std::exp(-1.7 * lit.y), 1.0 - std::exp(-1.7 * lit.z)};
    const double grey = Luma(lit);
    lit = Mix({grey, grey, grey}, lit, 1.18);
    const V3 body = Mix(c, lit, Clamp01(1.1 * relief)) * fx[3];
    const double sh = Smooth(0.05, 0.55, field.At(u - 0.02, v + 0.032)[2]) * 0.55 +
                      Smooth(0.3, 0.6, field.At(u - 0.004, v + 0.006)[2]) * 0.35;
    // The shadow's coverage of the uncovered part, laid under the body with over().
    const double under = std::clamp(sh * shadow, 0.0, 0.9) * (1.0 - fx[3]);
    return {float(body.x), float(body.y), float(body.z), float(fx[3] + under * (1.0 - fx[3]))};
}

// The wrapper's last guard: every channel within 0..1, colour at most alpha.
Vec4 SafePM(Vec4 c) {
    const float a = std::clamp(c[3], 0.0f, 1.0f);
    return {std::clamp(c[0], 0.0f, a), std::clamp(c[1], 0.0f, a), std::clamp(c[2], 0.0f, a), a};
}

// The field of the lighting tests, 50 x 125 texels, one per output pixel: a body on the left
// (mask 1, wide blur 0.9 to 1, crossing the 0.98 of full occlusion-free depth), its edge at
// column 25 where the wide blur falls to 0.4 and below, a soft blur and a luma that vary. Its
// wide blur stays more than 0.22 from the tube's level line 0.675, so the studio tube stays off.
// The shadow's offsets are whole texels (0.02 = 1, 0.032 = 4) or clear of texel edges.
MaskField LightingField() {
    MaskField field{50, 125, {}};
    for (int j = 0; j < field.height; ++j)
        for (int i = 0; i < field.width; ++i) {
            const float u = (i + 0.5f) / field.width, v = (j + 0.5f) / field.height;
            const bool body = i < 25;
            field.rgba.insert(field.rgba.end(), {body ? 1.0f : 0.0f,
                                                 std::clamp(1.25f - 1.5f * u + 0.1f * v, 0.0f, 1.0f),
                                                 body ? 0.9f + 0.1f * v : 0.4f - 0.45f * (u - 0.5f),
                                                 0.3f + 0.5f * u * v});
        }
    return field;
}

// The effect's colour of the lighting tests at (u, v), premultiplied: opaque on and next to
// the body, half covered, then clear, where only the drop shadow shows.
Vec4 LightingColour(double u, double v) {
    const float a = u < 0.6 ? 1.0f : (u < 0.8 ? 0.5f : 0.0f);
    return {float(0.8 * u) * a, 0.5f * a, float(0.3 + 0.4 * v) * a, a};
}

const char* const kLightingColour = "vec4 lightingColour( vec2 uv ) { float a = uv.x < 0.6 ? 1.0 : ( uv.x < 0.8 ? 0.5 : 0.0 );\n"
                                    "  return vec4( 0.8 * uv.x, 0.5, 0.3 + 0.4 * uv.y, 1.0 ) * a; }\n";

// vol3D, make3DPM and the wrapper's studio stage with non-zero amounts over a known mask field
// and body velocity, against the formulas worked out here (and the final guard: the wrapper's
// after its studio stage, the probe's own as every effect's output ends in safePM): every pixel,
// tolerance 1/255
// (float read-back; the exponents up to 110 make float and double part in the fifth digit).
TEST_F(ShaderLibraryGLTest, VolumeAndStudioLightingOfAKnownMask) {
    const MaskField field = LightingField();
    const GLuint fieldTexture = Texture(field.width, field.height, field.rgba);
    struct Case {
        const char* what;
        const char* call;  // the probe's colour; `fx` is the effect's colour here
        double studio;     // the wrapper's Studio_3D
        double bvx, bvy;   // body velocity as the physics field stores it
        std::function<Vec4(double u, double v, Vec4 fx)> expected;
    };
    const auto volume = [&](double amount) {
        return [&field, amount](double u, double v, Vec4 fx) {
            const V3 c = fx[3] > 0.0f ? V3{fx[0] / fx[3], fx[1] / fx[3], fx[2] / fx[3]} : V3{0, 0, 0};
            const V3 lit = Vol3D(c, field, u, v, amount);
            return Vec4{float(lit.x * fx[3]), float(lit.y * fx[3]), float(lit.z * fx[3]), fx[3]};
        };
    };
    const auto studio = [&field](double relief, double shadow, double bvx, double bvy) {
        return [&field, relief, shadow, bvx, bvy](double u, double v, Vec4 fx) {
            return Make3DPM(fx, field, u, v, relief, shadow, bvx, bvy);
        };
    };
    const Case cases[] = {
        {"vol3DPM at 1", "vol3DPM( fx, uv, 1.0 )", 0.0, 0.0, 0.0, volume(1.0)},
        {"vol3DPM at 0.4", "vol3DPM( fx, uv, 0.4 )", 0.0, 0.0, 0.0, volume(0.4)},
        {"make3DPM, key light at rest", "make3DPM( fx, uv, 0.9, 0.0, 0.7 )", 0.0, 0.0, 0.0, studio(0.9, 0.7, 0, 0)},
        {"make3DPM, the key light turned by the body's motion", "make3DPM( fx, uv, 0.5, 0.0, 0.3 )", 0.0, 0.4, -0.25,
         studio(0.5, 0.3, 0.4, -0.25)},
        {"make3DPM, shadow capped at 0.9", "make3DPM( fx, uv, 0.0, 0.0, 2.5 )", 0.0, 0.0, 0.0, studio(0.0, 2.5, 0, 0)},
        {"Studio_3D 0.8 in the wrapper", "fx", 0.8, 0.1, 0.2, studio(0.72, 0.56, 0.1, 0.2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GLuint body = Texture(1, 1, {float(c.bvx), float(c.bvy), 0.0f, 0.0f});
        const std::string code = std::string(kLightingColour) +
                                 "void main() { vec2 uv = i_uv / maxUV; vec4 fx = lightingColour( uv );\n"
                                 "  fragColor = safePM( " + c.call + " ); }\n";
        const auto pixels = Render(code, field.width, field.height, [&](const ProbeUniforms& uniforms) {
            Bind("maskField", fieldTexture);
            Bind("physField", body);
            uniforms.fieldTexel.SetVec2(1.0f / field.width, 1.0f / field.height);
            uniforms.studio3D.SetFloat(float(c.studio));
        });
        int bad = 0, relit = 0;
        double largest = 0.0;
        for (int j = 0; j < field.height; ++j)
            for (int i = 0; i < field.width; ++i) {
                const double u = (i + 0.5) / field.width, v = (j + 0.5) / field.height;
                const Vec4 fx = LightingColour(u, v);
                const Vec4 want = SafePM(c.expected(u, v, fx));
                const Vec4& got = pixels[static_cast<std::size_t>(j * field.width + i)];
                relit += std::fabs(want[0] - fx[0]) + std::fabs(want[3] - fx[3]) > 0.05;
                for (int k = 0; k < 4; ++k) {
                    const double d = std::fabs(double(got[k]) - want[k]);
                    largest = std::max(largest, d);
                    if (d > 1.0 / 255.0 && bad++ < 4)
                        ADD_FAILURE() << "pixel " << i << "," << j << " channel " << k << ": " << got[k] << " against "
                                      << want[k];
                }
            }
        EXPECT_EQ(bad, 0) << "largest difference " << largest;
        EXPECT_GT(relit, 200) << "the case changes too little of the picture to show anything";
    }
}

TEST_F(ShaderLibraryGLTest, BrandKitDrawsNothingWhileItsUniformsAreZero) {
    const auto v = Cases(R"(
vec4 probe( int i )
{
    vec2 P = vec2( 0.3, 0.4 );
    if( i == 0 ) return brandScreen( vec4( 0.2, 0.3, 0.4, 0.5 ), vec2( 0.05, 0.95 ) );
    if( i == 1 ) return vec4( brandL( 0, P, vec2( 0.0 ), 0.1 ), brandR( 0, P, P, 0.1 ), brandC( 3, P, P, 0.1 ), 1.0 );
    if( i == 2 ) return vec4( brandLB( 0, P, vec2( 0.0 ), 0.1, 1.0 ), brandRB( 0, P, P, 0.1, 1.0 ), brandW( 0 ), 1.0 );
    return brandLogoAt( P, vec2( 0.0 ), 1.0 ) + brandLogoBeside( P, vec2( 0.0 ), 1.0 )
         + vec4( 0.0, 0.0, brandLogoGap( 1.0 ), 1.0 );
}
)",
                         4);
    ExpectNear(v[0], {0.2f, 0.3f, 0.4f, 0.5f}, 0, "brandScreen returns its input");
    ExpectNear(v[1], {0, 0, 0, 1}, 0, "text lines");
    ExpectNear(v[2], {0, 0, 0, 1}, 0, "bold lines and widths");
    ExpectNear(v[3], {0, 0, 0, 1}, 0, "logo");
}

// The wrapper's inertia stage: the effect samples where the body was, within limits.
TEST_F(ShaderLibraryGLTest, InertiaDisplacesTheSamplingCoordinate) {
    // The shift of fxUV against the undisplaced fxUV0, scaled by 10 around 0.5.
    const std::string code = R"(
void main() { fragColor = vec4( vec2( 0.5 ) + 10.0 * ( fxUV - fxUV0 ), 0.0, 1.0 ); }
)";
    // The main pass reads the displacement prepared by the inertia prefilter (unit 15); the
    // physics field's own displacement is not read there.
    struct Case {
        float displacement;  // prepared displacement, x only
        float inertia;
        float shift;         // expected fxUV.x - fxUV0.x
    };
    for (const Case& c : {Case{0.001f, 1, 0},        // below the rest threshold
                          Case{0.3f, 0, 0},          // Inertia 0
                          Case{0.3f, 1, -0.02f},     // clamped to 0.02
                          Case{0.3f, 2, -0.04f},     // times Inertia
                          Case{0.01f, 1, -0.01f}}) {
        const GLuint phys = Texture(1, 1, {0, 0, 0.3f, 0});
        const GLuint prepared = Texture(1, 1, {c.displacement, 0, 0, 0});
        const auto v = Render(code, 4, 4, [&](const ProbeUniforms& uniforms) {
            Bind("physField", phys);
            Bind("inertiaField", prepared);
            uniforms.inertia.SetFloat(c.inertia);
        });
        for (const Vec4& pixel : v)
            ExpectNear(pixel, {0.5f + 10 * c.shift, 0.5f, 0, 1}, 1e-5f,
                       "displacement " + std::to_string(c.displacement) + ", Inertia " + std::to_string(c.inertia));
    }
}

}  // namespace
