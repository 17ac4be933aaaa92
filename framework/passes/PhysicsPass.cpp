#include "framework/passes/PhysicsPass.h"

#include "embedded/vyrfx.h"
#include "ffglex/ScopedBindings.h"

bool PhysicsPass::Compile() {
    if (!fxpass::CompileFramework(program, embedded::Physics_glsl) ||
        !fxpass::CompileFramework(signalProgram, embedded::PhysicsSignal_glsl))
        return false;
    return framebuffer.Create();
}

void PhysicsPass::Release() {
    program.Release();
    signalProgram.Release();
    signal.Release();
    neighbours.Release();
    framebuffer.Release();
}

void PhysicsPass::Run(const ffglex::ScreenQuad& quad, TargetPair& fieldPair, TargetPair& bodyPair,
                      TargetPair& springPair, WarmUp& warmUp, float dt, float inertia) {
    const ffglex::RenderTarget& field = fieldPair.Current();
    const ffglex::RenderTarget& spring = springPair.Other();
    const ffglex::RenderTarget& body = bodyPair.Other();
    if (signal.GetWidth() != field.GetWidth() || signal.GetHeight() != field.GetHeight() ||
        !neighbours.GetFramebuffer()) {
        signal.Release();
        neighbours.Release();
        if (!signal.Create(field.GetWidth(), field.GetHeight(), GL_RGBA32F) ||
            !neighbours.Create(field.GetWidth(), field.GetHeight(), GL_RGBA32F)) {
            signal.Release();
            neighbours.Release();
            return;  // no solve without them; the next frame tries again
        }
    }
    const float warm = warmUp.Take();
    const auto setTexelAndStep = [&](ffglex::ShaderProgram& p) {
        p.SetVec2("fieldTexel", 1.0f / static_cast<float>(field.GetWidth()), 1.0f / static_cast<float>(field.GetHeight()));
        p.SetFloat("dt", dt);
    };
    fxpass::DrawIntoTwo(framebuffer, signal, neighbours, signalProgram, quad,
                {{0, field.GetTexture(), "fieldTex"},
                 {1, bodyPair.Current().GetTexture(), "physTex"},
                 {2, springPair.Current().GetTexture(), "physVTex"}},
                setTexelAndStep);
    fxpass::DrawIntoTwo(framebuffer, spring, body, program, quad,
                {{0, field.GetTexture(), "fieldTex"},
                 {1, bodyPair.Current().GetTexture(), "physTex"},
                 {2, springPair.Current().GetTexture(), "physVTex"},
                 {3, signal.GetTexture(), "signalTex"},
                 {4, neighbours.GetTexture(), "neighbourTex"}},
                [&](ffglex::ShaderProgram& p) {
                    setTexelAndStep(p);
                    p.SetFloat("warm", warm);
                    p.SetFloat("inertia", inertia);
                });
    bodyPair.Flip();
    springPair.Flip();
}
