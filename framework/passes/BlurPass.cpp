#include "framework/passes/BlurPass.h"

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"

bool BlurPass::Compile() {
    if (!fxpass::CompileWithHandles<fxpass::SourceSampler>(horizontal, embedded::FieldBlur_glsl, "") ||
        !fxpass::CompileWithHandles<fxpass::SmoothingUniforms>(vertical, embedded::FieldBlur_glsl,
                                                               "#define FX_BLUR_VERTICAL\n", "src") ||
        !fxpass::CompileWithHandles<fxpass::SmoothingUniforms>(smoothOnly, embedded::FieldBlur_glsl,
                                                               "#define FX_SMOOTH_ONLY\n", "src"))
        return false;
    return framebuffer.Create();
}

void BlurPass::Release() {
    horizontal.Release();
    vertical.Release();
    smoothOnly.Release();
    framebuffer.Release();
}

void BlurPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw,
                   const ffglex::RenderTarget& fieldBlur, TargetPair& fieldPair, WarmUp& warmUp, const Params& params) {
    const float amin = params.edgeSmooth > 0.001f ? 1.0f - params.edgeHold : 1.0f;
    const float warm = warmUp.Take();
    const auto setSmoothing = [&](ffglex::ShaderProgram& p) {
        const fxpass::SmoothingUniforms& u = p.Handles<fxpass::SmoothingUniforms>("src");
        u.amin.SetFloat(amin);
        u.warm.SetFloat(warm);
    };
    if (params.finished) {
        fxpass::DrawPass(smoothOnly, fieldPair.Other(), quad,
                         {{vyrfx::kSourceUnit, fieldRaw.GetTexture()},
                          {vyrfx::kPreviousUnit, fieldPair.Current().GetTexture()}},
                         setSmoothing);
    } else {
        fxpass::DrawPass(horizontal, fieldBlur, quad, {{vyrfx::kSourceUnit, fieldRaw.GetTexture()}},
                         [](ffglex::ShaderProgram&) {});
        fxpass::DrawIntoTwo(framebuffer, fieldRaw, fieldPair.Other(), vertical, quad,
                            {{vyrfx::kSourceUnit, fieldBlur.GetTexture()},
                             {vyrfx::kPreviousUnit, fieldPair.Current().GetTexture()}},
                            setSmoothing);
    }
    fieldPair.Flip();
}
