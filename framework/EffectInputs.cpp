/*
 * Resolves, per program built from effect code, the samplers at the framework's fixed units and
 * its optional uniforms. EffectInputs then binds the frame's textures to those same units and
 * sends the values that match.
 */
#include "framework/EffectInputs.h"

#include <utility>

#include "framework/TextureUnits.h"

namespace vyrfx {

void EffectUniforms::Resolve(ffglex::UniformResolver& r) {
    r.OptionalSampler("inputTexture", kInputUnit);
    r.OptionalSampler("maskField", kMaskFieldUnit);
    r.OptionalSampler("motionField", kMotionFieldUnit);
    r.OptionalSampler("preTex", kPreUnit);
    r.OptionalSampler("physField", kPhysFieldUnit);
    r.OptionalSampler("revealField", kRevealFieldUnit);
    r.OptionalSampler("stateTex", kStateUnit);
    // The four echo samplers take consecutive units, from kFirstEchoUnit to kFirstEchoUnit + 3.
    static const char* const kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    for (GLuint i = 0; i < 4; ++i)
        r.OptionalSampler(kEchoSamplers[i], kFirstEchoUnit + i);
    r.OptionalSampler("inertiaField", kInertiaFieldUnit);
    // A table of member pointers with their GLSL names, so one loop resolves each handle by name.
    static const std::pair<ffglex::Uniform EffectUniforms::*, const char*> kUniforms[] = {
        {&EffectUniforms::maxUV, "maxUV"},           {&EffectUniforms::fieldTexel, "fieldTexel"},
        {&EffectUniforms::beatClock, "beatClock"},   {&EffectUniforms::preTexel, "preTexel"},
        {&EffectUniforms::resolution, "resolution"}, {&EffectUniforms::fxRevealReady, "fxRevealReady"},
        {&EffectUniforms::fxInertiaPre, "fxInertiaPre"},
        {&EffectUniforms::echoAge, "echoAge"},       {&EffectUniforms::echoCount, "echoCount"},
        {&EffectUniforms::stateTexel, "stateTexel"}, {&EffectUniforms::stateDt, "stateDt"},
        {&EffectUniforms::stateIter, "stateIter"},
    };
    for (const auto& [uniform, name] : kUniforms)
        this->*uniform = r.Optional(name);
}

}  // namespace vyrfx

void EffectInputs::AddTextures(fxpass::TextureSet& textures, bool withPre) const {
    // Input, mask field and physics field are always added; the motion field only when it is not
    // 0, the pre-pass only when asked for and present.
    textures.Add({vyrfx::kInputUnit, input.texture});
    textures.Add({vyrfx::kMaskFieldUnit, maskField});
    if (motionField)
        textures.Add({vyrfx::kMotionFieldUnit, motionField});
    textures.Add({vyrfx::kPhysFieldUnit, physField});
    if (withPre && pre)
        textures.Add({vyrfx::kPreUnit, pre->GetTexture()});
}

void EffectInputs::SendUniforms(const vyrfx::EffectUniforms& uniforms) const {
    uniforms.maxUV.SetVec2(input.maxU, input.maxV);
    // One texel's size in texture coordinates: a 320 by 180 field gives 1/320 = 0.003125 by 1/180.
    uniforms.fieldTexel.SetVec2(1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight));
    uniforms.beatClock.SetFloat(beatClock);
    // Without a pre-pass, preTexel is not sent and keeps the value the program last had.
    if (pre)
        uniforms.preTexel.SetVec2(1.0f / static_cast<float>(pre->GetWidth()),
                                  1.0f / static_cast<float>(pre->GetHeight()));
}
