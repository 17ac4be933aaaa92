#include "framework/debris/DebrisDrawing.h"

#include <algorithm>

#include "ffglex/GLLoader.h"
#include "ffglex/GpuChecks.h"
#include "ffglex/ScopedBindings.h"
#include "framework/PassTimers.h"
#include "framework/TextureUnits.h"
#include "framework/debris/DebrisMaterial.h"

namespace vyrfx {

namespace {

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

bool SameSize(const ffglex::RenderTarget& frame, const GLint viewport[4]) {
    return frame.GetWidth() == viewport[2] && frame.GetHeight() == viewport[3];
}

}  // namespace

bool DebrisDrawing::Ensure(int outputWidth, int outputHeight, int bandRows, DebrisLayers layers) {
    const int columns = (outputWidth + kBinTile - 1) / kBinTile;
    const int tileRows = (outputHeight + kBinTile - 1) / kBinTile;
    const bool needed[kAccumulators] = {layers.covers, layers.covers, layers.glows, layers.glows, true};
    if (numberedVertices == 0)
        glGenVertexArrays(1, &numberedVertices);
    bool made = numberedVertices != 0 && accumulation.Create() &&
                tileMap.Ensure(columns, tileRows, GL_R8) != ffglex::Ensured::Failed;
    bool attach = false;
    for (int k = 0; k < kAccumulators; ++k) {
        if (!needed[k]) {
            attach = attach || accumulators[k].Exists();
            accumulators[k].Release();
            continue;
        }
        const ffglex::Ensured ensured =
            made ? accumulators[k].Ensure(outputWidth, bandRows, k == kShadow ? GL_R16F : GL_RGBA16F)
                 : ffglex::Ensured::Failed;
        made = ensured != ffglex::Ensured::Failed;
        attach = attach || ensured == ffglex::Ensured::Created;
    }
    if (made && attach) {
        ffglex::ScopedFramebufferBinding binding(accumulation.Get());
        for (int k = 0; k < kAccumulators; ++k)
            glFramebufferTexture2D(GL_FRAMEBUFFER, Attachment(k), GL_TEXTURE_2D, accumulators[k].GetTexture(), 0);
        made = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!made)
        Release();
    return made;
}

void DebrisDrawing::Release() {
    tileMap.Release();
    if (numberedVertices != 0 && ffglex::MayDeleteGLObjects())
        glDeleteVertexArrays(1, &numberedVertices);
    numberedVertices = 0;
    for (ffglex::RenderTarget& target : accumulators)
        target.Release();
    accumulation.Release();
}

void DebrisDrawing::DrawNumbered(GLenum mode, GLint first, GLsizei vertices, GLsizei instances) const {
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(numberedVertices);
    ffglex::ReportFeedbackLoops();
    glDrawArraysInstanced(mode, first, vertices, instances);
    glBindVertexArray(static_cast<GLuint>(previous));
}

void DebrisDrawing::DrawPieces(ffglex::ShaderProgram& program, const fxpass::TextureSet& textures, const Params& params,
                               const float clip[2], bool inFront) const {
    const GLint* viewport = params.viewport;
    const DebrisMaterial& m = *params.material;
    fxpass::DrawWithTextures(
        program, textures,
        [&](ffglex::ShaderProgram& p) {
            const DebrisPieceUniforms& u = p.Handles<DebrisPieceUniforms>(DebrisPieceDraw::Draw);
            u.aspect.SetFloat(params.aspect);
            u.lastDt.SetFloat(params.dt);
            u.mStretch.SetFloat(m.mStretch);
            u.mExpand.SetFloat(m.mExpand);
            u.mFlutA.SetFloat(m.mFlutA);
            u.binTile.SetInt(kBinTile);
            u.mLife.SetFloat(m.mLife);
            u.mTwinkle.SetFloat(m.mTwinkle);
            u.mAdditive.SetFloat(m.mAdditive);
            u.mQuant.SetFloat(m.mQuant);
            u.mFlutW.SetFloat(m.mFlutW);
            u.inFront.SetInt(inFront ? 1 : 0);
            u.outSize.SetVec2(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
            u.ptime.SetFloat(params.pieceClock);
            u.bandClip.SetVec2(clip[0], clip[1]);
        },
        [this] { DrawNumbered(GL_TRIANGLE_FAN, 0, kOctagonCorners, kDebrisPieces); });
}

template <typename SetUniforms>
void DebrisDrawing::DrawTiles(ffglex::ShaderProgram& program, fxpass::TextureSet textures, const GLint viewport[4],
                              const TileRows& rows, SetUniforms&& setUniforms) const {
    textures.Add({kDebrisTileMapUnit, tileMap.GetTexture()});
    const GLsizei perRow = 6 * tileMap.GetWidth();
    fxpass::DrawWithTextures(
        program, textures,
        [&](ffglex::ShaderProgram& p) {
            const DebrisTileUniforms& u = setUniforms(p);
            u.binTile.SetInt(kBinTile);
            u.outSize.SetVec2(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
            u.bandClip.SetVec2(rows.clip[0], rows.clip[1]);
        },
        [&] { DrawNumbered(GL_TRIANGLES, perRow * rows.first, perRow * rows.count, 1); });
}

void DebrisDrawing::Draw(DebrisPrograms& programs, const ffglex::ScreenQuad& quad, const Params& params,
                         ffglex::ScopedPassState& passState) {
    const int shape = DebrisPrograms::ShapeIndex(params.material->mShape);
    {
        const passtimers::PassScope timed("bin");
        Bin(programs, params, shape);
    }
    // With the host's output state, the tiles without a piece get the frame alone, then band by
    // band the others get the frame and the pieces, drawn into the accumulators for that band
    // just before: every output pixel is written once, so blending, a logic op or a mask the
    // host left on applies once.
    passState.RestoreOutputState();
    {
        const passtimers::PassScope timed("frame");
        DrawFrame(programs, quad, params);
    }
    const GLint* viewport = params.viewport;
    const int rows = BandRows();
    for (int bottom = 0; bottom < viewport[3]; bottom += rows) {
        // Band heights are whole tiles, but for a single band as high as the output.
        TileRows band{bottom / kBinTile, (std::min(rows, viewport[3] - bottom) + kBinTile - 1) / kBinTile,
                      {static_cast<float>(viewport[3]) / static_cast<float>(rows),
                       static_cast<float>(viewport[3] - 2 * bottom) / static_cast<float>(rows) - 1.0f}};
        passState.UsePassState();
        {
            const passtimers::PassScope timed("accumulate");
            Accumulate(programs, params, shape, band);
        }
        passState.RestoreOutputState();
        band.clip[0] = 1.0f;
        band.clip[1] = 0.0f;
        const passtimers::PassScope timed("composite");
        Composite(programs, params, shape, band, bottom);
    }
}

void DebrisDrawing::DrawFrame(DebrisPrograms& programs, const ffglex::ScreenQuad& quad, const Params& params) {
    const GLint* viewport = params.viewport;
    const ffglex::RenderTarget& frame = *params.frame;
    // Where nothing of the host's output state a second write would meet is on, copying the
    // whole frame and drawing the marked tiles over it leaves the same pixels, and a copy costs
    // a software rasteriser far less than a draw.
    if (BlitMatchesDraw(frame.GetWidth(), frame.GetHeight(), viewport)) {
        GLint previousRead = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.GetFramebuffer());
        glBlitFramebuffer(0, 0, frame.GetWidth(), frame.GetHeight(), viewport[0], viewport[1],
                          viewport[0] + frame.GetWidth(), viewport[1] + frame.GetHeight(), GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
        return;
    }
    fxpass::DrawWithTextures(programs.Frame(SameSize(frame, viewport)), quad,
                             {{kDebrisFrameUnit, frame.GetTexture()}, {kDebrisTileMapUnit, tileMap.GetTexture()}},
                             [&](ffglex::ShaderProgram& p) {
                                 const DebrisFrameUniforms& u = p.Handles<DebrisFrameUniforms>();
                                 u.tileOrigin.SetVec2(static_cast<float>(viewport[0]), static_cast<float>(viewport[1]));
                                 u.binTile.SetInt(kBinTile);
                             });
}

void DebrisDrawing::Bin(DebrisPrograms& programs, const Params& params, int shape) {
    const float wholeOutput[2] = {1.0f, 0.0f};
    ffglex::ScopedFramebufferBinding binding(tileMap.GetFramebuffer());
    ffglex::ScopedViewport tiles(0, 0, tileMap.GetWidth(), tileMap.GetHeight());
    const GLfloat unmarked[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, unmarked);
    fxpass::TextureSet textures = params.pieces;
    textures.Add({kDebrisFrameUnit, params.frame->GetTexture()});
    DrawPieces(programs.Bin(shape), textures, params, wholeOutput);
    DrawPieces(programs.ShadowBin(), textures, params, wholeOutput);
}

void DebrisDrawing::Accumulate(DebrisPrograms& programs, const Params& params, int shape, const TileRows& band) {
    const DebrisLayers layers = DebrisShapeLayers(shape);
    fxpass::TextureSet textures = params.pieces;
    textures.Add({kDebrisFrameUnit, params.frame->GetTexture()});

    ffglex::ScopedFramebufferBinding binding(accumulation.Get());
    ffglex::ScopedViewport bandViewport(0, 0, accumulators[kShadow].GetWidth(), accumulators[kShadow].GetHeight());
    // Only the accumulators this shape changes are cleared, and only those the composite reads.
    const GLenum cleared[kAccumulators] = {Attachment(kFront, layers.covers), Attachment(kBack, layers.covers),
                                           Attachment(kGlowFront, layers.glows), Attachment(kGlowBack, layers.glows),
                                           Attachment(kShadow)};
    glDrawBuffers(kAccumulators, cleared);
    DrawTiles(programs.Clear(), {}, params.viewport, band, [](ffglex::ShaderProgram& p) -> const DebrisTileUniforms& {
        return p.Handles<DebrisTileUniforms>();
    });

    ScopedAccumulatorBlending blending;
    // Each layer into its own colour and glow accumulators, in index order: OpenGL blends in
    // the order of the primitives.
    for (const bool front : {true, false}) {
        const GLenum layer[2] = {Attachment(front ? kFront : kBack, layers.covers),
                                 Attachment(front ? kGlowFront : kGlowBack, layers.glows)};
        glDrawBuffers(2, layer);
        DrawPieces(programs.Draw(shape), textures, params, band.clip, front);
    }
    // The shadows through the second output, the darkest kept.
    const GLenum shadow[2] = {GL_NONE, Attachment(kShadow)};
    glDrawBuffers(2, shadow);
    glBlendEquationi(1, GL_MAX);
    DrawPieces(programs.Shadow(), params.pieces, params, band.clip);
}

void DebrisDrawing::Composite(DebrisPrograms& programs, const Params& params, int shape, const TileRows& band,
                              int bottom) {
    const GLint* viewport = params.viewport;
    const fxpass::TextureSet textures{{kDebrisFrameUnit, params.frame->GetTexture()},
                                      {kDebrisFrontUnit, accumulators[kFront].GetTexture()},
                                      {kDebrisBackUnit, accumulators[kBack].GetTexture()},
                                      {kDebrisGlowFrontUnit, accumulators[kGlowFront].GetTexture()},
                                      {kDebrisGlowBackUnit, accumulators[kGlowBack].GetTexture()},
                                      {kDebrisShadowUnit, accumulators[kShadow].GetTexture()}};
    DrawTiles(programs.Composite(SameSize(*params.frame, viewport), shape), textures, viewport, band,
              [&](ffglex::ShaderProgram& p) -> const DebrisTileUniforms& {
                  const DebrisCompositeUniforms& u = p.Handles<DebrisCompositeUniforms>(DebrisShapeLayers(shape));
                  u.tileOrigin.SetVec2(static_cast<float>(viewport[0]), static_cast<float>(viewport[1]));
                  u.bandBottom.SetInt(bottom);
                  return u.tiles;
              });
}

}  // namespace vyrfx
