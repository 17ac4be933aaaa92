#include "framework/passes/PhysicsPass.h"

#include "embedded/vyrfx.h"
#include "framework/PassTimers.h"
#include "framework/TextureUnits.h"

namespace {

// The rows the window pass adds beyond each end of the field, for the window's rows there.
constexpr int kWindowMargin = 3;

// The window pass reads the signal pre-pass alone.
struct WindowUniforms {
    void Resolve(ffglex::UniformResolver& r) { r.Sampler("signalTex", vyrfx::kPhysicsSignalUnit); }
};

// Both draws read the field, the body and the spring at their step; the solve also reads the
// window's row sums and the neighbours, and moves the body with momentum.
struct PhysicsUniforms {
    ffglex::Uniform fieldTexel, dt, warm, inertia;
    void Resolve(ffglex::UniformResolver& r, bool solve) {
        r.Sampler("fieldTex", vyrfx::kPhysicsFieldUnit);
        r.Sampler("physTex", vyrfx::kPhysicsBodyUnit);
        r.Sampler("physVTex", vyrfx::kPhysicsSpringUnit);
        fieldTexel = r.Required("fieldTexel");
        dt = r.Required("dt");
        if (solve) {
            r.Sampler("windowOwnTex", vyrfx::kPhysicsWindowOwnUnit);
            r.Sampler("windowHalfwayTex", vyrfx::kPhysicsWindowHalfwayUnit);
            r.Sampler("windowYtTex", vyrfx::kPhysicsWindowYtUnit);
            r.Sampler("neighbourTex", vyrfx::kPhysicsNeighbourUnit);
            warm = r.Required("warm");
            inertia = r.Required("inertia");
        }
    }
};

}  // namespace

bool PhysicsPass::Compile() {
    if (!fxpass::CompileWithHandles<PhysicsUniforms>(program, embedded::Physics_glsl, "", true) ||
        !fxpass::CompileWithHandles<PhysicsUniforms>(signalProgram, embedded::PhysicsSignal_glsl, "", false) ||
        !fxpass::CompileWithHandles<WindowUniforms>(windowProgram, embedded::PhysicsWindow_glsl, ""))
        return false;
    return framebuffer.Create();
}

void PhysicsPass::Release() {
    program.Release();
    signalProgram.Release();
    windowProgram.Release();
    ReleaseTargets();
    framebuffer.Release();
}

void PhysicsPass::ReleaseTargets() {
    signal.Release();
    neighbours.Release();
    for (ffglex::RenderTarget& target : window)
        target.Release();
}

bool PhysicsPass::EnsureTargets(int width, int height) {
    using ffglex::Ensured;
    const auto ensure = [](ffglex::RenderTarget& target, int w, int h) {
        return target.Ensure(w, h, GL_RGBA32F) != Ensured::Failed;
    };
    bool made = ensure(signal, width, height) && ensure(neighbours, width, height);
    for (ffglex::RenderTarget& target : window)
        made = made && ensure(target, width, height + 2 * kWindowMargin);
    if (!made)
        ReleaseTargets();
    return made;
}

void PhysicsPass::Run(const ffglex::ScreenQuad& quad, TargetPair& fieldPair, TargetPair& bodyPair,
                      TargetPair& springPair, WarmUp& warmUp, const Params& params) {
    const ffglex::RenderTarget& field = fieldPair.Current();
    const ffglex::RenderTarget& spring = springPair.Other();
    const ffglex::RenderTarget& body = bodyPair.Other();
    if (!EnsureTargets(field.GetWidth(), field.GetHeight()))
        return;  // no solve without them; the next frame tries again
    const float warm = warmUp.Take();
    const auto setTexelAndStep = [&](const PhysicsUniforms& u) {
        u.fieldTexel.SetVec2(1.0f / static_cast<float>(field.GetWidth()), 1.0f / static_cast<float>(field.GetHeight()));
        u.dt.SetFloat(params.dt);
    };
    fxpass::TextureSet textures{{vyrfx::kPhysicsFieldUnit, field.GetTexture()},
                                {vyrfx::kPhysicsBodyUnit, bodyPair.Current().GetTexture()},
                                {vyrfx::kPhysicsSpringUnit, springPair.Current().GetTexture()}};
    {
        const passtimers::PassScope timed("physicsSignal");
        fxpass::DrawIntoTwo(framebuffer, signal, neighbours, signalProgram, quad, textures,
                            [&](ffglex::ShaderProgram& p) { setTexelAndStep(p.Handles<PhysicsUniforms>(false)); });
    }
    {
        const passtimers::PassScope timed("physicsWindow");
        fxpass::DrawInto(framebuffer, {&window[0], &window[1], &window[2]}, windowProgram, quad,
                         {{vyrfx::kPhysicsSignalUnit, signal.GetTexture()}}, [](ffglex::ShaderProgram&) {});
    }
    const passtimers::PassScope timed("physicsSolve");
    textures.Add({vyrfx::kPhysicsWindowOwnUnit, window[0].GetTexture()});
    textures.Add({vyrfx::kPhysicsWindowHalfwayUnit, window[1].GetTexture()});
    textures.Add({vyrfx::kPhysicsWindowYtUnit, window[2].GetTexture()});
    textures.Add({vyrfx::kPhysicsNeighbourUnit, neighbours.GetTexture()});
    fxpass::DrawIntoTwo(framebuffer, spring, body, program, quad, textures, [&](ffglex::ShaderProgram& p) {
        const PhysicsUniforms& u = p.Handles<PhysicsUniforms>(true);
        setTexelAndStep(u);
        u.warm.SetFloat(warm);
        u.inertia.SetFloat(params.inertia);
    });
    bodyPair.Flip();
    springPair.Flip();
}
