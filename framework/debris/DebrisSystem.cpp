#include "framework/debris/DebrisSystem.h"

#include <algorithm>
#include <limits>
#include <string>

#include "embedded/vyrfx.h"
#include "ffglex/GLLoader.h"
#include "ffglex/GpuChecks.h"
#include "ffglex/ScopedBindings.h"
#include "framework/TextureUnits.h"
#include "framework/passes/PassSupport.h"

namespace vyrfx {

namespace {

// What a debris program draws: the whole target, two triangles per tile of the output, or one
// quad per piece (whose vertex stage projects the pieces too).
enum class Geometry { Screen, Tiles, Pieces };

// Each debris program is the shared head and the pieces' hash followed by its own text; the
// programs that look at the pieces share their projection in between, after any definitions of
// the program's own. The compile is started in the background where the driver compiles there.
bool StartDebrisProgram(ffglex::ShaderProgram& program, const char* body, bool projected, Geometry geometry,
                          const std::string& definitions = "") {
    const std::string source = std::string(embedded::DebrisCommon_glsl) + embedded::DebrisHash_glsl + definitions +
                               (projected ? embedded::DebrisProjection_glsl : "") + body;
    switch (geometry) {
    case Geometry::Tiles:
        return program.CompileInBackground(embedded::DebrisTileQuad_vert_glsl, nullptr, source.c_str());
    case Geometry::Pieces: {
        const std::string vertex = "#version 410 core\n" + std::string(embedded::DebrisHash_glsl) + definitions +
                                   embedded::DebrisProjection_glsl + embedded::DebrisPiece_vert_glsl;
        return program.CompileInBackground(vertex.c_str(), nullptr, source.c_str());
    }
    case Geometry::Screen:
        break;
    }
    return program.CompileInBackground(embedded::Fullscreen_vert_glsl, nullptr,
                                       fxpass::FrameworkFragment(source.c_str()).c_str());
}

// The debris programs by what they read and set.
enum class DebrisProgram { Simulation, Atlas, Frame, Clear, Composite, Draw, Shadow, Bin, ShadowBin };

// The composite for a shape: 0 colour only, 1 glow only, 2 both.
int CompositeIndex(int shapeIndex) {
    const DebrisLayers layers = DebrisShapeLayers(shapeIndex);
    return (layers.covers ? 1 : 0) + (layers.glows ? 2 : 0) - 1;
}

// Blending into the accumulators for the length of a block, by draw buffer: the first "over"
// (premultiplied) for the pieces' colour, the second added light for their glow. Both draw
// buffers' functions are put back afterwards, whatever the host left there, and blending is
// off again, as the pass state has it.
class ScopedAccumulatorBlending {
public:
    static constexpr GLuint kBuffers = 2;

    ScopedAccumulatorBlending() {
        for (GLuint buffer = 0; buffer < kBuffers; ++buffer)
            for (int k = 0; k < 6; ++k)
                glGetIntegeri_v(kQueries[k], buffer, &saved[buffer][k]);
        glEnable(GL_BLEND);
        glBlendEquationi(0, GL_FUNC_ADD);
        glBlendFunci(0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquationi(1, GL_FUNC_ADD);
        glBlendFunci(1, GL_ONE, GL_ONE);
    }
    ~ScopedAccumulatorBlending() {
        glDisable(GL_BLEND);
        for (GLuint buffer = 0; buffer < kBuffers; ++buffer) {
            const GLint* s = saved[buffer];
            glBlendFuncSeparatei(buffer, GLenum(s[0]), GLenum(s[1]), GLenum(s[2]), GLenum(s[3]));
            glBlendEquationSeparatei(buffer, GLenum(s[4]), GLenum(s[5]));
        }
    }
    ScopedAccumulatorBlending(const ScopedAccumulatorBlending&) = delete;
    ScopedAccumulatorBlending& operator=(const ScopedAccumulatorBlending&) = delete;

private:
    static constexpr GLenum kQueries[6] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,      GL_BLEND_SRC_ALPHA,
                                           GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};
    GLint saved[kBuffers][6] = {};
};

// Draws `instances` times `vertices` vertices from `first` on as `mode` from a vertex array
// without attributes (the vertex stage makes them from their numbers), with the program, its
// textures and uniforms.
template <typename SetUniforms>
void DrawNumbered(ffglex::ShaderProgram& program, GLuint vertexArray, GLenum mode, GLint first, GLsizei vertices,
                  GLsizei instances, const fxpass::TextureSet& textures, SetUniforms&& setUniforms) {
    ffglex::ScopedProgramBinding programBinding(program.GetGLID());
    fxpass::BindTextures(textures);
    setUniforms(program);
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(vertexArray);
    ffglex::ReportFeedbackLoops();
    glDrawArraysInstanced(mode, first, vertices, instances);
    glBindVertexArray(static_cast<GLuint>(previous));
    fxpass::UnbindTextures(textures);
}

// The uniforms of every debris program, resolved for its kind: a uniform another kind reads is
// simply absent (-1), one its own kind reads is required. The samplers have one unit each,
// whichever program reads them (TextureUnits.h).
struct DebrisUniforms {
    // The simulation.
    ffglex::Uniform useMotion, dt, amount, inertia, seed, stage;
    ffglex::Uniform mG, mTau, mInherit, mPop, mSpin, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy, mRest, mFric,
        mCollide, mFloor;
    // The pieces' projection (aspect also the simulation's and the atlas's).
    ffglex::Uniform aspect, lastDt, mStretch, mExpand, mFlutA, binTile;
    // Their look (mLife also the simulation's).
    ffglex::Uniform ptime, mLife, mTwinkle, mAdditive, mQuant, mFlutW, inFront;
    // Where the pieces and tiles land.
    ffglex::Uniform outSize, bandClip, tileOrigin, bandBottom;

