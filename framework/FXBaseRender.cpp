// FXBase::Render, the frame pipeline: what FXBase draws for every host frame, in a fixed order
// of sections, and the main pass and debris steps it calls.
// Every pass draws at its own target's size and puts the host's viewport back itself.
// The quick-start base has made the main program current with its default and parameter
// uniforms set; the host's GL state is put back by the entry point after the frame.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ffglex/HostState.h"
#include "ffglex/ScopedBindings.h"
#include "framework/EffectInputs.h"
#include "framework/FXBase.h"
#include "framework/FrameControls.h"
#include "framework/PassTimers.h"
#include "framework/TextureUnits.h"
#include "platform/Platform.h"

namespace {

// Nearest integer, halves away from zero.
int NearestInt(double value) { return static_cast<int>(std::lround(value)); }

float RenderScale(const FrameControls& controls, int width, int height) {
    // Options "Auto", "Full", "75%", "50%"; anything else, or no such control, is Auto.
    const double option = controls.RenderScaleOption();
    if (option == 1.0)
        return 1.0f;
    if (option == 2.0)
        return 0.75f;
    if (option == 3.0)
        return 0.5f;
    // Auto: outputs above about 9.8 million pixels come down to the pixels of 3840 x 2160.
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    if (pixels <= 1.0)
        return 1.0f;
    const double scale = std::sqrt(8294400.0 / pixels);
    return scale < 0.92 ? static_cast<float>(scale) : 1.0f;
}

}  // namespace

