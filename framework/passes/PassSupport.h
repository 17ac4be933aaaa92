// What every framework pass shares: its program (the pass's fragment stage with the fullscreen
// vertex stage) and one draw of the screen quad over a whole target with textures on units.
#pragma once

#include <initializer_list>
#include <string>

#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "ffglex/ShaderProgram.h"

namespace fxpass {

struct UnitTexture {
    GLuint unit;
    GLuint texture;
    const char* sampler;
};

// The textures of one draw, each on its unit with the sampler uniform that reads it.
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

// Clears a whole target to transparent black, leaving the host's clear colour and framebuffer
// bindings as they were.
void ClearTarget(const ffglex::RenderTarget& target);

// Binds each texture to its unit and sets its sampler on the current program; unit 0 is active
// afterwards. UnbindTextures unbinds every unit bound.
void BindTextures(ffglex::ShaderProgram& program, const TextureSet& textures);
void UnbindTextures(const TextureSet& textures);

// Draws the quad with the program current and the textures bound, after setUniforms(program),
// into whatever framebuffer and viewport are current. No program is current afterwards.
template <typename SetUniforms>
void DrawWithTextures(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const TextureSet& textures,
                      SetUniforms&& setUniforms);

// The same into a whole target: its framebuffer is bound (the previous bindings come back
// afterwards) and the viewport set to its size; the caller restores the viewport.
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
