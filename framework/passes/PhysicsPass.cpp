#include "framework/passes/PhysicsPass.h"

#include "ffglex/GLLoader.h"
#include "ffglex/ScopedBindings.h"
#include "framework/passes/PassShaders.h"

bool PhysicsPass::Compile() {
    if (!fxpass::CompileFramework(program, embedded::Physics_glsl) ||
        !fxpass::CompileFramework(signalProgram, embedded::PhysicsSignal_glsl))
        return false;
    if (framebuffer == 0)
        glGenFramebuffers(1, &framebuffer);
    return framebuffer != 0;
}

void PhysicsPass::Release() {
    program.Release();
    signalProgram.Release();
    signal.Release();
    if (framebuffer != 0 && ffglex::MayDeleteGLObjects())
        glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
}

void PhysicsPass::Run(const ffglex::ScreenQuad& quad, TargetPair& fieldPair, TargetPair& bodyPair,
                      TargetPair& springPair, WarmUp& warmUp, float dt, float inertia) {
    const ffglex::RenderTarget& field = fieldPair.Current();
    const ffglex::RenderTarget& spring = springPair.Other();
    const ffglex::RenderTarget& body = bodyPair.Other();
    if (signal.GetWidth() != field.GetWidth() || signal.GetHeight() != field.GetHeight()) {
        signal.Release();
        if (!signal.Create(field.GetWidth(), field.GetHeight(), GL_RGBA32F))
            return;  // no solve without it; the next frame tries again
    }
    const float warm = warmUp.Take();
    const auto setTexelAndStep = [&](ffglex::ShaderProgram& p) {
        p.SetVec2("fieldTexel", 1.0f / static_cast<float>(field.GetWidth()), 1.0f / static_cast<float>(field.GetHeight()));
        p.SetFloat("dt", dt);
    };
    fxpass::DrawPass(signalProgram, signal, quad,
                     {{0, field.GetTexture(), "fieldTex"}, {2, springPair.Current().GetTexture(), "physVTex"}},
                     setTexelAndStep);
    {
        ffglex::ScopedFramebufferBinding binding(framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, spring.GetTexture(), 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, body.GetTexture(), 0);
        const GLenum outputs[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, outputs);
        glViewport(0, 0, body.GetWidth(), body.GetHeight());
        fxpass::DrawWithTextures(program, quad,
                                 {{0, field.GetTexture(), "fieldTex"},
                                  {1, bodyPair.Current().GetTexture(), "physTex"},
                                  {2, springPair.Current().GetTexture(), "physVTex"},
                                  {3, signal.GetTexture(), "signalTex"}},
                                 [&](ffglex::ShaderProgram& p) {
                                     setTexelAndStep(p);
                                     p.SetFloat("warm", warm);
                                     p.SetFloat("inertia", inertia);
                                 });
    }
    bodyPair.Flip();
    springPair.Flip();
}
