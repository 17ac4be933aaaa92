/*
 * Builds, schedules and wires up the debris shader programs. Jobs lists a shape's eleven programs,
 * each with a start closure from DebrisStart that joins the embedded sources. Need hands those
 * jobs to the CompileScheduler each frame and, once every one reports Ready, ResolveHandles
 * fetches each program's typed uniform struct. Expect queues all nine shapes ahead, beginning with
 * the chosen one. A Failed state from any job makes Need forget and release every program through
 * ForEach and set `failed`, so Need answers false until Release clears it.
 */
#include "framework/debris/DebrisPrograms.h"

#include <string>

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"
#include "framework/debris/DebrisMaterial.h"
#include "framework/passes/PassSupport.h"

namespace vyrfx {

namespace {

// What a debris program draws: the whole target, two triangles per tile of the output, or one
// octagon per piece (whose vertex stage projects the pieces too).
enum class Geometry { Screen, Tiles, Pieces };

// Each debris program is the shared head and the pieces' hash followed by its own text; the
// programs that look at the pieces share their projection in between, after any definitions of
// the program's own. The sources are put together when the compile starts.
CompileScheduler::Start DebrisStart(const char* body, bool projected, Geometry geometry,
                                    const std::string& definitions = "") {
    // The closure captures by value, so `definitions` and `body` are copied into it and stay valid
    // when the scheduler starts the compile later, after the strings Jobs built have gone.
    return [=](ffglex::ShaderProgram& program) {
        // The fragment text is common head, hash, the program's defines, the projection when
        // `projected`, then the body. For the draw of shape 3 that is common + hash + "#define
        // DEBRIS_SHAPE 3\n" + projection + draw.
        const std::string source = std::string(embedded::DebrisCommon_glsl) + embedded::DebrisHash_glsl +
                                   definitions + (projected ? embedded::DebrisProjection_glsl : "") + body;
        switch (geometry) {
        case Geometry::Tiles:
            return program.CompileInBackground(embedded::DebrisTileQuad_vert_glsl, nullptr, source.c_str());
        case Geometry::Pieces: {
            // The piece vertex stage carries its own version line because it does not get the
            // shared head. It always includes the projection, even for the binning programs, whose
            // fragment stage leaves it out.
            const std::string vertex = "#version 410 core\n" + std::string(embedded::DebrisHash_glsl) + definitions +
                                       embedded::DebrisProjection_glsl + embedded::DebrisPiece_vert_glsl;
            return program.CompileInBackground(vertex.c_str(), nullptr, source.c_str());
        }
        // Screen programs break out of the switch to the full-screen vertex stage, with their
        // fragment wrapped by FrameworkFragment; tile and piece fragments are passed as built.
        case Geometry::Screen:
            break;
        }
        return program.CompileInBackground(embedded::Fullscreen_vert_glsl, nullptr,
                                           fxpass::FrameworkFragment(source.c_str()).c_str());
    };
}

// Sampler names of the four piece-state textures, bound in order to consecutive units starting at
// kDebrisFirstStateUnit.
const char* const kStates[4] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};

}  // namespace

// Every sampler here is required, and so is every scalar, so a simulation program lacking any of
// them is reported when its handles are resolved.
void DebrisSimulationUniforms::Resolve(ffglex::UniformResolver& r) {
    r.Sampler("fxTex", kDebrisFrameUnit);
    for (GLuint i = 0; i < 4; ++i)
        r.Sampler(kStates[i], kDebrisFirstStateUnit + i);
    r.Sampler("physTex", kDebrisBodyUnit);
    r.Sampler("fieldTex", kDebrisFieldUnit);
    r.Sampler("motionTex", kDebrisMotionUnit);
    useMotion = r.Required("useMotion");
    dt = r.Required("dt");
    amount = r.Required("amount");
    inertia = r.Required("inertia");
    seed = r.Required("seed");
    stage = r.Required("stage");
    aspect = r.Required("aspect");
    mG = r.Required("mG");
    mTau = r.Required("mTau");
    mInherit = r.Required("mInherit");
    mPop = r.Required("mPop");
    mSpin = r.Required("mSpin");
    mLife = r.Required("mLife");
    mSizeMin = r.Required("mSizeMin");
    mSizeMax = r.Required("mSizeMax");
    mSpawn = r.Required("mSpawn");
    mDrip = r.Required("mDrip");
    mTurb = r.Required("mTurb");
    mSizeBy = r.Required("mSizeBy");
    mRest = r.Required("mRest");
    mFric = r.Required("mFric");
    mCollide = r.Required("mCollide");
    mFloor = r.Required("mFloor");
}

