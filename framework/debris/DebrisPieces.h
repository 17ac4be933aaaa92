// The debris pieces: up to 96, whose state lives in four one-row float textures (one texel per
// piece), with a 12 x 8 tile atlas of their textures, each in two copies that ping-pong
// together. Made once and kept while the instance lives, so the pieces survive debris going
// off for a while and a change of size. The simulation advances every piece into the other
// copies; the atlas pass textures the pieces born, and the new copies become current.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"
#include "framework/FrameMemory.h"
#include "framework/debris/DebrisMemory.h"
#include "framework/passes/PassSupport.h"

namespace vyrfx {

struct DebrisMaterial;

// One piece as the state textures hold it.
struct DebrisPiece {
    float x, y, vx, vy;
    float life, gravity, angle, spin;
    float size, phaseSeed, spawned, lifeScale;
    float z, zVelocity, tilt, tiltSpeed;
};

// What one frame's simulation reads from the framework.
struct DebrisStep {
    const DebrisMaterial* material;
    GLuint frameTexture;   // the effect's frame, drawn this frame
    GLuint fieldTexture;   // the current mask field
    GLuint bodyTexture;    // the current body physics (rg velocity)
    GLuint motionTexture;  // the current motion field, or the mask field again without one
    bool useMotion;
    float dt;       // the frame's time step, seconds
    float amount;   // Debris
    float inertia;  // Inertia
    float collide;  // Collide
    float ground;   // Ground
    float aspect;   // of the effect's frame
};

class DebrisPieces {
public:
    static constexpr int kPieces = kDebrisPieces;
    static constexpr int kStages = 4;

    // The state and atlas targets, all pieces dead and every tile empty when new. When one
    // cannot be made none is kept.
    bool Ensure();
    bool Exists() const;
    void Release();

    // Advances every piece by one step into the other copies, with the simulation program; the
    // current ones stay.
    void Simulate(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& simulation, const DebrisStep& step);
    // Copies the effect's frame into the tiles of the pieces born this step, with the atlas
    // program, then makes the new copies current.
    void TextureNewPieces(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& atlasProgram, GLuint frameTexture,
                          float aspect);

    // The current copies of the state and the atlas on their units, as the drawing reads them.
    fxpass::TextureSet Current() const;
    // Seconds, wrapping at 4096: the clock the drawing's phases run on.
    float Clock() const { return clock; }

    // For tests and diagnostics, a read-back that waits for the GPU: the current copies, piece
    // by piece; empty while the targets do not exist.
    std::vector<DebrisPiece> Read() const;
    // For tests: a known state, written where this frame's step would write it (the copies
    // TextureNewPieces makes current). Needs kPieces pieces.
    void Write(const std::vector<DebrisPiece>& pieces);

private:
    // Flip together: index i of one is index i of all.
    TargetPair stages[kStages];
    TargetPair atlas;
    float clock = 0.0f;
    unsigned frameCounter = 0;
};

}  // namespace vyrfx
