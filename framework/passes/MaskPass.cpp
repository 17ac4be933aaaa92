#include "framework/passes/MaskPass.h"

#include "framework/passes/PassShaders.h"

bool MaskPass::Compile() { return fxpass::CompileFramework(program, embedded::FieldMask_glsl); }

void MaskPass::Run(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& fieldRaw, GLuint input, float maxU,
                   float maxV, float maskMode, float lumaKey) {
    fxpass::DrawPass(program, fieldRaw, quad, {{0, input, "inputTexture"}}, [&](ffglex::ShaderProgram& p) {
        p.SetVec2("maxUV", maxU, maxV);
        p.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldRaw.GetWidth()),
                  1.0f / static_cast<float>(fieldRaw.GetHeight()));
        p.SetFloat("maskMode", maskMode);
        p.SetFloat("lumaKey", lumaKey);
    });
}
