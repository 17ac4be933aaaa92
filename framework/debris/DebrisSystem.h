// The debris particle system's GPU side: up to 96 pieces whose state lives in four one-row
// float textures (one texel per piece), a 12 x 8 tile atlas of their textures, the programs
// that advance, texture, bin and draw them, and the pooled target the effect's frame is drawn
// into while debris is on. Everything ping-pongs between two copies named by one shared index.
// Each piece is drawn as its own small octagon fitted around its shape, in index order, into
// four accumulators (blended: "over" for the pieces in front and behind, added for the glow,
// the largest floor shadow); the same pieces are drawn into a map of the output's tiles (one
// texel per tile), and only the tiles with something drawn are cleared and composited with the
// frame, the others get the frame alone. The accumulators hold a band of the output's rows at a
// time (DebrisMemory.h): band after band, the pieces are drawn into them and composited.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "ffglex/HostState.h"
#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"
#include "framework/SharedTargetPool.h"
#include "framework/debris/DebrisMaterial.h"
#include "framework/debris/DebrisMemory.h"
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
    static constexpr int kPieces = kDebrisPieces;
    static constexpr int kAtlasWidth = kDebrisAtlasWidth;
    static constexpr int kAtlasHeight = kDebrisAtlasHeight;

    DebrisSystem() = default;
    DebrisSystem(const DebrisSystem&) = delete;
    DebrisSystem& operator=(const DebrisSystem&) = delete;

    static constexpr int kBinTile = kDebrisBinTile;

    static constexpr int kShapes = 9;    // drawing shapes 0..8; any other mShape draws as 8

    // Makes everything ready for an internal render size, the output viewport's size and the
    // material's shape; false means no debris this frame. The programs are built on first use
    // (the drawing program once per shape), and a failed build is not retried until Release;
    // targets that could not be made are not asked for again until a second after (`now`,
    // seconds of a steady clock). Until the programs are ready the frames go without debris (no
    // new pieces, none drawn, the pieces' state kept).
    bool Prepare(int width, int height, int outputWidth, int outputHeight, int shape, double now);
    // Builds the programs for the shape as Prepare does, or waits for them; true once ready.
    bool PreparePrograms(int shape, bool wait);
    // Programs one frame starts at most, unless it waits for them: a new material's compiles
    // are spread over frames, in the background or not.
    static constexpr int kProgramStartsPerFrame = 2;
    // For tests: how many programs have been started since the instance was made.
    int ProgramsStarted() const { return programsStarted; }
    // The target the effect's frame is drawn into; valid after a successful Prepare.
    const ffglex::RenderTarget& EffectTarget() const { return effectTarget->target; }
    // Gives back what only a frame with debris uses: the effect's target to the pool, the
    // accumulators and the tile map. The pieces and their atlas stay.
    void ReleaseFrameTargets();

    // Advances every piece by one step into the other copies; the index stays.
    void Simulate(const ffglex::ScreenQuad& quad, const DebrisStep& step);
    // Textures new pieces in the atlas, makes the new copies current and bins them into tiles
    // with the framework's pass state, then draws the effect's frame with the pieces into the
    // framebuffer bound, at the viewport given (its size the one prepared), each pixel once and
    // with the host's output state: the pass state comes back for each band's accumulation.
    void Draw(const ffglex::ScreenQuad& quad, const DebrisMaterial& material, float dt, const GLint viewport[4],
              ffglex::ScopedPassState& passState);

    // Releases the programs, the targets and the pooled target and forgets the size and a
    // failed build; the piece clock, the frame counter and the index stay.
    void Release();

    // For tests and diagnostics, a read-back that waits for the GPU: the current copies of the
    // state, piece by piece; empty while the targets do not exist.
    std::vector<DebrisPiece> ReadPieces() const;
    // For tests: a known state, written where this frame's step would write it (the copies
    // Draw makes current), so it can be drawn without simulating. Needs kPieces pieces.
    void WritePieces(const std::vector<DebrisPiece>& pieces);
    // For tests: bands of at most this many rows (whole tiles) from the next Prepare on, so a
    // small output is drawn in bands too; 0 for the memory rule alone.
    void LimitBandRows(int rows) { bandRowsLimit = rows; }
    int BandRows() const { return accumulators[kShadow].GetHeight(); }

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
    // The tile map and the accumulators a shape's layers need for an output size and band
    // height, made again only for new ones.
    bool PrepareOutputTargets(int outputWidth, int outputHeight, int rows, DebrisLayers layers);
    void ReleaseOutputTargets();
    // Tile rows of the output drawn by one tile draw: from `first`, `count` of them, with clip y
    // scaled and offset by `clip` (a band into the accumulators).
    struct TileRows {
        int first;
        int count;
        float clip[2];
    };
    // Marks the tiles the pieces and their floor shadows may draw on, under the pass state.
    void Bin(const DebrisMaterial& material, float dt, const GLint viewport[4]);
    // Clears the accumulators on the band's marked tiles and draws the pieces and shadows into
    // them, under the pass state.
    void Accumulate(const DebrisMaterial& material, float dt, const GLint viewport[4], const TileRows& band);
    // The band's marked tiles into the framebuffer bound, its first row `bottom` of the output.
    void Composite(const GLint viewport[4], const TileRows& band, int bottom);
    // The current pieces with the effect's frame and the atlas, as the binning and drawing read them.
    fxpass::TextureSet PieceTextures() const;
    // One octagon per piece (a fan of its corners), or two triangles per tile of the tile map,
    // drawn from the vertex array without attributes with the program, its textures and uniforms.
    static constexpr GLsizei kOctagonCorners = 8;
    template <typename SetUniforms>
    void DrawPieces(ffglex::ShaderProgram& program, const fxpass::TextureSet& textures, SetUniforms&& setUniforms) const;
    // DrawTiles also binds the tile map and sends the tile size, the output's size and the rows,
    // through the handles setUniforms answers.
    template <typename SetUniforms>
    void DrawTiles(ffglex::ShaderProgram& program, fxpass::TextureSet textures, const GLint viewport[4],
                   const TileRows& rows, SetUniforms&& setUniforms) const;
    // The current copies of the state on their units, as the simulation, binning and drawing read them.
    fxpass::TextureSet CurrentPieces() const;
    bool StateTargetsExist() const;
    bool CreateStateTargets();
    void ReleaseStateTargets();
    float Aspect() const;

    ffglex::ShaderProgram simulationProgram;
    ffglex::ShaderProgram atlasProgram;
    // The frame alone, scaled by the filter or at the output's size.
    ffglex::ShaderProgram framePrograms[2];
    ffglex::ShaderProgram clearProgram;
    ffglex::ShaderProgram shadowProgram;
    // Per frame scaled by the filter or at the output's size (both built together, so a change
    // of render scale builds nothing): colour only, glow only, both.
    ffglex::ShaderProgram compositePrograms[2][3];
    ffglex::ShaderProgram drawPrograms[kShapes];
    ffglex::ShaderProgram binPrograms[kShapes];
    ffglex::ShaderProgram shadowBinProgram;
    bool buildFailed = false;
    int programsStarted = 0;
    bool allocationFailed = false;
    double failedAt = 0.0;  // when, on the caller's steady clock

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
    // Half floats: the glow adds up beyond 1. Output width, a band's rows high; only those the
    // shape changes exist. Drawn through one framebuffer of the system's own.
    ffglex::RenderTarget accumulators[kAccumulators];
    fxpass::PassFramebuffer accumulation;
    int bandRowsLimit = 0;
    int drawnShape = 0;  // the shape index of the material drawn

    float pieceClock = 0.0f;  // seconds, wrapping at 4096
    unsigned frameCounter = 0;
};

}  // namespace vyrfx