// Each material field goes to its uniform unchanged, except two. The collision strength is the
// material's value times `collide`: collide 0.5 and mCollide 0.8 send 0.4. The floor comes from
// `ground` alone.
void DebrisSimulationUniforms::SendMaterial(const DebrisMaterial& m, float collide, float ground) const {
    mG.SetFloat(m.mG);
    mTau.SetFloat(m.mTau);
    mInherit.SetFloat(m.mInherit);
    mPop.SetFloat(m.mPop);
    mSpin.SetFloat(m.mSpin);
    mLife.SetFloat(m.mLife);
    mSizeMin.SetFloat(m.mSizeMin);
    mSizeMax.SetFloat(m.mSizeMax);
    mSpawn.SetFloat(m.mSpawn);
    mDrip.SetFloat(m.mDrip);
    mTurb.SetFloat(m.mTurb);
    mSizeBy.SetFloat(m.mSizeBy);
    mRest.SetFloat(m.mRest);
    mFric.SetFloat(m.mFric);
    mCollide.SetFloat(collide * m.mCollide);
    mFloor.SetFloat(ground);
}

// The atlas reads only states 0 and 2, on the same units the simulation binds them to (first and
// first + 2).
void DebrisAtlasUniforms::Resolve(ffglex::UniformResolver& r) {
    r.Sampler("fxTex", kDebrisFrameUnit);
    r.Sampler("prevAtlas", kDebrisAtlasUnit);
    r.Sampler("s0Tex", kDebrisFirstStateUnit);
    r.Sampler("s2Tex", kDebrisFirstStateUnit + 2);
    aspect = r.Required("aspect");
}

void DebrisFrameUniforms::Resolve(ffglex::UniformResolver& r) {
    r.Sampler("fxTex", kDebrisFrameUnit);
    r.Sampler("tileTex", kDebrisTileMapUnit);
    tileOrigin = r.Required("tileOrigin");
    binTile = r.Required("binTile");
}

void DebrisTileUniforms::Resolve(ffglex::UniformResolver& r) {
    r.Sampler("tileTex", kDebrisTileMapUnit);
    binTile = r.Required("binTile");
    outSize = r.Required("outSize");
    bandClip = r.Required("bandClip");
}

// The tile uniforms are resolved first on the same resolver, then the composite's own samplers and
// uniforms.
void DebrisCompositeUniforms::Resolve(ffglex::UniformResolver& r, DebrisLayers layers) {
    tiles.Resolve(r);
    r.Sampler("fxTex", kDebrisFrameUnit);
    // A sampler for a layer the shape has must exist; for a layer it lacks, the lookup is
    // optional, because that variant is compiled without it.
    const auto sampler = [&r](const char* name, GLuint unit, bool read) {
        if (read)
            r.Sampler(name, unit);
        else
            r.OptionalSampler(name, unit);
    };
    sampler("frontTex", kDebrisFrontUnit, layers.covers);
    sampler("backTex", kDebrisBackUnit, layers.covers);
    sampler("glowFrontTex", kDebrisGlowFrontUnit, layers.glows);
    sampler("glowBackTex", kDebrisGlowBackUnit, layers.glows);
    r.Sampler("shadowTex", kDebrisShadowUnit);
    tileOrigin = r.Required("tileOrigin");
    bandBottom = r.Required("bandBottom");
}

