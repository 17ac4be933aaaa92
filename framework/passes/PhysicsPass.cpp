#include "framework/passes/PhysicsPass.h"

#include "framework/passes/PassShaders.h"

bool PhysicsPass::Compile() { return fxpass::CompileFramework(program, embedded::Physics_glsl); }

void PhysicsPass::Run(const ffglex::ScreenQuad& quad, TargetPair& fieldPair, TargetPair& bodyPair,
                      TargetPair& springPair, WarmUp& warmUp, float dt, float inertia) {
    const float warm = warmUp.Take();
    const ffglex::RenderTarget& field = fieldPair.Current();
    // One solve per output target: no multiple render targets.
    for (int stage = 0; stage < 2; ++stage) {
        const ffglex::RenderTarget& target = stage == 0 ? springPair.Other() : bodyPair.Other();
        fxpass::DrawPass(program, target, quad,
                         {{0, field.GetTexture(), "fieldTex"},
                          {1, bodyPair.Current().GetTexture(), "physTex"},
                          {2, springPair.Current().GetTexture(), "physVTex"}},
                         [&](ffglex::ShaderProgram& p) {
                             p.SetVec2("fieldTexel", 1.0f / static_cast<float>(field.GetWidth()),
                                       1.0f / static_cast<float>(field.GetHeight()));
                             p.SetFloat("dt", dt);
                             p.SetFloat("warm", warm);
                             p.SetFloat("inertia", inertia);
                             p.SetFloat("stage", static_cast<float>(stage));
                         });
    }
    bodyPair.Flip();
    springPair.Flip();
}
