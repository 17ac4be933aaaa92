/*
 * Runs body physics in two draws per frame. A pre-pass reads the current field, body and spring
 * and writes signal and neighbours. The solve reads those plus a buffer copy of signal and writes
 * the other targets of springPair and bodyPair, after which both pairs flip. The pre-pass targets
 * and buffer are remade when the field's size changes or neighbours has no framebuffer. If making
 * them fails, the frame is skipped.
 */
#include "framework/passes/PhysicsPass.h"

#include "embedded/vyrfx.h"
#include "framework/TextureUnits.h"

namespace {

// Both draws read the field, the body and the spring at their step; the solve also reads the
// signal pre-pass and moves the body with momentum.
struct PhysicsUniforms {
    ffglex::Uniform fieldTexel, dt, warm, inertia;
    // solve is true only for the solving program, which alone reads the signal and neighbour
    // textures and sets warm and inertia.
    void Resolve(ffglex::UniformResolver& r, bool solve) {
        r.Sampler("fieldTex", vyrfx::kPhysicsFieldUnit);
        r.Sampler("physTex", vyrfx::kPhysicsBodyUnit);
        r.Sampler("physVTex", vyrfx::kPhysicsSpringUnit);
        fieldTexel = r.Required("fieldTexel");
        dt = r.Required("dt");
        if (solve) {
            r.Sampler("signalTex", vyrfx::kPhysicsSignalUnit);
            r.Sampler("neighbourTex", vyrfx::kPhysicsNeighbourUnit);
            warm = r.Required("warm");
            inertia = r.Required("inertia");
        }
    }
};

}  // namespace

bool PhysicsPass::Compile() {
    if (!fxpass::CompileWithHandles<PhysicsUniforms>(program, embedded::Physics_glsl, "", true) ||
        !fxpass::CompileWithHandles<PhysicsUniforms>(signalProgram, embedded::PhysicsSignal_glsl, "", false))
        return false;
    // A single framebuffer serves both two-target draws.
    return framebuffer.Create();
}

void PhysicsPass::Release() {
    program.Release();
    signalProgram.Release();
    signal.Release();
    signalTexels.Release();
    neighbours.Release();
    framebuffer.Release();
}

void PhysicsPass::Run(const ffglex::ScreenQuad& quad, TargetPair& fieldPair, TargetPair& bodyPair,
                      TargetPair& springPair, WarmUp& warmUp, const Params& params) {
    const ffglex::RenderTarget& field = fieldPair.Current();
    const ffglex::RenderTarget& spring = springPair.Other();
    const ffglex::RenderTarget& body = bodyPair.Other();
    // A missing neighbours framebuffer also triggers this, as after a failed attempt, which
    // releases it.
    if (signal.GetWidth() != field.GetWidth() || signal.GetHeight() != field.GetHeight() ||
        !neighbours.GetFramebuffer()) {
        signal.Release();
        neighbours.Release();
        if (!signal.Create(field.GetWidth(), field.GetHeight(), GL_RGBA32F) ||
            !neighbours.Create(field.GetWidth(), field.GetHeight(), GL_RGBA32F) ||
            signalTexels.Ensure(field.GetWidth(), field.GetHeight(), GL_RGBA32F) == ffglex::Ensured::Failed) {
            signal.Release();
            signalTexels.Release();
            neighbours.Release();
            // Returning before Take leaves the warm-up unconsumed and neither pair flipped, so
            // body and spring keep last frame's values.
            return;  // no solve without them; the next frame tries again
        }
    }
    const float warm = warmUp.Take();
    const auto setTexelAndStep = [&](const PhysicsUniforms& u) {
        u.fieldTexel.SetVec2(1.0f / static_cast<float>(field.GetWidth()), 1.0f / static_cast<float>(field.GetHeight()));
        u.dt.SetFloat(params.dt);
    };
    fxpass::TextureSet textures{{vyrfx::kPhysicsFieldUnit, field.GetTexture()},
                                {vyrfx::kPhysicsBodyUnit, bodyPair.Current().GetTexture()},
                                {vyrfx::kPhysicsSpringUnit, springPair.Current().GetTexture()}};
    // The pre-pass reads only the current targets; the solve writes the Other ones, so no draw
    // reads the target it writes.
    fxpass::DrawIntoTwo(framebuffer, signal, neighbours, signalProgram, quad, textures, [&](ffglex::ShaderProgram& p) {
        setTexelAndStep(p.Handles<PhysicsUniforms>(false));
    });
    // The window reads 49 texels of the pre-pass around each texel: from its copy in a buffer.
    signalTexels.CopyFrom(signal);
    // Added only after the pre-pass, which therefore never binds its own outputs.
    textures.Add({vyrfx::kPhysicsSignalUnit, signalTexels.GetTexture(), GL_TEXTURE_BUFFER});
    textures.Add({vyrfx::kPhysicsNeighbourUnit, neighbours.GetTexture()});
    fxpass::DrawIntoTwo(framebuffer, spring, body, program, quad, textures, [&](ffglex::ShaderProgram& p) {
        const PhysicsUniforms& u = p.Handles<PhysicsUniforms>(true);
        setTexelAndStep(u);
        u.warm.SetFloat(warm);
        u.inertia.SetFloat(params.inertia);
    });
    // The pairs flip together to keep one shared index, since one draw writes spring and body.
    bodyPair.Flip();
    springPair.Flip();
}