FFResult FXBase::Render(ProcessOpenGLStruct* frame) {
    const FFGLTextureStruct* hostInput = ffglqs::UsableInputTexture(frame);
    if (!hostInput)
        return FF_FAIL;
    // The framework's own passes (and clears) draw with OpenGL's defaults whatever the host left
    // on; the draws into the host's framebuffer get the host's output state back.
    ffglex::ScopedPassState passState;
    const FrameControls controls = FrameControls::Read(*this);
    const ffglex::Ensured fieldTargets = fields.Allocate(FieldStage::HeightFor(currentViewport));
    if (fieldTargets == ffglex::Ensured::Failed)
        return FF_FAIL;
    if (fieldTargets == ffglex::Ensured::Created)
        clock.Restart();  // new fields start from a first frame

    FrameSizes sizes;
    glGetIntegerv(GL_VIEWPORT, sizes.viewport);
    perfLog.FrameStart();
    sizes.renderScale = RenderScale(controls, sizes.viewport[2], sizes.viewport[3]);
    sizes.renderWidth = std::max(16, NearestInt(sizes.viewport[2] * static_cast<double>(sizes.renderScale)));
    sizes.renderHeightUnclamped = NearestInt(sizes.viewport[3] * static_cast<double>(sizes.renderScale));
    sizes.renderHeight = std::max(16, sizes.renderHeightUnclamped);

    // The edge hold is given per 1/60 s, with the previous frame's frame time.
    const float edgeHold = HoldOverFrame(0.9f * controls.edgeSmooth, clock.frameDt);

    // Every section is begun every frame, whether or not it has work.
    passtimers::BeginSection(passtimers::Stab);
    StabiliserStage::Params stab;
    stab.hostInput = hostInput->Handle;
    stab.hardwareWidth = hostInput->HardwareWidth;
    stab.hardwareHeight = hostInput->HardwareHeight;
    stab.renderScale = sizes.renderScale;
    stab.renderWidth = sizes.renderWidth;
    stab.renderHeight = sizes.renderHeight;
    stab.stabiliserWanted = controls.PersonScope() && controls.edgeSmooth > 0.001f;
    stab.revealWanted = setup.motionReveal && controls.motionMode > 0.5f && controls.motion > 0.001f;
    stab.edgeHold = edgeHold;
    stab.revealSens = controls.revealSens;
    stab.revealDecay = controls.revealDecay;
    stab.frameDt = clock.frameDt;
    // The stabilised picture, when the stabiliser ran, is the frame input from here on; its
    // visible part is the host's.
    const fxpass::Picture input{stabiliser.Run(quad, stab),
                                static_cast<float>(hostInput->Width) / static_cast<float>(hostInput->HardwareWidth),
                                static_cast<float>(hostInput->Height) / static_cast<float>(hostInput->HardwareHeight)};

    passtimers::BeginSection(passtimers::Fields);
    FieldStage::MaskParams mask;
    mask.input = input;
    // "Full Frame" scope forces full coverage, else the mask source decides.
    mask.maskMode = controls.FullFrame() ? 2.0f : controls.maskSource;
    mask.lumaKey = controls.lumaKey;
    mask.edgeSmooth = controls.edgeSmooth;
    mask.edgeHold = edgeHold;
    mask.motionSens = controls.motionSens;
    mask.motionDecay = controls.motionDecay;
    mask.frameDt = clock.frameDt;
    mask.motionRead = setup.motionFieldRead || vyrfx::DebrisSystem::Asked(ChosenMaterial(controls), controls.debris);
    fields.RunMask(quad, mask);
    clock.Tick(GetHostTime());
    fields.RunPhysics(quad, {clock.frameDt, controls.inertia, sizes.viewport[2], sizes.viewport[3]});
    AfterFields();

    EffectInputs inputs{input,
                        fields.FieldPair().Current().GetTexture(),
                        fields.MotionPair().Current().GetTexture(),
                        fields.BodyPair().Current().GetTexture(),
                        fields.Width(),
                        fields.Height(),
                        beat.Value(GetBarPhase()),
                        nullptr};
    passtimers::BeginSection(passtimers::History);
    if (history) {
        history->Capture(quad, {input, sizes.viewport[2], sizes.viewport[3], GetHostTime(),
                                controls.hasDelay, controls.delay});
    }
    passtimers::BeginSection(passtimers::Pre);
    if (pre) {
        inputs.pre = pre->Run(quad, inputs, *this, {sizes.renderWidth, sizes.renderHeight, sizes.renderHeightUnclamped});
    }
    passtimers::BeginSection(passtimers::State);
    if (state) {
        state->Run(quad, inputs, *this, {sizes.viewport[2], sizes.viewport[3], GetHostTime()});
    }

    passtimers::BeginSection(passtimers::Main);
    // With debris on, its drawing pass writes the host's output and does the scaling too.
    const vyrfx::DebrisMaterial* debrisMaterial = PrepareDebris(controls, sizes);
    const ffglex::RenderTarget* offscreen = debrisMaterial ? &debris.EffectTarget()
                                            : sizes.renderScale < 0.999f
                                                ? scaledOutput.Acquire(sizes.renderWidth, sizes.renderHeight)
                                                : nullptr;
    // The host's output state comes back just before the first draw into its framebuffer: the
    // main pass's on the direct route, the scaling's, or the debris drawing's after its own passes.
    if (!offscreen)
        passState.RestoreOutputState();
    // Whole bars are counted at the main pass: earlier passes of this frame saw the old count.
    inputs.beatClock = beat.Advance(GetBarPhase());
    RunMainPass(inputs, controls, offscreen);
    passtimers::BeginSection(passtimers::Blit);
    if (offscreen && !debrisMaterial) {
        passState.RestoreOutputState();
        scaledOutput.ScaleUp(quad);
    }
    passtimers::BeginSection(passtimers::Debris);
    if (debrisMaterial) {
        SimulateDebris(*debrisMaterial, controls);
        debris.Draw(quad, *debrisMaterial, clock.frameDt, sizes.viewport, passState);
    }

    compiles.EndFrame();
    passtimers::Report();
    perfLog.FrameEnd(sizes.viewport[2], sizes.viewport[3], sizes.renderScale);
    return FF_SUCCESS;
}

