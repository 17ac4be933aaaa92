/*
 * Copies the visible part of a frame input into one history slot in a single quad draw, with the
 * input on the source unit and its maxU/maxV passed so the program reads only the visible region.
 */
#include "framework/passes/HistoryPass.h"

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"

namespace {

struct HistoryUniforms {
    ffglex::Uniform maxUV;
    void Resolve(ffglex::UniformResolver& r) {
        r.Sampler("inputTexture", vyrfx::kSourceUnit);
        maxUV = r.Required("maxUV");
    }
};

}  // namespace

bool HistoryPass::Compile() {
    // The history program has one variant, so it gets no defines.
    return fxpass::CompileWithHandles<HistoryUniforms>(program, embedded::HistoryCopy_glsl, "");
}

void HistoryPass::Capture(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& slot,
                          const fxpass::Picture& frameInput) {
    fxpass::DrawPass(program, slot, quad, {{vyrfx::kSourceUnit, frameInput.texture}}, [&](ffglex::ShaderProgram& p) {
        p.Handles<HistoryUniforms>().maxUV.SetVec2(frameInput.maxU, frameInput.maxV);
    });
}
