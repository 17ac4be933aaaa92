#include "framework/passes/MaskPass.h"

#include <cmath>
#include <string>

#include "embedded/vyrfx.h"

bool MaskPass::Compile(bool withMotion) {
    const char* const motion = withMotion ? "#define FX_FIELD_MOTION\n" : "";
    if (!fxpass::CompileFramework(program, embedded::FieldMask_glsl, motion) ||
        !fxpass::CompileFramework(fullProgram, embedded::FieldMask_glsl,
                                  (std::string("#define FX_MASK_FULL\n") + motion).c_str()))
        return false;
    return !withMotion || framebuffer.Create();
}

bool MaskPass::FullCoverage(float maskMode) {
    // The program's int( maskMode + 0.5 ) == 2; not a number is never full.
    const float rounded = maskMode + 0.5f;
    return rounded >= 2.0f && rounded < 3.0f;
}

void MaskPass::Release() {
    program.Release();
    fullProgram.Release();
    framebuffer.Release();
}

void MaskPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, GLuint input, float maxU,
                   float maxV, float maskMode, float lumaKey, const Motion* motion) {
    const auto setMaskUniforms = [&](ffglex::ShaderProgram& p) {
        p.SetVec2("maxUV", maxU, maxV);
        p.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldRaw.GetWidth()),
                  1.0f / static_cast<float>(fieldRaw.GetHeight()));
        p.SetFloat("maskMode", maskMode);
        p.SetFloat("lumaKey", lumaKey);
    };
    ffglex::ShaderProgram& chosen = FullCoverage(maskMode) ? fullProgram : program;
    if (!motion) {
        fxpass::DrawPass(chosen, fieldRaw, quad, {{0, input, "inputTexture"}}, setMaskUniforms);
        return;
    }
    // The trail's hold is given per 1/60 s; NaN counts as no trail.
    const float d = motion->decay > 0.0f ? (motion->decay < 0.999f ? motion->decay : 0.999f) : 0.0f;
    const float decayPerFrame = std::pow(d, 60.0f * motion->frameDt);
    const float warm = motion->warmUp.Take();
    fxpass::DrawIntoTwo(framebuffer, fieldRaw, motion->pair.Other(), chosen, quad,
                        {{0, input, "inputTexture"}, {1, motion->pair.Current().GetTexture(), "prevTex"}},
                        [&](ffglex::ShaderProgram& p) {
                            setMaskUniforms(p);
                            p.SetFloat("sens", motion->sensitivity);
                            p.SetFloat("decay", decayPerFrame);
                            p.SetFloat("warm", warm);
                        });
    motion->pair.Flip();
}
