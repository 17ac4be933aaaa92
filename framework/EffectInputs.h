// The programs built from the effect's code besides the main one (the pre-pass and the state),
// and what every program of the effect reads from the framework.
#pragma once

#include <GL/glew.h>

#include <string>
#include <utility>

#include "ffglex/RenderTarget.h"
#include "ffglex/ShaderProgram.h"
#include "framework/passes/PassSupport.h"

// A program of the effect's own code, assembled by SetupFX and built at initialisation like the
// main program (the quick-start fragment assembly and vertex stage).
class EffectProgram {
public:
    void SetSource(std::string text) { source = std::move(text); }
    const std::string& Source() const { return source; }
    bool Compile(const std::string& vertexShader, const std::string& fragmentShader) {
        return program.Compile(vertexShader, fragmentShader);
    }
    void Release() { program.Release(); }
    ffglex::ShaderProgram& Get() { return program; }
    GLuint Id() const { return program.GetGLID(); }

private:
    std::string source;
    ffglex::ShaderProgram program;
};

namespace vyrfx {

// Everything the framework sends a program built from effect code (the main program and its
// variants, the pre-pass and state programs): its samplers, set to the effect units of
// TextureUnits.h once per link, and the framework's uniforms. Effect code reads what it needs of
// them and the compiler drops the rest, so each is optional.
struct EffectUniforms {
    ffglex::Uniform maxUV, fieldTexel, beatClock, preTexel;
    ffglex::Uniform resolution;  // the framework's in the pre-pass and state, and off-screen in the main pass
    ffglex::Uniform fxRevealReady, fxInertiaPre, echoAge, echoCount;
    ffglex::Uniform stateTexel, stateDt, stateIter;
    void Resolve(ffglex::UniformResolver& r);
};

// The handles of a program built from effect code, resolved on its first use after it linked.
inline const EffectUniforms& EffectUniformsOf(ffglex::ShaderProgram& program) {
    return program.Handles<EffectUniforms>();
}

}  // namespace vyrfx

// The frame input, the fields and the pre-pass at their fixed units, and the uniforms that go
// with them. The pipeline fills it in as the frame goes on.
struct EffectInputs {
    fxpass::Picture input;  // the frame input
    GLuint maskField;
    GLuint motionField;  // 0 without a motion field
    GLuint physField;
    int fieldWidth;
    int fieldHeight;
    float beatClock;
    const ffglex::RenderTarget* pre;  // this frame's pre-pass, or null without one

    // withPre: the pre-pass texture too (not in the pre-pass itself).
    void AddTextures(fxpass::TextureSet& textures, bool withPre) const;
    // Into the program current, whose handles `uniforms` are.
    void SendUniforms(const vyrfx::EffectUniforms& uniforms) const;
};
