#include "framework/passes/BlurPass.h"

#include "embedded/vyrfx.h"

bool BlurPass::Compile() {
    if (!fxpass::CompileFramework(horizontal, embedded::FieldBlur_glsl) ||
        !fxpass::CompileFramework(vertical, embedded::FieldBlur_glsl, "#define FX_BLUR_VERTICAL\n") ||
        !fxpass::CompileFramework(smoothOnly, embedded::FieldBlur_glsl, "#define FX_SMOOTH_ONLY\n"))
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
                   const ffglex::RenderTarget& fieldBlur, TargetPair& fieldPair, WarmUp& warmUp, float edgeSmooth,
                   float edgeHold, bool finished) {
    const float amin = edgeSmooth > 0.001f ? 1.0f - edgeHold : 1.0f;
    const float warm = warmUp.Take();
    const auto setSmoothing = [&](ffglex::ShaderProgram& p) {
        p.SetFloat("amin", amin);
        p.SetFloat("warm", warm);
    };
    if (finished) {
        fxpass::DrawPass(smoothOnly, fieldPair.Other(), quad,
                         {{0, fieldRaw.GetTexture(), "src"}, {1, fieldPair.Current().GetTexture(), "prevTex"}},
                         setSmoothing);
    } else {
        fxpass::DrawPass(horizontal, fieldBlur, quad, {{0, fieldRaw.GetTexture(), "src"}},
                         [](ffglex::ShaderProgram&) {});
        fxpass::DrawIntoTwo(framebuffer, fieldRaw, fieldPair.Other(), vertical, quad,
                            {{0, fieldBlur.GetTexture(), "src"}, {1, fieldPair.Current().GetTexture(), "prevTex"}},
                            setSmoothing);
    }
    fieldPair.Flip();
}
