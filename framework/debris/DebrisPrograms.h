// The debris programs: the simulation and the atlas (shared by every material), the frame
// alone, the tile clear and the floor shadow with its binning (shared too), and per drawing
// shape the pieces' drawing and binning and the composite of its layers. They are compiled
// through the instance's CompileScheduler: a shape's set is asked for by the frames that draw
// it, and every shape's set is expected from instantiation on, so where the driver compiles in
// the background a material is ready before anyone chooses it. A failed compile releases them
// all, and debris stays off until Release. Each program has its own typed uniform handles,
// resolved once it is ready (its samplers then set to their units, TextureUnits.h).
#pragma once

#include "ffglex/ShaderProgram.h"
#include "framework/CompileScheduler.h"
#include "framework/debris/DebrisMemory.h"

namespace vyrfx {

struct DebrisMaterial;

// The simulation's uniforms: the frame's values and the material's.
struct DebrisSimulationUniforms {
    ffglex::Uniform useMotion, dt, amount, inertia, seed, stage, aspect;
    ffglex::Uniform mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb, mSizeBy, mRest,
        mFric, mCollide, mFloor;
    void Resolve(ffglex::UniformResolver& r);
    // The material's fields, with Collide scaling its collisions and Ground as the floor.
    void SendMaterial(const DebrisMaterial& material, float collide, float ground) const;
};

struct DebrisAtlasUniforms {
    ffglex::Uniform aspect;
    void Resolve(ffglex::UniformResolver& r);
};

// The frame alone where the tile map marks nothing.
struct DebrisFrameUniforms {
    ffglex::Uniform tileOrigin, binTile;
    void Resolve(ffglex::UniformResolver& r);
};

// What a draw of the tiles sends: the tile side, the output's size and the band's clip.
struct DebrisTileUniforms {
    ffglex::Uniform binTile, outSize, bandClip;
    void Resolve(ffglex::UniformResolver& r);
};

// The composite reads the accumulators of the layers its shape has.
struct DebrisCompositeUniforms {
    DebrisTileUniforms tiles;
    ffglex::Uniform tileOrigin, bandBottom;
    void Resolve(ffglex::UniformResolver& r, DebrisLayers layers);
};

// The pieces' draws: the drawing, the shadows and their binning. What one reads depends on its
// shape too (the frame, the atlas, the clock, the twinkle and the glow only some shapes draw
// with; the binning and the shadows take less of the projection): those are optional.
enum class DebrisPieceDraw { Draw, Shadow, Bin, ShadowBin };
struct DebrisPieceUniforms {
    ffglex::Uniform aspect, lastDt, mStretch, mExpand, mFlutA, binTile;
    ffglex::Uniform ptime, mLife, mTwinkle, mAdditive, mQuant, mFlutW, inFront;
    ffglex::Uniform outSize, bandClip;
    void Resolve(ffglex::UniformResolver& r, DebrisPieceDraw kind);
};

class DebrisPrograms {
public:
    static constexpr int kShapes = 9;  // drawing shapes 0..8; any other mShape draws as 8
    static int ShapeIndex(int shape) { return shape >= 0 && shape < kShapes - 1 ? shape : kShapes - 1; }

    DebrisPrograms() = default;
    DebrisPrograms(const DebrisPrograms&) = delete;
    DebrisPrograms& operator=(const DebrisPrograms&) = delete;

    // Asks for the programs a shape draws with, this frame; with `wait`, waits for them. True
    // once all are ready (their handles then resolved).
    bool Need(int shape, CompileScheduler& compiles, bool wait);
    // Every shape's programs for later frames, `first`'s first.
    void Expect(int first, CompileScheduler& compiles);
    bool Ready(int shape) const;
    bool Failed() const { return failed; }
    // Releases every program and forgets a failure.
    void Release();

    ffglex::ShaderProgram& Simulation() { return simulation; }
    ffglex::ShaderProgram& Atlas() { return atlas; }
    // The frame alone and the composite, scaled by the filter or at the output's size.
    ffglex::ShaderProgram& Frame(bool sameSize) { return frame[sameSize]; }
    ffglex::ShaderProgram& Composite(bool sameSize, int shape) { return composite[sameSize][CompositeIndex(shape)]; }
    ffglex::ShaderProgram& Clear() { return clear; }
    ffglex::ShaderProgram& Draw(int shape) { return draw[ShapeIndex(shape)]; }
    ffglex::ShaderProgram& Bin(int shape) { return bin[ShapeIndex(shape)]; }
    ffglex::ShaderProgram& Shadow() { return shadow; }
    ffglex::ShaderProgram& ShadowBin() { return shadowBin; }

private:
    // One of a shape's programs and how its compile is started.
    struct Job {
        ffglex::ShaderProgram* program;
        CompileScheduler::Start start;
    };
    static constexpr int kJobsPerShape = 11;
    // The composite for a shape: 0 colour only, 1 glow only, 2 both.
    static int CompositeIndex(int shape);
    void Jobs(int shapeIndex, Job (&jobs)[kJobsPerShape]);
    void ResolveHandles(int shapeIndex);
    template <typename Visit>
    void ForEach(Visit&& visit);

    ffglex::ShaderProgram simulation;
    ffglex::ShaderProgram atlas;
    ffglex::ShaderProgram frame[2];
    ffglex::ShaderProgram clear;
    ffglex::ShaderProgram shadow;
    ffglex::ShaderProgram shadowBin;
    // Per frame scaled by the filter or at the output's size (both built together, so a change
    // of render scale builds nothing): colour only, glow only, both.
    ffglex::ShaderProgram composite[2][3];
    ffglex::ShaderProgram draw[kShapes];
    ffglex::ShaderProgram bin[kShapes];
    bool failed = false;
};

}  // namespace vyrfx
