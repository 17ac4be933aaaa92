#include "framework/passes/PhysicsPass.h"

#include "ffglex/ScopedBindings.h"
#include "framework/passes/PassShaders.h"

bool PhysicsPass::Compile() {
    if (!fxpass::CompileFramework(program, embedded::Physics_glsl) ||
        !fxpass::CompileFramework(signalProgram, embedded::PhysicsSignal_glsl) ||
        !fxpass::CompileFramework(halvesProgram, embedded::PhysicsHalves_glsl))
        return false;
    return framebuffer.Create();
}

void PhysicsPass::Release() {
    program.Release();
    signalProgram.Release();
    halvesProgram.Release();
    ReleaseTargets();
    framebuffer.Release();
}

void PhysicsPass::ReleaseTargets() {
    signal.Release();
    neighbours.Release();
    for (ffglex::RenderTarget& target : halves)
        target.Release();
}

bool PhysicsPass::MakeTargets(int width, int height) {
    if (signal.GetWidth() == width && signal.GetHeight() == height && halves[2].GetFramebuffer())
        return true;
    ReleaseTargets();
    bool made = signal.Create(width, height, GL_RGBA32F) && neighbours.Create(width, height, GL_RGBA16F);
    for (ffglex::RenderTarget& target : halves)
        made = made && target.Create(width + 1, height + 1, GL_RGBA32F);
    if (!made)
        ReleaseTargets();
    return made;
}

void PhysicsPass::Run(const ffglex::ScreenQuad& quad, TargetPair& fieldPair, TargetPair& bodyPair,
                      TargetPair& springPair, WarmUp& warmUp, float dt, float inertia) {
    const ffglex::RenderTarget& field = fieldPair.Current();
    const ffglex::RenderTarget& spring = springPair.Other();
    const ffglex::RenderTarget& body = bodyPair.Other();
    if (!MakeTargets(field.GetWidth(), field.GetHeight()))
        return;  // no solve without them; the next frame tries again
    const float warm = warmUp.Take();
    const auto setTexelAndStep = [&](ffglex::ShaderProgram& p) {
        p.SetVec2("fieldTexel", 1.0f / static_cast<float>(field.GetWidth()), 1.0f / static_cast<float>(field.GetHeight()));
        p.SetFloat("dt", dt);
    };
    fxpass::DrawInto(framebuffer, {&signal, &neighbours}, signalProgram, quad,
                {{0, field.GetTexture(), "fieldTex"},
                 {1, bodyPair.Current().GetTexture(), "physTex"},
                 {2, springPair.Current().GetTexture(), "physVTex"}},
                setTexelAndStep);
    fxpass::DrawInto(framebuffer, {&halves[0], &halves[1], &halves[2]}, halvesProgram, quad,
                     {{0, signal.GetTexture(), "signalTex"}}, [](ffglex::ShaderProgram&) {});
    fxpass::DrawInto(framebuffer, {&spring, &body}, program, quad,
                {{0, field.GetTexture(), "fieldTex"},
                 {1, bodyPair.Current().GetTexture(), "physTex"},
                 {2, springPair.Current().GetTexture(), "physVTex"},
                 {3, signal.GetTexture(), "signalTex"},
                 {4, neighbours.GetTexture(), "neighbourTex"},
                 {5, halves[0].GetTexture(), "acrossTex"},
                 {6, halves[1].GetTexture(), "upTex"},
                 // Not unit 7: outside the debris route a frame leaves it to the host.
                 {8, halves[2].GetTexture(), "diagonalTex"}},
                [&](ffglex::ShaderProgram& p) {
                    setTexelAndStep(p);
                    p.SetFloat("warm", warm);
                    p.SetFloat("inertia", inertia);
                });
    bodyPair.Flip();
    springPair.Flip();
}
