// The debris drawing: each piece drawn as its own small octagon fitted around its shape, in
// index order, into four accumulators (blended: "over" for the pieces in front and behind,
// added for the glow, the largest floor shadow); the same pieces are first drawn into a map of
// the output's tiles (one texel per tile), and only the tiles with something drawn are cleared
// and composited with the effect's frame, the others get the frame alone. The accumulators hold
// a band of the output's rows at a time (DebrisMemory.h): band after band, the pieces are drawn
// into them and composited. Every output pixel is written once, with the host's output state.
#pragma once

#include <GL/glew.h>

#include "ffglex/HostState.h"
#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "framework/debris/DebrisMemory.h"
#include "framework/debris/DebrisPrograms.h"
#include "framework/passes/PassSupport.h"

namespace vyrfx {

struct DebrisMaterial;

class DebrisDrawing {
public:
    static constexpr int kBinTile = kDebrisBinTile;

    DebrisDrawing() = default;
    DebrisDrawing(const DebrisDrawing&) = delete;
    DebrisDrawing& operator=(const DebrisDrawing&) = delete;

    // The tile map and the accumulators a shape's layers need for an output size and band
    // height, made again only for new ones; when one cannot be made none is kept.
    bool Ensure(int outputWidth, int outputHeight, int bandRows, DebrisLayers layers);
    void Release();
    // Rows of the output a band holds (0 before Ensure).
    int BandRows() const { return accumulators[kShadow].GetHeight(); }

    struct Params {
        const DebrisMaterial* material;
        const ffglex::RenderTarget* frame;  // the effect's frame
        fxpass::TextureSet pieces;          // the current state and atlas on their units
        float dt;                           // the frame's time step
        float aspect;                       // of the effect's frame
        float pieceClock;
        const GLint* viewport;              // the output's, in the framebuffer bound
    };
    // Bins the pieces under the pass state, then draws the frame with them into the framebuffer
    // bound, with the host's output state: the pass state comes back for each band's accumulation.
    void Draw(DebrisPrograms& programs, const ffglex::ScreenQuad& quad, const Params& params,
              ffglex::ScopedPassState& passState);

private:
    // The colour of the pieces in front of the body and behind it, their glow, the floor shadow.
    enum Accumulator { kFront, kBack, kGlowFront, kGlowBack, kShadow, kAccumulators };
    static GLenum Attachment(int accumulator, bool used = true) {
        return used ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(accumulator) : GL_NONE;
    }
    // Tile rows of the output drawn by one tile draw: from `first`, `count` of them, with clip y
    // scaled and offset by `clip` (a band into the accumulators).
    struct TileRows {
        int first;
        int count;
        float clip[2];
    };
    // Marks the tiles the pieces and their floor shadows may draw on, under the pass state.
    void Bin(DebrisPrograms& programs, const Params& params, int shape);
    // The frame alone where the tile map marks nothing (all of it, by a copy, where a copy
    // gives the same pixels), with the host's output state.
    void DrawFrame(DebrisPrograms& programs, const ffglex::ScreenQuad& quad, const Params& params);
    // Clears the accumulators on the band's marked tiles and draws the pieces and shadows into
    // them, under the pass state.
    void Accumulate(DebrisPrograms& programs, const Params& params, int shape, const TileRows& band);
    // The band's marked tiles into the framebuffer bound, its first row `bottom` of the output.
    void Composite(DebrisPrograms& programs, const Params& params, int shape, const TileRows& band, int bottom);
    // One octagon per piece (a fan of its corners), or two triangles per tile of the tile map,
    // from the vertex array without attributes: the vertex stages make them from the vertex's
    // and the instance's numbers.
    static constexpr GLsizei kOctagonCorners = 8;
    void DrawPieces(ffglex::ShaderProgram& program, const fxpass::TextureSet& textures, const Params& params,
                    const float clip[2], bool inFront = false) const;
    template <typename SetUniforms>
    void DrawTiles(ffglex::ShaderProgram& program, fxpass::TextureSet textures, const GLint viewport[4],
                   const TileRows& rows, SetUniforms&& setUniforms) const;
    void DrawNumbered(GLenum mode, GLint first, GLsizei vertices, GLsizei instances) const;

    // One texel per tile of the output, above 0 where something may be drawn.
    ffglex::RenderTarget tileMap;
    GLuint numberedVertices = 0;
    // Half floats: the glow adds up beyond 1. Output width, a band's rows high; only those the
    // shape changes exist. Drawn through one framebuffer of the drawing's own.
    ffglex::RenderTarget accumulators[kAccumulators];
    fxpass::PassFramebuffer accumulation;
};

}  // namespace vyrfx
