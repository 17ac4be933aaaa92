#include "framework/passes/InertiaPrefilterPass.h"

#include <algorithm>

#include "embedded/vyrfx.h"

bool InertiaPrefilterPass::Compile() { return fxpass::CompileFramework(program, embedded::InertiaPrefilter_glsl); }

void InertiaPrefilterPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& body,
                               const ffglex::RenderTarget& inertiaTarget, int viewportWidth, int viewportHeight) {
    const float aspectYX = static_cast<float>(viewportHeight) / static_cast<float>(std::max(1, viewportWidth));
    fxpass::DrawPass(program, inertiaTarget, quad, {{0, body.GetTexture(), "physTex"}},
                     [&](ffglex::ShaderProgram& p) { p.SetFloat("aspYX", aspectYX); });
}
