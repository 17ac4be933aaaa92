#include "framework/passes/HistoryPass.h"

#include "embedded/vyrfx.h"

bool HistoryPass::Compile() { return fxpass::CompileFramework(program, embedded::HistoryCopy_glsl); }

void HistoryPass::Capture(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& slot, GLuint frameInput,
                          float maxU, float maxV) {
    fxpass::DrawPass(program, slot, quad, {{0, frameInput, "inputTexture"}},
                     [&](ffglex::ShaderProgram& p) { p.SetVec2("maxUV", maxU, maxV); });
}
