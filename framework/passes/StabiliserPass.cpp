#include "framework/passes/StabiliserPass.h"

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"

bool StabiliserPass::Compile() {
    return fxpass::CompileWithHandles<fxpass::SmoothingUniforms>(program, embedded::Stabiliser_glsl, "",
                                                                 "inputTexture");
}

void StabiliserPass::Run(const ffglex::ScreenQuad& quad, TargetPair& stabPair, WarmUp& warmUp, GLuint hostInput,
                         float edgeHold) {
    const float warm = warmUp.Take();
    fxpass::DrawPass(program, stabPair.Other(), quad,
                     {{vyrfx::kSourceUnit, hostInput}, {vyrfx::kPreviousUnit, stabPair.Current().GetTexture()}},
                     [&](ffglex::ShaderProgram& p) {
                         const fxpass::SmoothingUniforms& u = p.Handles<fxpass::SmoothingUniforms>("inputTexture");
                         u.amin.SetFloat(1.0f - edgeHold);
                         u.warm.SetFloat(warm);
                     });
    stabPair.Flip();
}
