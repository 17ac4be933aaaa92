#include "framework/EffectInputs.h"

#include "framework/TextureUnits.h"

void EffectInputs::AddTextures(fxpass::TextureSet& textures, bool withPre) const {
    textures.Add({vyrfx::kInputUnit, input});
    textures.Add({vyrfx::kMaskFieldUnit, maskField});
    if (motionField)
        textures.Add({vyrfx::kMotionFieldUnit, motionField});
    textures.Add({vyrfx::kPhysFieldUnit, physField});
    if (withPre && pre)
        textures.Add({vyrfx::kPreUnit, pre->GetTexture()});
}

void EffectInputs::SendUniforms(ffglex::ShaderProgram& program) const {
    program.SetVec2("maxUV", maxU, maxV);
    program.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight));
    program.SetFloat("beatClock", beatClock);
    if (pre)
        program.SetVec2("preTexel", 1.0f / static_cast<float>(pre->GetWidth()), 1.0f / static_cast<float>(pre->GetHeight()));
}