// The four state samplers, aspect, outSize and bandClip are required for every kind. The drawing
// uniforms are required only for Draw, binTile only for Bin and ShadowBin, and the rest are
// optional for all kinds.
void DebrisPieceUniforms::Resolve(ffglex::UniformResolver& r, DebrisPieceDraw kind) {
    const bool drawing = kind == DebrisPieceDraw::Draw;
    const bool binning = kind == DebrisPieceDraw::Bin || kind == DebrisPieceDraw::ShadowBin;
    const auto get = [&r](const char* name, bool required) { return required ? r.Required(name) : r.Optional(name); };
    r.OptionalSampler("fxTex", kDebrisFrameUnit);
    r.OptionalSampler("atlasTex", kDebrisAtlasUnit);
    for (GLuint i = 0; i < 4; ++i)
        r.Sampler(kStates[i], kDebrisFirstStateUnit + i);
    aspect = r.Required("aspect");
    lastDt = get("lastDt", drawing);
    mStretch = get("mStretch", drawing);
    mExpand = get("mExpand", drawing);
    mFlutA = get("mFlutA", drawing);
    binTile = get("binTile", binning);
    ptime = r.Optional("ptime");
    mLife = get("mLife", drawing);
    mTwinkle = r.Optional("mTwinkle");
    mAdditive = r.Optional("mAdditive");
    mQuant = get("mQuant", drawing);
    mFlutW = get("mFlutW", drawing);
    inFront = get("inFront", drawing);
    outSize = r.Required("outSize");
    bandClip = r.Required("bandClip");
}

// Covers add 1 and glows add 2, less 1: covers only gives 0, glows only gives 1, both give 2.
int DebrisPrograms::CompositeIndex(int shape) {
    const DebrisLayers layers = DebrisShapeLayers(ShapeIndex(shape));
    return (layers.covers ? 1 : 0) + (layers.glows ? 2 : 0) - 1;
}

// Exactly kJobsPerShape (11) add calls follow, so every slot of `jobs` is filled. Shape 3, for
// example, gets the define "#define DEBRIS_SHAPE 3\n".
void DebrisPrograms::Jobs(int shapeIndex, Job (&jobs)[kJobsPerShape]) {
    const std::string shape = "#define DEBRIS_SHAPE " + std::to_string(shapeIndex) + "\n";
    const DebrisLayers layers = DebrisShapeLayers(shapeIndex);
    const std::string layerDefines =
        std::string(layers.covers ? "#define DEBRIS_COVERS\n" : "") + (layers.glows ? "#define DEBRIS_GLOWS\n" : "");
    const int c = CompositeIndex(shapeIndex);
    int n = 0;
    const auto add = [&](ffglex::ShaderProgram& program, CompileScheduler::Start start) {
        jobs[n++] = {&program, std::move(start)};
    };
    // In the order a frame uses them.
    add(simulation, DebrisStart(embedded::DebrisSimulation_glsl, false, Geometry::Screen));
    add(atlas, DebrisStart(embedded::DebrisAtlas_glsl, false, Geometry::Screen));
    // Binning takes the shape define plus DEBRIS_BIN and no projection in its fragment stage; the
    // shadow binning is shape-independent.
    add(bin[shapeIndex], DebrisStart(embedded::DebrisBin_glsl, false, Geometry::Pieces, shape + "#define DEBRIS_BIN\n"));
    add(shadowBin, DebrisStart(embedded::DebrisBin_glsl, false, Geometry::Pieces,
                               "#define DEBRIS_SHADOW\n#define DEBRIS_BIN\n"));
    add(frame[0], DebrisStart(embedded::DebrisFrame_glsl, false, Geometry::Screen));
    // Index 1 is the DEBRIS_SAME_SIZE variant, matching Frame(sameSize) and Composite(sameSize,
    // …).
    add(frame[1], DebrisStart(embedded::DebrisFrame_glsl, false, Geometry::Screen, "#define DEBRIS_SAME_SIZE\n"));
    add(clear, DebrisStart(embedded::DebrisClear_glsl, false, Geometry::Tiles));
    // Draw and shadow are the only two jobs whose fragment stage also gets the projection.
    add(draw[shapeIndex], DebrisStart(embedded::DebrisDraw_glsl, true, Geometry::Pieces, shape));
    add(shadow, DebrisStart(embedded::DebrisShadow_glsl, true, Geometry::Pieces, "#define DEBRIS_SHADOW\n"));
    add(composite[0][c], DebrisStart(embedded::DebrisComposite_glsl, false, Geometry::Tiles, layerDefines));
    add(composite[1][c], DebrisStart(embedded::DebrisComposite_glsl, false, Geometry::Tiles,
                                     layerDefines + "#define DEBRIS_SAME_SIZE\n"));
}

