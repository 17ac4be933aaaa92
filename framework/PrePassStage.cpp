/*
 * Draws the effect's pre program once per frame into preTarget, at the size PrePassSize gives. A
 * fixed size uses a 32-bit float target; otherwise the target is 16-bit float. Run returns null
 * when the target cannot be made, and the next call tries again.
 */
#include "framework/PrePassStage.h"

#include "framework/MemorySizes.h"

void PrePassStage::Release() {
    program.Release();
    preTarget.Release();
}

const ffglex::RenderTarget* PrePassStage::Run(const ffglex::ScreenQuad& quad, const EffectInputs& inputs,
                                              ffglqs::Plugin& effect, const Params& params) {
    const bool fixedSize = settings.fixedWidth > 0;
    const auto [width, height] =
        vyrfx::PrePassSize(params.renderWidth, params.renderHeight, params.renderHeightUnclamped, settings.scale,
                           settings.pixelBudget, settings.fixedWidth, settings.fixedHeight);
    if (preTarget.Ensure(width, height, fixedSize ? GL_RGBA32F : GL_RGBA16F) == ffglex::Ensured::Failed)
        return nullptr;

    // The pre-pass reads its own texel size, not its texture.
    EffectInputs own = inputs;
    // The copy leaves the caller's inputs untouched while pre points at this stage's own target.
    own.pre = &preTarget;
    fxpass::TextureSet textures;
    own.AddTextures(textures, false);
    const vyrfx::EffectUniforms& uniforms = vyrfx::EffectUniformsOf(program.Get());
    fxpass::DrawPass(program.Get(), preTarget, quad, textures, [&](ffglex::ShaderProgram& p) {
        effect.SendDefaultUniforms(p);
        effect.SendParams(p);
        // The resolution uniform is the render size, not the smaller target's size.
        uniforms.resolution.SetVec2(static_cast<float>(params.renderWidth), static_cast<float>(params.renderHeight));
        own.SendUniforms(uniforms);
    });
    return &preTarget;
}
