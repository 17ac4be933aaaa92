#include "ffglqs/Effect.h"

#include "ffglex/ScopedBindings.h"

namespace ffglqs {

namespace {

const char* const kEffectBlock =
    "\n\t\tin vec2 i_uv;"
    "\n\t\tuniform sampler2D inputTexture;"
    "\n\t";

const char* const kEffectVertexShader =
    "\n\t\t#version 410 core"
    "\n\t\tuniform vec2 maxUV;"
    "\n"
    "\n\t\tlayout( location = 0 ) in vec4 vPosition;"
    "\n\t\tlayout( location = 1 ) in vec2 vUV;"
    "\n"
    "\n\t\tout vec2 i_uv;"
    "\n"
    "\n\t\tvoid main()"
    "\n\t\t{"
    "\n\t\t\tgl_Position = vPosition;"
    "\n\t\t\ti_uv = vUV * maxUV;"
    "\n\t\t}"
    "\n\t";

// What the single-pass render sets: the input on unit 0 and its visible part, which the vertex
// stage above always reads.
struct SinglePassUniforms {
    ffglex::Uniform maxUV;
    void Resolve(ffglex::UniformResolver& r) {
        r.OptionalSampler("inputTexture", 0);
        maxUV = r.Required("maxUV");
    }
};

}  // namespace

const FFGLTextureStruct* UsableInputTexture(const ProcessOpenGLStruct* frame) {
    if (!frame || frame->numInputTextures < 1 || !frame->inputTextures)
        return nullptr;
    const FFGLTextureStruct* texture = frame->inputTextures[0];
    // Zero sizes would divide by zero in maxUV. A name that is no texture (0, never made, or
    // deleted) would be an OpenGL error at the first bind; a texture of another target cannot
    // be told from a 2D one without binding it in OpenGL 4.1, and is the host's to get right.
    if (!texture || texture->Width == 0 || texture->Height == 0 || texture->HardwareWidth == 0 ||
        texture->HardwareHeight == 0 || !glIsTexture(texture->Handle))
        return nullptr;
    return texture;
}

Effect::Effect() {
    SetMinInputs(1);
    SetMaxInputs(1);
    fragmentShaderBase += kEffectBlock;
    vertexShaderCode = kEffectVertexShader;
}

FFResult Effect::Render(ProcessOpenGLStruct* frame) {
    const FFGLTextureStruct* input = UsableInputTexture(frame);
    if (!input)
        return FF_FAIL;
    ffglex::ScopedActiveTexture unit(0);
    ffglex::Scoped2DTextureBinding inputBinding(input->Handle);
    mainShader.Handles<SinglePassUniforms>().maxUV.SetVec2(
        static_cast<float>(input->Width) / static_cast<float>(input->HardwareWidth),
        static_cast<float>(input->Height) / static_cast<float>(input->HardwareHeight));
    quad.Draw();
    return FF_SUCCESS;
}

}  // namespace ffglqs
