// The debris particle system's GPU side: up to 96 pieces whose state lives in four one-row
// float textures (one texel per piece), a 12 x 8 tile atlas of their textures, the programs
// that advance, texture, bin and draw them, and the pooled target the effect's frame is drawn
// into while debris is on. Everything ping-pongs between two copies named by one shared index.
// Each piece is drawn as its own small octagon fitted around its shape, in index order, into
// four accumulators of the output's size (blended: "over" for the pieces in front and behind,
// added for the glow, the largest floor shadow); the same pieces are drawn into a map of the
// output's tiles (one texel per tile), and only the tiles with something drawn are cleared and
// composited with the frame.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"
#include "framework/SharedTargetPool.h"
#include "framework/debris/DebrisMaterial.h"
#include "framework/passes/PassSupport.h"

namespace vyrfx {

// What one frame's simulation reads from the framework.
struct DebrisStep {
    const DebrisMaterial* material;
    GLuint fieldTexture;   // the current mask field
    GLuint bodyTexture;    // the current body physics (rg velocity)
    GLuint motionTexture;  // the current motion field, or the mask field again without one
    bool useMotion;
    float dt;       // the frame's time step, seconds
    float amount;   // Debris
    float inertia;  // Inertia
    float collide;  // Collide
    float ground;   // Ground
};

// One piece as the state textures hold it.
struct DebrisPiece {
    float x, y, vx, vy;
    float life, gravity, angle, spin;
    float size, phaseSeed, spawned, lifeScale;
    float z, zVelocity, tilt, tiltSpeed;
};

class DebrisSystem {
public:
    static constexpr int kPieces = 96;
    static constexpr int kAtlasWidth = 384;
    static constexpr int kAtlasHeight = 256;

    DebrisSystem() = default;
    DebrisSystem(const DebrisSystem&) = delete;
    DebrisSystem& operator=(const DebrisSystem&) = delete;

    static constexpr int kBinTile = 16;  // output pixels per side of a binning tile

    static constexpr int kShapes = 9;    // drawing shapes 0..8; any other mShape draws as 8

    // Makes everything ready for an internal render size, the output viewport's size and the
    // material's shape; false means no debris this frame. The programs are built on first use
    // (the drawing program once per shape), and a failed build is not retried until Release.
    // Where the driver compiles in the background, the frames go without debris (no new
    // pieces, none drawn, the pieces' state kept) until the programs are ready.
    bool Prepare(int width, int height, int outputWidth, int outputHeight, int shape);
    // Builds the programs for the shape as Prepare does, or waits for them; true once ready.
    bool PreparePrograms(int shape, bool wait);
    // The target the effect's frame is drawn into; valid after a successful Prepare.
    const ffglex::RenderTarget& EffectTarget() const { return effectTarget->target; }

    // Advances every piece by one step into the other copies; the index stays.
    void Simulate(const ffglex::ScreenQuad& quad, const DebrisStep& step);
    // Textures new pieces in the atlas, makes the new copies current, bins them into tiles and
    // draws them into the accumulators for the given viewport: draws into the system's own
    // targets only, with whatever blending the host left set aside and put back.
    void PrepareDraw(const ffglex::ScreenQuad& quad, const DebrisMaterial& material, float dt, const GLint viewport[4]);
    // Draws the effect's frame with the pieces PrepareDraw accumulated into the framebuffer
    // bound, with the viewport PrepareDraw drew for (left set; its size the one prepared).
    void Draw(const ffglex::ScreenQuad& quad, const GLint viewport[4]);

    // Releases the programs, the targets and the pooled target and forgets the size and a
    // failed build; the piece clock, the frame counter and the index stay.
    void Release();

    // For tests and diagnostics, a read-back that waits for the GPU: the current copies of the
    // state, piece by piece; empty while the targets do not exist.
    std::vector<DebrisPiece> ReadPieces() const;
    // For tests: a known state, written where this frame's step would write it (the copies
    // PrepareDraw makes current), so it can be drawn without simulating. Needs kPieces pieces.
    void WritePieces(const std::vector<DebrisPiece>& pieces);

private:
    static constexpr int kStages = 4;
    // The colour of the pieces in front of the body and behind it, their glow, the floor shadow.
    enum Accumulator { kFront, kBack, kGlowFront, kGlowBack, kShadow, kAccumulators };
    static GLenum Attachment(int accumulator, bool used = true) {
        return used ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(accumulator) : GL_NONE;
    }

    static int ShapeIndex(int shape) { return shape >= 0 && shape < kShapes - 1 ? shape : kShapes - 1; }
    bool BuildPrograms(int shapeIndex, bool wait);
    void ReleasePrograms();
    // The tile map and the accumulators for an output size, made again only for a new one.
    bool PrepareOutputTargets(int outputWidth, int outputHeight);
    void ReleaseOutputTargets();
    // Marks the tiles the pieces and their floor shadows may draw on, clears the accumulators
    // there and draws the pieces and shadows into them, under the framework's pass state.
    void Accumulate(const DebrisMaterial& material, float dt, const GLint viewport[4]);
    // One octagon per piece (a fan of its corners), or two triangles per tile of the tile map,
    // drawn from the vertex array without attributes with the program, its textures and uniforms.
    static constexpr GLsizei kOctagonCorners = 8;
    template <typename SetUniforms>
    void DrawPieces(ffglex::ShaderProgram& program, const fxpass::TextureSet& textures, SetUniforms&& setUniforms) const;
    // DrawTiles also binds the tile map and sends the tile size and the output's size.
    template <typename SetUniforms>
    void DrawTiles(ffglex::ShaderProgram& program, fxpass::TextureSet textures, const GLint viewport[4],
                   SetUniforms&& setUniforms) const;
    // The current copies of the state on units 2 to 5, as the binning and drawing programs read them.
    fxpass::TextureSet CurrentPieces() const;
    bool StateTargetsExist() const;
    bool CreateStateTargets();
    void ReleaseStateTargets();
    float Aspect() const;

    ffglex::ShaderProgram simulationProgram;
    ffglex::ShaderProgram atlasProgram;
    ffglex::ShaderProgram frameProgram;
    ffglex::ShaderProgram clearProgram;
    ffglex::ShaderProgram shadowProgram;
    // Per frame scaled by the filter or at the output's size (both built together, so a change
    // of render scale builds nothing): colour only, glow only, both.
    ffglex::ShaderProgram compositePrograms[2][3];
    ffglex::ShaderProgram drawPrograms[kShapes];
    ffglex::ShaderProgram binPrograms[kShapes];
    ffglex::ShaderProgram shadowBinProgram;
    bool buildFailed = false;

    SharedTargetPool::Slot effectTarget = nullptr;
    int width = 0;  // the internal render size last prepared
    int height = 0;

    // Per copy: the four stage targets and the atlas.
    ffglex::RenderTarget stages[2][kStages];
    ffglex::RenderTarget atlas[2];
    int current = 0;

    // One texel per tile of the output, above 0 where something may be drawn.
    ffglex::RenderTarget tileMap;
    // The pieces' and the tiles' triangles have no attributes: their vertex stages make them
    // from the vertex's and the instance's numbers.
    GLuint numberedVertices = 0;
    // Half floats: the glow adds up beyond 1. Drawn through one framebuffer of the system's own.
    ffglex::RenderTarget accumulators[kAccumulators];
    fxpass::PassFramebuffer accumulation;
    int drawnShape = 0;  // the shape index PrepareDraw drew, which the composite follows

    float pieceClock = 0.0f;  // seconds, wrapping at 4096
    unsigned frameCounter = 0;
};

}  // namespace vyrfx
