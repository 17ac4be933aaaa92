/*
 * Runs the inertia prefilter: the body target goes on the inertia body unit, and the quad is drawn
 * into inertiaTarget with the viewport's height-to-width ratio as aspYX.
 */
#include "framework/passes/InertiaPrefilterPass.h"

#include <algorithm>

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"

namespace {

struct InertiaUniforms {
    ffglex::Uniform aspYX;
    void Resolve(ffglex::UniformResolver& r) {
        r.Sampler("physTex", vyrfx::kInertiaBodyUnit);
        aspYX = r.Required("aspYX");
    }
};

}  // namespace

bool InertiaPrefilterPass::Compile() {
    return fxpass::CompileWithHandles<InertiaUniforms>(program, embedded::InertiaPrefilter_glsl, "");
}

void InertiaPrefilterPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& body,
                               const ffglex::RenderTarget& inertiaTarget, int viewportWidth, int viewportHeight) {
    // max(1, width) keeps a zero width from dividing by zero: 1920 by 1080 gives 0.5625, while
    // width 0 and height 1080 give 1080.
    const float aspectYX = static_cast<float>(viewportHeight) / static_cast<float>(std::max(1, viewportWidth));
    fxpass::DrawPass(program, inertiaTarget, quad, {{vyrfx::kInertiaBodyUnit, body.GetTexture()}},
                     [&](ffglex::ShaderProgram& p) { p.Handles<InertiaUniforms>().aspYX.SetFloat(aspectYX); });
}