// These are the same eleven programs Jobs lists for the shape, so shared programs count toward a
// shape being ready.
bool DebrisPrograms::Ready(int shape) const {
    const int s = ShapeIndex(shape);
    const int c = CompositeIndex(s);
    for (const ffglex::ShaderProgram* program : {&simulation, &atlas, &bin[s], &shadowBin, &frame[0], &frame[1], &clear,
                                                 &draw[s], &shadow, &composite[0][c], &composite[1][c]})
        if (!program->IsReady())
            return false;
    return true;
}

// A latched failure is checked before anything is scheduled, so after a failure nothing compiles
// until Release.
bool DebrisPrograms::Need(int shape, CompileScheduler& compiles, bool wait) {
    const int s = ShapeIndex(shape);
    if (failed)
        return false;
    // Once a set is ready, later calls return here without building jobs or asking the scheduler.
    if (Ready(s))
        return true;
    Job jobs[kJobsPerShape];
    Jobs(s, jobs);
    bool allReady = true;
    for (Job& job : jobs) {
        const CompileScheduler::State state = compiles.Need(*job.program, job.start, wait);
        if (state == CompileScheduler::State::Failed) {
            // None is compiled again until Release, ahead or not.
            ForEach([&compiles](ffglex::ShaderProgram& program) { compiles.Forget(program); });
            Release();
            failed = true;
            return false;
        }
        // The loop goes on past a program that is not ready yet, so every job of the set is asked
        // for in the same frame.
        allReady = allReady && state == CompileScheduler::State::Ready;
    }
    // Reached only when Ready(s) was false at entry, so the handles are resolved on the call that
    // first finds the set complete, not every frame.
    if (allReady)
        ResolveHandles(s);
    return allReady;
}

void DebrisPrograms::Expect(int first, CompileScheduler& compiles) {
    for (int k = 0; k < kShapes; ++k) {
        // Shapes are taken round from the first: with first 7 the order is 7, 8, 0, 1, …, 6. An
        // out-of-range first counts as 8.
        const int s = (ShapeIndex(first) + k) % kShapes;
        Job jobs[kJobsPerShape];
        Jobs(s, jobs);
        for (Job& job : jobs)
            compiles.Expect(*job.program, std::move(job.start));
    }
}

void DebrisPrograms::ResolveHandles(int s) {
    // Missing uniforms are reported now, and the samplers are set before the first draw.
    simulation.Handles<DebrisSimulationUniforms>();
    atlas.Handles<DebrisAtlasUniforms>();
    for (ffglex::ShaderProgram& program : frame)
        program.Handles<DebrisFrameUniforms>();
    clear.Handles<DebrisTileUniforms>();
    // For both sizes, only the composite matching this shape's layers gets its handles; the other
    // indices may not be compiled.
    for (ffglex::ShaderProgram (&programs)[3] : composite)
        programs[CompositeIndex(s)].Handles<DebrisCompositeUniforms>(DebrisShapeLayers(s));
    draw[s].Handles<DebrisPieceUniforms>(DebrisPieceDraw::Draw);
    bin[s].Handles<DebrisPieceUniforms>(DebrisPieceDraw::Bin);
    shadow.Handles<DebrisPieceUniforms>(DebrisPieceDraw::Shadow);
    shadowBin.Handles<DebrisPieceUniforms>(DebrisPieceDraw::ShadowBin);
}

// Visits all 31 programs: the seven shared ones, all six composites, and the draw and bin of each
// of the nine shapes.
template <typename Visit>
void DebrisPrograms::ForEach(Visit&& visit) {
    for (ffglex::ShaderProgram* program : {&simulation, &atlas, &frame[0], &frame[1], &clear, &shadow, &shadowBin})
        visit(*program);
    for (ffglex::ShaderProgram (&programs)[3] : composite)
        for (ffglex::ShaderProgram& program : programs)
            visit(program);
    for (int s = 0; s < kShapes; ++s) {
        visit(draw[s]);
        visit(bin[s]);
    }
}

void DebrisPrograms::Release() {
    ForEach([](ffglex::ShaderProgram& program) { program.Release(); });
    // Clearing the flag lets the next Need start compiling again.
    failed = false;
}

}  // namespace vyrfx