    // What a piece program reads depends on its shape too: the frame, the atlas, the clock, the
    // twinkle and the additive glow only some shapes draw with, and the binning and the shadows
    // take less of the projection than the drawing does. Those are optional.
    void Resolve(ffglex::UniformResolver& r, DebrisProgram kind, DebrisLayers layers = {true, true}) {
        using K = DebrisProgram;
        const bool simulation = kind == K::Simulation;
        const bool pieces = kind == K::Draw || kind == K::Shadow || kind == K::Bin || kind == K::ShadowBin;
        const bool tiles = kind == K::Clear || kind == K::Composite;
        const bool draw = kind == K::Draw;
        const auto get = [&r](const char* name, bool required) {
            return required ? r.Required(name) : r.Optional(name);
        };
        const auto sampler = [&r](const char* name, GLuint unit, bool required) {
            if (required)
                r.Sampler(name, unit);
            else
                r.OptionalSampler(name, unit);
        };

        sampler("fxTex", kDebrisFrameUnit, simulation || kind == K::Atlas || kind == K::Frame || kind == K::Composite);
        r.OptionalSampler("atlasTex", kDebrisAtlasUnit);
        sampler("prevAtlas", kDebrisAtlasUnit, kind == K::Atlas);
        static const char* const kStates[4] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};
        for (GLuint i = 0; i < 4; ++i)
            sampler(kStates[i], kDebrisFirstStateUnit + i,
                    simulation || pieces || (kind == K::Atlas && (i == 0 || i == 2)));
        sampler("tileTex", kDebrisTileMapUnit, tiles || kind == K::Frame);
        sampler("physTex", kDebrisBodyUnit, simulation);
        sampler("fieldTex", kDebrisFieldUnit, simulation);
        sampler("motionTex", kDebrisMotionUnit, simulation);
        // The composite reads the accumulators of the layers its shape has.
        sampler("frontTex", kDebrisFrontUnit, kind == K::Composite && layers.covers);
        sampler("backTex", kDebrisBackUnit, kind == K::Composite && layers.covers);
        sampler("glowFrontTex", kDebrisGlowFrontUnit, kind == K::Composite && layers.glows);
        sampler("glowBackTex", kDebrisGlowBackUnit, kind == K::Composite && layers.glows);
        sampler("shadowTex", kDebrisShadowUnit, kind == K::Composite);

        useMotion = get("useMotion", simulation);
        dt = get("dt", simulation);
        amount = get("amount", simulation);
        inertia = get("inertia", simulation);
        seed = get("seed", simulation);
        stage = get("stage", simulation);
        mG = get("mG", simulation);
        mTau = get("mTau", simulation);
        mInherit = get("mInherit", simulation);
        mPop = get("mPop", simulation);
        mSpin = get("mSpin", simulation);
        mSizeMin = get("mSizeMin", simulation);
        mSizeMax = get("mSizeMax", simulation);
        mSpawn = get("mSpawn", simulation);
        mDrip = get("mDrip", simulation);
        mTurb = get("mTurb", simulation);
        mSizeBy = get("mSizeBy", simulation);
        mRest = get("mRest", simulation);
        mFric = get("mFric", simulation);
        mCollide = get("mCollide", simulation);
        mFloor = get("mFloor", simulation);

        aspect = get("aspect", simulation || kind == K::Atlas || pieces);
        lastDt = get("lastDt", draw);
        mStretch = get("mStretch", draw);
        mExpand = get("mExpand", draw);
        mFlutA = get("mFlutA", draw);
        binTile = get("binTile", tiles || kind == K::Frame || kind == K::Bin || kind == K::ShadowBin);

