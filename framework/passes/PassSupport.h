// What every framework pass shares: its program (the pass's fragment stage with the fullscreen
// vertex stage) and one draw of the screen quad over a whole target with textures on units.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"

namespace fxpass {

struct UnitTexture {
    GLuint unit;
    GLuint texture;
    GLenum target = GL_TEXTURE_2D;  // GL_TEXTURE_BUFFER for an ffglex::TexelBuffer
};

// A picture to read: its texture and the visible part of it (visible size / allocated size).
struct Picture {
    GLuint texture = 0;
    float maxU = 1.0f;
    float maxV = 1.0f;
};

// The textures of one draw, each on its unit. The programs' samplers were set to those units
// when their handles were resolved (ffglex::UniformResolver::Sampler).
class TextureSet {
public:
    static constexpr int kCapacity = 16;
    TextureSet() = default;
    TextureSet(std::initializer_list<UnitTexture> textures) {
        for (const UnitTexture& t : textures)
            Add(t);
    }
    void Add(const UnitTexture& t) {
        if (count < kCapacity)
            items[count++] = t;
    }
    const UnitTexture* begin() const { return items; }
    const UnitTexture* end() const { return items + count; }

private:
    UnitTexture items[kCapacity] = {};
    int count = 0;
};

// A standalone framework program's whole fragment stage from its own text; `defines` (lines of
// #define) go right after its version line. Its vertex stage is embedded::Fullscreen_vert_glsl.
std::string FrameworkFragment(const char* fragmentSource, const char* defines = "");
// Compiles a standalone framework program from its fragment stage.
bool CompileFramework(ffglex::ShaderProgram& program, const char* fragmentSource, const char* defines = "");
// The same, then resolves the program's handles H (ShaderProgram::Handles, given `args`) at once:
// its samplers are set, and a uniform it lacks is reported at initialisation. Its draws then find
// them with program.Handles<H>().
template <typename H, typename... Args>
bool CompileWithHandles(ffglex::ShaderProgram& program, const char* fragmentSource, const char* defines,
                        Args&&... args) {
    if (!CompileFramework(program, fragmentSource, defines))
        return false;
    program.Handles<H>(std::forward<Args>(args)...);
    return true;
}

// The handles of a program that reads one texture, `src`, and has no other uniform.
struct SourceSampler {
    void Resolve(ffglex::UniformResolver& r);
};

// The handles of a pass that eases its result in against its own previous frame (prevTex): the
// share of the new value taken at least (amin) and whether that memory is past its warm-up
// (warm). `source` names the sampler of what it reads.
struct SmoothingUniforms {
    ffglex::Uniform amin, warm;
    void Resolve(ffglex::UniformResolver& r, const char* source);
};

// Clears a whole target to transparent black, leaving the host's clear colour and framebuffer
// bindings as they were.
void ClearTarget(const ffglex::RenderTarget& target);

// Binds each texture to its unit; unit 0 is active afterwards. UnbindTextures unbinds every unit bound.
void BindTextures(const TextureSet& textures);
void UnbindTextures(const TextureSet& textures);

// Draws the quad with the program current and the textures bound, after setUniforms(program),
// into whatever framebuffer and viewport are current. No program is current afterwards.
template <typename SetUniforms>
void DrawWithTextures(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
                      SetUniforms&& setUniforms);
// The same with a draw call of the caller's own in place of the quad's (geometry a vertex stage
// makes from the vertices' numbers).
template <typename SetUniforms, typename DrawCall>
void DrawWithTextures(ffglex::ShaderProgram& program, const TextureSet& textures, SetUniforms&& setUniforms,
                      DrawCall&& draw);

// The same into a whole target: its framebuffer is bound and the viewport set to its size; the
// previous bindings and viewport come back afterwards.
template <typename SetUniforms>
void DrawPass(ffglex::ShaderProgram& program, const ffglex::RenderTarget& target, const ffglex::ScreenQuad& quad,
              const TextureSet& textures, SetUniforms&& setUniforms);

// A framebuffer of a pass's own, to which its draws attach their targets (DrawIntoTwo, or the
// debris accumulators once at their size).
class PassFramebuffer {
public:
    bool Create();   // makes it when missing; false when OpenGL gives no name
    void Release();  // deleted only where its context is current, else let go
    GLuint Get() const { return framebuffer; }

private:
    GLuint framebuffer = 0;
};

// The same into two targets of one size at once, the fragment stage's outputs 0 and 1, as the
// two colour attachments of the pass's own framebuffer.
template <typename SetUniforms>
void DrawIntoTwo(const PassFramebuffer& framebuffer, const ffglex::RenderTarget& first, const ffglex::RenderTarget& second,
                 ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
                 SetUniforms&& setUniforms);

}  // namespace fxpass

#include "framework/passes/PassSupport.inl"
