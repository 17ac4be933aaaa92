/*
 * Blurs the field in two separable passes and smooths it over time into a TargetPair. In a normal
 * run the raw field is copied into a buffer texture and blurred horizontally into fieldBlur. That
 * result is copied and blurred vertically, and the output is written both back into fieldRaw and
 * into the pair's other target, blended with the current one. The pair then flips. A finished run
 * skips the blur and only smooths the raw field against the previous one.
 */
#include "framework/passes/BlurPass.h"

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"

namespace {

// The blurs read the field's buffer copy, `fieldSize` texels; the vertical one smooths too.
struct BlurUniforms {
    ffglex::Uniform fieldSize;
    fxpass::SmoothingUniforms smoothing;
    // The vertical variant resolves the smoothing uniforms under the "src" name; the horizontal
    // one needs only the source sampler.
    void Resolve(ffglex::UniformResolver& r, bool smooths) {
        fieldSize = r.Required("fieldSize");
        if (smooths)
            smoothing.Resolve(r, "src");
        else
            fxpass::SourceSampler().Resolve(r);
    }
};

}  // namespace

bool BlurPass::Compile() {
    // The three variants come from one source, differing only by their defines. The chain stops at
    // the first failed compile.
    if (!fxpass::CompileWithHandles<BlurUniforms>(horizontal, embedded::FieldBlur_glsl, "", false) ||
        !fxpass::CompileWithHandles<BlurUniforms>(vertical, embedded::FieldBlur_glsl, "#define FX_BLUR_VERTICAL\n",
                                                  true) ||
        !fxpass::CompileWithHandles<fxpass::SmoothingUniforms>(smoothOnly, embedded::FieldBlur_glsl,
                                                               "#define FX_SMOOTH_ONLY\n", "src"))
        return false;
    // This framebuffer is the one DrawIntoTwo uses to write two targets in one pass.
    return framebuffer.Create();
}

void BlurPass::Release() {
    horizontal.Release();
    vertical.Release();
    smoothOnly.Release();
    rawTexels.Release();
    blurTexels.Release();
    framebuffer.Release();
}

void BlurPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw,
                   const ffglex::RenderTarget& fieldBlur, TargetPair& fieldPair, WarmUp& warmUp, const Params& params) {
    // Edge hold applies only when edge smoothing is above 0.001: edgeHold 0.3 gives amin 0.7,
    // otherwise amin is 1.
    const float amin = params.edgeSmooth > 0.001f ? 1.0f - params.edgeHold : 1.0f;
    // The warm-up value is taken once per run and used by whichever smoothing pass runs.
    const float warm = warmUp.Take();
    const auto setSmoothing = [&](const fxpass::SmoothingUniforms& u) {
        u.amin.SetFloat(amin);
        u.warm.SetFloat(warm);
    };
    if (params.finished) {
        fxpass::DrawPass(smoothOnly, fieldPair.Other(), quad,
                         {{vyrfx::kSourceUnit, fieldRaw.GetTexture()},
                          {vyrfx::kPreviousUnit, fieldPair.Current().GetTexture()}},
                         [&](ffglex::ShaderProgram& p) { setSmoothing(p.Handles<fxpass::SmoothingUniforms>("src")); });
        fieldPair.Flip();
        return;
    }
    const int width = fieldRaw.GetWidth(), height = fieldRaw.GetHeight();
    if (rawTexels.Ensure(width, height, GL_RGBA16F) == ffglex::Ensured::Failed ||
        blurTexels.Ensure(width, height, GL_RGBA16F) == ffglex::Ensured::Failed) {
        // If either buffer fails, both are released, so the next frame starts from a clean Ensure.
        rawTexels.Release();
        blurTexels.Release();
        return;  // no blur without them; the next frame tries again
    }
    const auto setSize = [&](const BlurUniforms& u) { u.fieldSize.SetInt2(width, height); };
    // Each blur reads 21 texels around each texel: from the buffer copy of what it blurs.
    rawTexels.CopyFrom(fieldRaw);
    fxpass::DrawPass(horizontal, fieldBlur, quad, {{vyrfx::kSourceUnit, rawTexels.GetTexture(), GL_TEXTURE_BUFFER}},
                     [&](ffglex::ShaderProgram& p) { setSize(p.Handles<BlurUniforms>(false)); });
    blurTexels.CopyFrom(fieldBlur);
    // The vertical blur writes fieldRaw and the pair's other target together, smoothing against
    // the current one.
    fxpass::DrawIntoTwo(framebuffer, fieldRaw, fieldPair.Other(), vertical, quad,
                        {{vyrfx::kSourceUnit, blurTexels.GetTexture(), GL_TEXTURE_BUFFER},
                         {vyrfx::kPreviousUnit, fieldPair.Current().GetTexture()}},
                        [&](ffglex::ShaderProgram& p) {
                            const BlurUniforms& u = p.Handles<BlurUniforms>(true);
                            setSize(u);
                            setSmoothing(u.smoothing);
                        });
    // The target just written becomes current for the next frame.
    fieldPair.Flip();
}