        ptime = r.Optional("ptime");
        mLife = get("mLife", simulation || draw);
        mTwinkle = r.Optional("mTwinkle");
        mAdditive = r.Optional("mAdditive");
        mQuant = get("mQuant", draw);
        mFlutW = get("mFlutW", draw);
        inFront = get("inFront", draw);

        outSize = get("outSize", pieces || tiles);
        bandClip = get("bandClip", pieces || tiles);
        tileOrigin = get("tileOrigin", kind == K::Frame || kind == K::Composite);
        bandBottom = get("bandBottom", kind == K::Composite);
    }
};

void SendMaterial(const DebrisUniforms& u, const DebrisMaterial& m, float collide, float ground) {
    u.mG.SetFloat(m.mG);
    u.mTau.SetFloat(m.mTau);
    u.mInherit.SetFloat(m.mInherit);
    u.mPop.SetFloat(m.mPop);
    u.mSpin.SetFloat(m.mSpin);
    u.mLife.SetFloat(m.mLife);
    u.mSizeMin.SetFloat(m.mSizeMin);
    u.mSizeMax.SetFloat(m.mSizeMax);
    u.mSpawn.SetFloat(m.mSpawn);
    u.mDrip.SetFloat(m.mDrip);
    u.mTurb.SetFloat(m.mTurb);
    u.mSizeBy.SetFloat(m.mSizeBy);
    u.mRest.SetFloat(m.mRest);
    u.mFric.SetFloat(m.mFric);
    u.mCollide.SetFloat(collide * m.mCollide);
    u.mFloor.SetFloat(ground);
}

// What the pieces' projection and the tiles read.
void SendProjection(const DebrisUniforms& u, const DebrisMaterial& m, float aspect, float dt) {
    u.aspect.SetFloat(aspect);
    u.lastDt.SetFloat(dt);
    u.mStretch.SetFloat(m.mStretch);
    u.mExpand.SetFloat(m.mExpand);
    u.mFlutA.SetFloat(m.mFlutA);
    u.binTile.SetInt(DebrisSystem::kBinTile);
}

void SendLook(const DebrisUniforms& u, const DebrisMaterial& m) {
    u.mLife.SetFloat(m.mLife);
    u.mTwinkle.SetFloat(m.mTwinkle);
    u.mAdditive.SetFloat(m.mAdditive);
    u.mQuant.SetFloat(m.mQuant);
    u.mFlutW.SetFloat(m.mFlutW);
}

// What every piece program reads: the projection, the look, the output, the band and the clock.
void SendPieces(const DebrisUniforms& u, const DebrisMaterial& material, float aspect, float dt,
                const GLint viewport[4], const float clip[2], float pieceClock) {
    SendProjection(u, material, aspect, dt);
    SendLook(u, material);
    u.outSize.SetVec2(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
    u.ptime.SetFloat(pieceClock);
    u.bandClip.SetVec2(clip[0], clip[1]);
}

// True when a blit of the frame into the viewport gives exactly the pixels the frame program
// draws there, and pixels written again count once: the same size (no filtering), and nothing
// of the host's output state that a draw meets and a blit does not, or that a second write
// would meet again (blending, logic op, tests, culling, masks, further draw buffers).
bool BlitMatchesDraw(int width, int height, const GLint viewport[4]) {
    if (width != viewport[2] || height != viewport[3])
        return false;
    for (const GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_COLOR_LOGIC_OP,
                                    GL_RASTERIZER_DISCARD, GL_FRAMEBUFFER_SRGB, GL_SAMPLE_ALPHA_TO_COVERAGE})
        if (glIsEnabled(capability))
            return false;
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLint sampleBuffers = 0, secondBuffer = GL_NONE, polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glGetIntegerv(GL_DRAW_BUFFER1, &secondBuffer);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    return mask[0] && mask[1] && mask[2] && mask[3] && sampleBuffers == 0 && secondBuffer == GL_NONE &&
           polygonMode[0] == GL_FILL;
}

}  // namespace

template <typename SetUniforms>
void DebrisSystem::DrawPieces(ffglex::ShaderProgram& program, const fxpass::TextureSet& textures,
                              SetUniforms&& setUniforms) const {
    DrawNumbered(program, numberedVertices, GL_TRIANGLE_FAN, 0, kOctagonCorners, kPieces, textures, setUniforms);
}

