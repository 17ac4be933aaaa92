/*
 * Compiles up to four variants of one mask shader through defines (full coverage or not, with the
 * motion field or not), and Run picks one each frame from maskMode and whether params carries a
 * Motion. Without motion it draws into fieldRaw alone; with motion it writes fieldRaw and the
 * motion pair's other target in one draw, then flips that pair. A Run may pass a Motion only after
 * Compile(true).
 */
#include "framework/passes/MaskPass.h"

#include <string>

#include "embedded/vyrfx.h"
#include "framework/FrameClock.h"
#include "framework/TextureUnits.h"

namespace {

// full: the full-coverage program, whose mode is compiled in (and with it the key); motion: the
// program writes the motion field too.
struct MaskUniforms {
    ffglex::Uniform maxUV, fieldTexel, maskMode, lumaKey, sens, decay, warm;
    // The full variant compiles its mode in, so it has no maskMode or lumaKey; the motion variant
    // adds the previous motion field and the trail's uniforms.
    void Resolve(ffglex::UniformResolver& r, bool full, bool motion) {
        r.Sampler("inputTexture", vyrfx::kSourceUnit);
        maxUV = r.Required("maxUV");
        fieldTexel = r.Required("fieldTexel");
        if (!full) {
            maskMode = r.Required("maskMode");
            lumaKey = r.Required("lumaKey");
        }
        if (motion) {
            r.Sampler("prevTex", vyrfx::kPreviousUnit);
            sens = r.Required("sens");
            decay = r.Required("decay");
            warm = r.Required("warm");
        }
    }
};

}  // namespace

bool MaskPass::Compile(bool withMotion) {
    for (const bool full : {false, true})
        for (const bool motion : {false, true}) {
            // The motion variants and the framebuffer are made only for an effect that reads the
            // motion field.
            if (motion && !withMotion)
                continue;
            const std::string defines = std::string(full ? "#define FX_MASK_FULL\n" : "") +
                                        (motion ? "#define FX_FIELD_MOTION\n" : "");
            if (!fxpass::CompileWithHandles<MaskUniforms>(programs[full][motion], embedded::FieldMask_glsl,
                                                          defines.c_str(), full, motion))
                return false;
        }
    // The framebuffer serves only DrawIntoTwo, so it is made only with motion.
    return !withMotion || framebuffer.Create();
}

bool MaskPass::FullCoverage(float maskMode) {
    // The program's int( maskMode + 0.5 ) == 2; not a number is never full.
    const float rounded = maskMode + 0.5f;
    // maskMode 2.0 gives 2.5 and 1.6 gives 2.1, both full; 2.5 gives 3.0, not full. NaN fails both
    // comparisons.
    return rounded >= 2.0f && rounded < 3.0f;
}

void MaskPass::Release() {
    for (auto& pair : programs)
        for (ffglex::ShaderProgram& program : pair)
            program.Release();
    framebuffer.Release();
}

void MaskPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, const Params& params) {
    const bool full = FullCoverage(params.maskMode);
    const Motion* const motion = params.motion;
    // Indexed like programs: [full coverage][with the motion field].
    ffglex::ShaderProgram& chosen = programs[full][motion != nullptr];
    const MaskUniforms& u = chosen.Handles<MaskUniforms>(full, motion != nullptr);
    const auto setMaskUniforms = [&](ffglex::ShaderProgram&) {
        u.maxUV.SetVec2(params.input.maxU, params.input.maxV);
        u.fieldTexel.SetVec2(1.0f / static_cast<float>(fieldRaw.GetWidth()),
                             1.0f / static_cast<float>(fieldRaw.GetHeight()));
        u.maskMode.SetFloat(params.maskMode);
        u.lumaKey.SetFloat(params.lumaKey);
    };
    if (!motion) {
        fxpass::DrawPass(chosen, fieldRaw, quad, {{vyrfx::kSourceUnit, params.input.texture}}, setMaskUniforms);
        return;
    }
    // The trail's hold is given per 1/60 s; NaN counts as no trail.
    const float d = motion->decay > 0.0f ? (motion->decay < 0.999f ? motion->decay : 0.999f) : 0.0f;
    const float decayPerFrame = HoldOverFrame(d, motion->frameDt);
    const float warm = motion->warmUp.Take();
    // Both outputs share one size, so the motion targets must match fieldRaw. The pair's current
    // target is read as the previous motion field, and the other one is written.
    fxpass::DrawIntoTwo(framebuffer, fieldRaw, motion->pair.Other(), chosen, quad,
                        {{vyrfx::kSourceUnit, params.input.texture},
                         {vyrfx::kPreviousUnit, motion->pair.Current().GetTexture()}},
                        [&](ffglex::ShaderProgram& p) {
                            setMaskUniforms(p);
                            u.sens.SetFloat(motion->sensitivity);
                            u.decay.SetFloat(decayPerFrame);
                            u.warm.SetFloat(warm);
                        });
    // The flip makes this frame's motion field the current one, which the next frame reads as the
    // previous.
    motion->pair.Flip();
}
