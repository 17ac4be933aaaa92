#include "framework/passes/StabiliserPass.h"

#include "embedded/vyrfx.h"

bool StabiliserPass::Compile() { return fxpass::CompileFramework(program, embedded::Stabiliser_glsl); }

void StabiliserPass::Run(const ffglex::ScreenQuad& quad, TargetPair& stabPair, WarmUp& warmUp, GLuint hostInput,
                         float edgeHold) {
    const float warm = warmUp.Take();
    fxpass::DrawPass(program, stabPair.Other(), quad,
                     {{0, hostInput, "inputTexture"}, {1, stabPair.Current().GetTexture(), "prevTex"}},
                     [&](ffglex::ShaderProgram& p) {
                         p.SetFloat("amin", 1.0f - edgeHold);
                         p.SetFloat("warm", warm);
                     });
    stabPair.Flip();
}