template <typename SetUniforms>
void DebrisSystem::DrawTiles(ffglex::ShaderProgram& program, fxpass::TextureSet textures, const GLint viewport[4],
                             const TileRows& rows, SetUniforms&& setUniforms) const {
    textures.Add({kDebrisTileMapUnit, tileMap.GetTexture()});
    const GLsizei perRow = 6 * tileMap.GetWidth();
    DrawNumbered(program, numberedVertices, GL_TRIANGLES, perRow * rows.first, perRow * rows.count, 1, textures,
                 [&](ffglex::ShaderProgram& p) {
                     const DebrisUniforms& u = setUniforms(p);
                     u.binTile.SetInt(kBinTile);
                     u.outSize.SetVec2(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
                     u.bandClip.SetVec2(rows.clip[0], rows.clip[1]);
                 });
}

bool DebrisSystem::PreparePrograms(int shape, bool wait) { return BuildPrograms(ShapeIndex(shape), wait); }

bool DebrisSystem::BuildPrograms(int shapeIndex, bool wait) {
    ffglex::ShaderProgram& drawProgram = drawPrograms[shapeIndex];
    ffglex::ShaderProgram& scaledComposite = compositePrograms[0][CompositeIndex(shapeIndex)];
    ffglex::ShaderProgram& sameSizeComposite = compositePrograms[1][CompositeIndex(shapeIndex)];
    if (simulationProgram.IsReady() && atlasProgram.IsReady() && framePrograms[0].IsReady() &&
        framePrograms[1].IsReady() && clearProgram.IsReady() &&
        scaledComposite.IsReady() && sameSizeComposite.IsReady() && shadowProgram.IsReady() &&
        shadowBinProgram.IsReady() && drawProgram.IsReady() && binPrograms[shapeIndex].IsReady())
        return true;
    if (buildFailed)
        return false;
    const std::string shape = "#define DEBRIS_SHAPE " + std::to_string(shapeIndex) + "\n";
    const std::string layers = std::string(DebrisShapeLayers(shapeIndex).covers ? "#define DEBRIS_COVERS\n" : "") +
                               (DebrisShapeLayers(shapeIndex).glows ? "#define DEBRIS_GLOWS\n" : "");
    // Programs not made yet are started, at most kProgramStartsPerFrame a frame: a compile
    // shares the machine with the frame's own work (in the frame itself where the driver
    // compiles serially), and a dozen begun together would all land on one or two frames. One
    // compiling in the background is asked whether it is done from the next frame on, unless
    // waited for. Until all are ready the frame goes without debris.
    bool allReady = true, failed = false;
    int startsLeft = wait ? std::numeric_limits<int>::max() : kProgramStartsPerFrame;
    const auto build = [&](ffglex::ShaderProgram& program, const char* body, bool projected, Geometry geometry,
                           const std::string& definitions = "") {
        if (failed)
            return;
        const bool startNow = !program.IsReady() && !program.IsPending();
        if (startNow && startsLeft == 0) {
            allReady = false;
            return;
        }
        if (startNow && !StartDebrisProgram(program, body, projected, geometry, definitions)) {
            failed = true;
            return;
        }
        if (startNow) {
            --startsLeft;
            ++programsStarted;
        }
        if (program.IsPending() && (wait || !startNow))
            failed = !(wait ? program.Wait() : program.Poll()) && !program.IsPending();
        allReady = allReady && program.IsReady();
    };
    build(simulationProgram, embedded::DebrisSimulation_glsl, false, Geometry::Screen);
    build(atlasProgram, embedded::DebrisAtlas_glsl, false, Geometry::Screen);
    build(framePrograms[0], embedded::DebrisFrame_glsl, false, Geometry::Screen);
    build(framePrograms[1], embedded::DebrisFrame_glsl, false, Geometry::Screen, "#define DEBRIS_SAME_SIZE\n");
    build(clearProgram, embedded::DebrisClear_glsl, false, Geometry::Tiles);
    build(scaledComposite, embedded::DebrisComposite_glsl, false, Geometry::Tiles, layers);
    build(sameSizeComposite, embedded::DebrisComposite_glsl, false, Geometry::Tiles,
          layers + "#define DEBRIS_SAME_SIZE\n");
    build(shadowProgram, embedded::DebrisShadow_glsl, true, Geometry::Pieces, "#define DEBRIS_SHADOW\n");
    build(shadowBinProgram, embedded::DebrisBin_glsl, false, Geometry::Pieces,
          "#define DEBRIS_SHADOW\n#define DEBRIS_BIN\n");
    build(drawProgram, embedded::DebrisDraw_glsl, true, Geometry::Pieces, shape);
    build(binPrograms[shapeIndex], embedded::DebrisBin_glsl, false, Geometry::Pieces, shape + "#define DEBRIS_BIN\n");
    if (!failed && allReady) {
        // Ready: each program's handles are resolved now, its samplers set to their units.
        using K = DebrisProgram;
        const DebrisLayers layers = DebrisShapeLayers(shapeIndex);
        simulationProgram.Handles<DebrisUniforms>(K::Simulation);
        atlasProgram.Handles<DebrisUniforms>(K::Atlas);
        for (ffglex::ShaderProgram& program : framePrograms)
            program.Handles<DebrisUniforms>(K::Frame);
        clearProgram.Handles<DebrisUniforms>(K::Clear);
        scaledComposite.Handles<DebrisUniforms>(K::Composite, layers);
        sameSizeComposite.Handles<DebrisUniforms>(K::Composite, layers);
        shadowProgram.Handles<DebrisUniforms>(K::Shadow);
        shadowBinProgram.Handles<DebrisUniforms>(K::ShadowBin);
        drawProgram.Handles<DebrisUniforms>(K::Draw);
        binPrograms[shapeIndex].Handles<DebrisUniforms>(K::Bin);
    }
    if (!failed)
        return allReady;
    ReleasePrograms();
    buildFailed = true;
    return false;
}

bool DebrisSystem::StateTargetsExist() const {
    for (int copy = 0; copy < 2; ++copy) {
        for (const ffglex::RenderTarget& target : stages[copy])
            if (!target.GetFramebuffer())
                return false;
        if (!atlas[copy].GetFramebuffer())
            return false;
    }
    return true;
}

bool DebrisSystem::CreateStateTargets() {
    // All ten or none: a set left incomplete by a failure is made again from scratch.
    ReleaseStateTargets();
    for (int copy = 0; copy < 2; ++copy) {
        for (ffglex::RenderTarget& target : stages[copy])
            if (!target.Create(kPieces, 1, GL_RGBA32F)) {
                ReleaseStateTargets();
                return false;
            }
        if (!atlas[copy].Create(kAtlasWidth, kAtlasHeight, GL_RGBA8)) {
            ReleaseStateTargets();
            return false;
        }
    }
    // Every piece starts dead, every tile empty.
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const auto clear = [&zero](const ffglex::RenderTarget& target) {
        ffglex::ScopedFramebufferBinding binding(target.GetFramebuffer());
        glClearBufferfv(GL_COLOR, 0, zero);  // leaves the host's clear colour alone
    };
    for (int copy = 0; copy < 2; ++copy) {
        for (const ffglex::RenderTarget& target : stages[copy])
            clear(target);
        clear(atlas[copy]);
    }
    return true;
}

void DebrisSystem::ReleaseStateTargets() {
    for (int copy = 0; copy < 2; ++copy) {
        for (ffglex::RenderTarget& target : stages[copy])
            target.Release();
        atlas[copy].Release();
    }
}

bool DebrisSystem::PrepareOutputTargets(int outputWidth, int outputHeight, int rows, DebrisLayers layers) {
    const int columns = (outputWidth + kBinTile - 1) / kBinTile;
    const int tileRows = (outputHeight + kBinTile - 1) / kBinTile;
    const bool needed[kAccumulators] = {layers.covers, layers.covers, layers.glows, layers.glows, true};
    bool ready = tileMap.GetFramebuffer() && tileMap.GetWidth() == columns && tileMap.GetHeight() == tileRows;
    for (int k = 0; k < kAccumulators; ++k)
        ready = ready && (needed[k] ? accumulators[k].GetWidth() == outputWidth && accumulators[k].GetHeight() == rows
                                    : !accumulators[k].GetFramebuffer());
    if (ready)
        return true;
    ReleaseOutputTargets();
    if (numberedVertices == 0)
        glGenVertexArrays(1, &numberedVertices);
    bool made = numberedVertices != 0 && tileMap.Create(columns, tileRows, GL_R8) && accumulation.Create();
    for (int k = 0; k < kAccumulators; ++k)
        made = made && (!needed[k] || accumulators[k].Create(outputWidth, rows, k == kShadow ? GL_R16F : GL_RGBA16F));
    if (made) {
        ffglex::ScopedFramebufferBinding binding(accumulation.Get());
        for (int k = 0; k < kAccumulators; ++k)
            glFramebufferTexture2D(GL_FRAMEBUFFER, Attachment(k), GL_TEXTURE_2D, accumulators[k].GetTexture(), 0);
        made = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!made)
        ReleaseOutputTargets();
    return made;
}

void DebrisSystem::ReleaseOutputTargets() {
    tileMap.Release();
    if (numberedVertices != 0 && ffglex::MayDeleteGLObjects())
        glDeleteVertexArrays(1, &numberedVertices);
    numberedVertices = 0;
    for (ffglex::RenderTarget& target : accumulators)
        target.Release();
    accumulation.Release();
}

bool DebrisSystem::Prepare(int newWidth, int newHeight, int outputWidth, int outputHeight, int shape, double now) {
    if (newWidth <= 0 || newHeight <= 0 || outputWidth <= 0 || outputHeight <= 0)
        return false;
    if (!BuildPrograms(ShapeIndex(shape), false))
        return false;
    // A target that could not be made is asked for again a second later, not every frame: a
    // driver out of memory may take long to say so.
    if (allocationFailed && now >= failedAt && now < failedAt + 1.0)
        return false;
    const DebrisLayers layers = DebrisShapeLayers(ShapeIndex(shape));
    const int rows = DebrisBandRows(outputWidth, outputHeight, newWidth, newHeight, layers, bandRowsLimit);
    allocationFailed = !SharedTargetPool::AcquireShared(effectTarget, newWidth, newHeight) ||
                       (!StateTargetsExist() && !CreateStateTargets()) ||
                       !PrepareOutputTargets(outputWidth, outputHeight, rows, layers);
    if (allocationFailed) {
        failedAt = now;
        ReleaseFrameTargets();
        return false;
    }
    // The pieces do not depend on the picture size: a new size keeps them.
    width = newWidth;
    height = newHeight;
    return true;
}

void DebrisSystem::ReleaseFrameTargets() {
    SharedTargetPool::ReleaseShared(effectTarget);
    ReleaseOutputTargets();
}

float DebrisSystem::Aspect() const {
    return height < 1 ? 1.7778f : static_cast<float>(width) / static_cast<float>(height);
}

void DebrisSystem::Simulate(const ffglex::ScreenQuad& quad, const DebrisStep& step) {
    pieceClock = AdvancePieceClock(pieceClock, step.dt);
    ++frameCounter;
    const float seed = DebrisSeed(frameCounter);
    const float aspect = Aspect();
    const int next = 1 - current;

    fxpass::TextureSet textures = CurrentPieces();
    textures.Add({kDebrisFrameUnit, effectTarget->target.GetTexture()});
    textures.Add({kDebrisBodyUnit, step.bodyTexture});
    textures.Add({kDebrisFieldUnit, step.fieldTexture});
    textures.Add({kDebrisMotionUnit, step.motionTexture});
    // One pass per stage texture: every pass computes the same step and keeps its own four values.
    for (int stage = 0; stage < kStages; ++stage)
        fxpass::DrawPass(simulationProgram, stages[next][stage], quad, textures, [&](ffglex::ShaderProgram& p) {
            const DebrisUniforms& u = p.Handles<DebrisUniforms>(DebrisProgram::Simulation);
            u.useMotion.SetFloat(step.useMotion ? 1.0f : 0.0f);
            SendMaterial(u, *step.material, step.collide, step.ground);
            u.dt.SetFloat(step.dt);
            u.amount.SetFloat(step.amount);
            u.inertia.SetFloat(step.inertia);
            u.seed.SetFloat(seed);
            u.stage.SetFloat(static_cast<float>(stage));
            u.aspect.SetFloat(aspect);
        });
}

void DebrisSystem::Draw(const ffglex::ScreenQuad& quad, const DebrisMaterial& material, float dt,
                        const GLint viewport[4], ffglex::ScopedPassState& passState) {
    const int next = 1 - current;
    const float aspect = Aspect();
    const GLuint frame = effectTarget->target.GetTexture();
    fxpass::DrawPass(atlasProgram, atlas[next], quad,
                     {{kDebrisFrameUnit, frame},
                      {kDebrisAtlasUnit, atlas[current].GetTexture()},
                      {kDebrisFirstStateUnit, stages[next][0].GetTexture()},
                      {kDebrisFirstStateUnit + 2, stages[next][2].GetTexture()}},
                     [aspect](ffglex::ShaderProgram& p) {
                         p.Handles<DebrisUniforms>(DebrisProgram::Atlas).aspect.SetFloat(aspect);
                     });
    current = next;
    drawnShape = ShapeIndex(material.mShape);
    Bin(material, dt, viewport);

    // With the host's output state, the tiles without a piece get the frame alone, then band by
    // band the others get the frame and the pieces, drawn into the accumulators for that band
    // just before: every output pixel is written once, so blending, a logic op or a mask the
    // host left on applies once. Where nothing of the kind is on, copying the whole frame and
    // drawing the marked tiles over it leaves the same pixels, and a copy costs a software
    // rasteriser far less than a draw.
    passState.RestoreOutputState();
    if (BlitMatchesDraw(width, height, viewport)) {
        GLint previousRead = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, effectTarget->target.GetFramebuffer());
        glBlitFramebuffer(0, 0, width, height, viewport[0], viewport[1], viewport[0] + width, viewport[1] + height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    } else {
        const bool sameSize = width == viewport[2] && height == viewport[3];
        fxpass::DrawWithTextures(framePrograms[sameSize], quad,
                                 {{kDebrisFrameUnit, frame}, {kDebrisTileMapUnit, tileMap.GetTexture()}},
                                 [&](ffglex::ShaderProgram& p) {
                                     const DebrisUniforms& u = p.Handles<DebrisUniforms>(DebrisProgram::Frame);
                                     u.tileOrigin.SetVec2(static_cast<float>(viewport[0]),
                                                          static_cast<float>(viewport[1]));
                                     u.binTile.SetInt(kBinTile);
                                 });
    }
    const int rows = BandRows();
    for (int bottom = 0; bottom < viewport[3]; bottom += rows) {
        // Band heights are whole tiles, but for a single band as high as the output.
        TileRows band{bottom / kBinTile, (std::min(rows, viewport[3] - bottom) + kBinTile - 1) / kBinTile,
                      {static_cast<float>(viewport[3]) / static_cast<float>(rows),
                       static_cast<float>(viewport[3] - 2 * bottom) / static_cast<float>(rows) - 1.0f}};
        passState.UsePassState();
        Accumulate(material, dt, viewport, band);
        passState.RestoreOutputState();
        band.clip[0] = 1.0f;
        band.clip[1] = 0.0f;
        Composite(viewport, band, bottom);
    }
}

fxpass::TextureSet DebrisSystem::PieceTextures() const {
    fxpass::TextureSet textures = CurrentPieces();
    textures.Add({kDebrisFrameUnit, effectTarget->target.GetTexture()});
    textures.Add({kDebrisAtlasUnit, atlas[current].GetTexture()});
    return textures;
}

void DebrisSystem::Bin(const DebrisMaterial& material, float dt, const GLint viewport[4]) {
    const float wholeOutput[2] = {1.0f, 0.0f};
    const auto sendPieces = [&](DebrisProgram kind) {
        return [&, kind](ffglex::ShaderProgram& p) {
            SendPieces(p.Handles<DebrisUniforms>(kind), material, Aspect(), dt, viewport, wholeOutput, pieceClock);
        };
    };
    ffglex::ScopedFramebufferBinding binding(tileMap.GetFramebuffer());
    ffglex::ScopedViewport tiles(0, 0, tileMap.GetWidth(), tileMap.GetHeight());
    const GLfloat unmarked[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, unmarked);
    const fxpass::TextureSet textures = PieceTextures();
    DrawPieces(binPrograms[drawnShape], textures, sendPieces(DebrisProgram::Bin));
    DrawPieces(shadowBinProgram, textures, sendPieces(DebrisProgram::ShadowBin));
}

void DebrisSystem::Accumulate(const DebrisMaterial& material, float dt, const GLint viewport[4],
                              const TileRows& band) {
    const bool covers = DebrisShapeLayers(drawnShape).covers, glows = DebrisShapeLayers(drawnShape).glows;
    const fxpass::TextureSet textures = PieceTextures();
    const auto sendPieces = [&](ffglex::ShaderProgram& p, DebrisProgram kind) -> const DebrisUniforms& {
        const DebrisUniforms& u = p.Handles<DebrisUniforms>(kind);
        SendPieces(u, material, Aspect(), dt, viewport, band.clip, pieceClock);
        return u;
    };

    ffglex::ScopedFramebufferBinding binding(accumulation.Get());
    ffglex::ScopedViewport bandViewport(0, 0, accumulators[kShadow].GetWidth(), accumulators[kShadow].GetHeight());
    // Only the accumulators this shape changes are cleared, and only those the composite reads.
    const GLenum cleared[kAccumulators] = {Attachment(kFront, covers), Attachment(kBack, covers),
                                           Attachment(kGlowFront, glows), Attachment(kGlowBack, glows),
                                           Attachment(kShadow)};
    glDrawBuffers(kAccumulators, cleared);
    DrawTiles(clearProgram, {}, viewport, band, [](ffglex::ShaderProgram& p) -> const DebrisUniforms& {
        return p.Handles<DebrisUniforms>(DebrisProgram::Clear);
    });

    ScopedAccumulatorBlending blending;
    // Each layer into its own colour and glow accumulators, in index order: OpenGL blends in
    // the order of the primitives.
    for (const bool front : {true, false}) {
        const GLenum layer[2] = {Attachment(front ? kFront : kBack, covers),
                                 Attachment(front ? kGlowFront : kGlowBack, glows)};
        glDrawBuffers(2, layer);
        DrawPieces(drawPrograms[drawnShape], textures, [&](ffglex::ShaderProgram& p) {
            sendPieces(p, DebrisProgram::Draw).inFront.SetInt(front ? 1 : 0);
        });
    }
    // The shadows through the second output, the darkest kept.
    const GLenum shadow[2] = {GL_NONE, Attachment(kShadow)};
    glDrawBuffers(2, shadow);
    glBlendEquationi(1, GL_MAX);
    DrawPieces(shadowProgram, CurrentPieces(),
               [&](ffglex::ShaderProgram& p) { sendPieces(p, DebrisProgram::Shadow); });
}

fxpass::TextureSet DebrisSystem::CurrentPieces() const {
    fxpass::TextureSet textures;
    for (int stage = 0; stage < kStages; ++stage)
        textures.Add({kDebrisFirstStateUnit + static_cast<GLuint>(stage), stages[current][stage].GetTexture()});
    return textures;
}

void DebrisSystem::Composite(const GLint viewport[4], const TileRows& band, int bottom) {
    const fxpass::TextureSet textures{{kDebrisFrameUnit, effectTarget->target.GetTexture()},
                                      {kDebrisFrontUnit, accumulators[kFront].GetTexture()},
                                      {kDebrisBackUnit, accumulators[kBack].GetTexture()},
                                      {kDebrisGlowFrontUnit, accumulators[kGlowFront].GetTexture()},
                                      {kDebrisGlowBackUnit, accumulators[kGlowBack].GetTexture()},
                                      {kDebrisShadowUnit, accumulators[kShadow].GetTexture()}};
    const bool sameSize = width == viewport[2] && height == viewport[3];
    DrawTiles(compositePrograms[sameSize][CompositeIndex(drawnShape)], textures, viewport, band,
              [&](ffglex::ShaderProgram& p) -> const DebrisUniforms& {
                  const DebrisUniforms& u =
                      p.Handles<DebrisUniforms>(DebrisProgram::Composite, DebrisShapeLayers(drawnShape));
                  u.tileOrigin.SetVec2(static_cast<float>(viewport[0]), static_cast<float>(viewport[1]));
                  u.bandBottom.SetInt(bottom);
                  return u;
              });
}

void DebrisSystem::ReleasePrograms() {
    simulationProgram.Release();
    atlasProgram.Release();
    shadowBinProgram.Release();
    for (ffglex::ShaderProgram& program : framePrograms)
        program.Release();
    clearProgram.Release();
    shadowProgram.Release();
    for (ffglex::ShaderProgram (&programs)[3] : compositePrograms)
        for (ffglex::ShaderProgram& program : programs)
            program.Release();
    for (ffglex::ShaderProgram& program : drawPrograms)
        program.Release();
    for (ffglex::ShaderProgram& program : binPrograms)
        program.Release();
}

void DebrisSystem::Release() {
    ReleasePrograms();
    buildFailed = false;
    allocationFailed = false;
    ReleaseFrameTargets();
    ReleaseStateTargets();
    width = height = 0;
}

std::vector<DebrisPiece> DebrisSystem::ReadPieces() const {
    if (!StateTargetsExist())
        return {};
    std::vector<GLfloat> texels[kStages];
    for (int stage = 0; stage < kStages; ++stage) {
        texels[stage].resize(kPieces * 4);
        ffglex::Scoped2DTextureBinding binding(stages[current][stage].GetTexture());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels[stage].data());
    }
    std::vector<DebrisPiece> pieces;
    for (int i = 0; i < kPieces; ++i) {
        const GLfloat* s0 = &texels[0][i * 4];
        const GLfloat* s1 = &texels[1][i * 4];
        const GLfloat* s2 = &texels[2][i * 4];
        const GLfloat* s3 = &texels[3][i * 4];
        pieces.push_back({s0[0], s0[1], s0[2], s0[3], s1[0], s1[1], s1[2], s1[3], s2[0], s2[1], s2[2], s2[3], s3[0],
                          s3[1], s3[2], s3[3]});
    }
    return pieces;
}

void DebrisSystem::WritePieces(const std::vector<DebrisPiece>& pieces) {
    if (!StateTargetsExist() || pieces.size() != static_cast<std::size_t>(kPieces))
        return;
    std::vector<GLfloat> texels[kStages];
    for (const DebrisPiece& p : pieces) {
        const GLfloat values[kStages][4] = {{p.x, p.y, p.vx, p.vy},
                                            {p.life, p.gravity, p.angle, p.spin},
                                            {p.size, p.phaseSeed, p.spawned, p.lifeScale},
                                            {p.z, p.zVelocity, p.tilt, p.tiltSpeed}};
        for (int stage = 0; stage < kStages; ++stage)
            texels[stage].insert(texels[stage].end(), values[stage], values[stage] + 4);
    }
    for (int stage = 0; stage < kStages; ++stage) {
        ffglex::Scoped2DTextureBinding binding(stages[1 - current][stage].GetTexture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieces, 1, GL_RGBA, GL_FLOAT, texels[stage].data());
    }
}

}  // namespace vyrfx