void FXBase::RunMainPass(const EffectInputs& inputs, const FrameControls& controls,
                         const ffglex::RenderTarget* offscreen) {
    // Off-screen routes draw the whole target, cleared first; the host's framebuffer comes back
    // after. The direct route draws into what was bound when the frame began, with the host viewport.
    std::optional<ffglex::ScopedFramebufferBinding> binding;
    std::optional<ffglex::ScopedViewport> viewport;
    if (offscreen) {
        binding.emplace(offscreen->GetFramebuffer());
        viewport.emplace(0, 0, offscreen->GetWidth(), offscreen->GetHeight());
        const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, clear);  // leaves the host's clear colour alone
    }

    fxpass::TextureSet textures;
    inputs.AddTextures(textures, true);
    // The prefilter runs whenever the picture rides the body; at Inertia 0 its target is stale.
    const bool inertiaPrefiltered = setup.genericInertia && controls.inertia > 0.0f && fields.InertiaTarget().Exists();
    if (setup.genericInertia)
        textures.Add({vyrfx::kInertiaFieldUnit, fields.InertiaTarget().GetTexture()});
    // Without a reveal this frame (its program or targets failed) the effect shows everywhere.
    const ffglex::RenderTarget* reveal = setup.motionReveal ? stabiliser.RevealField() : nullptr;
    if (reveal)
        textures.Add({vyrfx::kRevealFieldUnit, reveal->GetTexture()});
    const bool echoes = history && history->Exists();
    HistoryStage::Echoes past{};
    if (echoes) {
        past = history->Newest(GetHostTime());
        for (int i = 0; i < HistoryStage::kMaxSlots; ++i)
            textures.Add({static_cast<GLuint>(vyrfx::kFirstEchoUnit + i), past.textures[i]});
    }
    const bool withState = state && state->Exists();
    if (withState)
        textures.Add({vyrfx::kStateUnit, state->StatePair().Current().GetTexture()});

    ffglex::ShaderProgram& shader =
        mainPrograms.Select(controls.MainStagesOn(), GetVertexShader(), mainShader, drawnMainProgram == 0, compiles);
    const vyrfx::EffectUniforms& uniforms = vyrfx::EffectUniformsOf(shader);
    ffglex::ScopedProgramBinding program(shader.GetGLID());
    if (&shader != &mainShader) {
        SendDefaultUniforms(shader);
        SendParams(shader);
    }
    drawnMainProgram = shader.GetGLID();
    fxpass::BindTextures(textures);
    inputs.SendUniforms(uniforms);
    if (offscreen)
        uniforms.resolution.SetVec2(static_cast<float>(offscreen->GetWidth()),
                                    static_cast<float>(offscreen->GetHeight()));
    if (setup.motionReveal)
        uniforms.fxRevealReady.SetFloat(reveal ? 1.0f : 0.0f);
    uniforms.fxInertiaPre.SetFloat(inertiaPrefiltered ? 1.0f : 0.0f);
    if (echoes) {
        uniforms.echoAge.SetVec4(past.ages[0], past.ages[1], past.ages[2], past.ages[3]);
        uniforms.echoCount.SetInt(history->GetSettings().count);
    }
    if (withState)
        state->SendUniforms(uniforms);

    if (brandEnabled)
        BindBrand(shader.GetGLID());
    BeforeDraw();
    quad.Draw();
    AfterDraw();
    if (brandEnabled)
        UnbindBrand();
    fxpass::UnbindTextures(textures);
}

const vyrfx::DebrisMaterial* FXBase::PrepareDebris(const FrameControls& controls, const FrameSizes& sizes) {
    vyrfx::DebrisSystem::Params params;
    params.material = ChosenMaterial(controls);
    params.amount = controls.debris;
    params.renderWidth = sizes.renderWidth;
    params.renderHeight = sizes.renderHeight;
    params.outputWidth = sizes.viewport[2];
    params.outputHeight = sizes.viewport[3];
    params.now = platform::MonotonicSeconds();
    // The first frame since Init draws what it was asked for at once.
    params.wait = drawnMainProgram == 0;
    return debris.Prepare(params, compiles);
}

void FXBase::SimulateDebris(const vyrfx::DebrisMaterial& material, const FrameControls& controls) {
    vyrfx::DebrisStep step{};
    step.material = &material;
    step.fieldTexture = fields.FieldPair().Current().GetTexture();
    step.bodyTexture = fields.BodyPair().Current().GetTexture();
    step.useMotion = setup.motionControls;
    step.motionTexture = setup.motionControls ? fields.MotionPair().Current().GetTexture() : step.fieldTexture;
    step.dt = clock.frameDt;
    step.amount = controls.debris;
    step.inertia = controls.inertia;
    step.collide = controls.collide;
    step.ground = controls.ground;
    debris.Simulate(quad, step);
}
