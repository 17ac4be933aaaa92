#include "framework/passes/BlurPass.h"

#include "framework/passes/PassShaders.h"

bool BlurPass::Compile() { return fxpass::CompileFramework(program, embedded::FieldBlur_glsl); }

void BlurPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw,
                   const ffglex::RenderTarget& fieldBlur) {
    fxpass::DrawPass(program, fieldBlur, quad, {{0, fieldRaw.GetTexture(), "src"}}, [&](ffglex::ShaderProgram& p) {
        p.SetFloat("passIndex", 0.0f);
    });
    fxpass::DrawPass(program, fieldRaw, quad, {{0, fieldBlur.GetTexture(), "src"}}, [&](ffglex::ShaderProgram& p) {
        p.SetFloat("passIndex", 1.0f);
    });
}
