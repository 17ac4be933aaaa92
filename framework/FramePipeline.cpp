// The frame pipeline: what FXBase draws for every host frame, in a fixed order of sections.
// The quick-start base has made the main program current with its default and parameter
// uniforms set; the host's GL state is put back by the entry point after the frame.
#include <algorithm>
#include <cmath>
#include <optional>

#include "embedded/vyrfx.h"
#include "ffglex/HostState.h"
#include "ffglex/ScopedBindings.h"
#include "framework/FXBase.h"
#include "framework/PassTimers.h"
#include "framework/TextureUnits.h"

namespace {

constexpr double kMaxFieldHeight = 4.0 * 480.0;

// Nearest integer, halves away from zero.
int NearestInt(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

float FXBase::ControlValue(const char* name, float fallback) const {
    const auto param = GetParam(name);
    if (!param)
        return fallback;
    // Not a number is above no threshold: it acts as the bottom of the range.
    const float value = ffglqs::ActingValue(*param);
    const auto* range = dynamic_cast<const ffglqs::ParamRange*>(param.get());
    return std::isnan(value) && range ? std::min(range->GetRange().min, range->GetRange().max) : value;
}

int FXBase::FieldHeightFor(const FFGLViewportStruct& viewport) {
    const double width = std::max(1.0, static_cast<double>(viewport.width));
    const double height = std::max(1.0, static_cast<double>(viewport.height));
    // Fields are never shorter than 16 texels, nor taller than four times their width: a tall,
    // narrow viewport (4 x 1024, say) would otherwise ask for fields beyond any texture size,
    // or for minutes of physics per frame.
    return std::max(16, NearestInt(std::min(kFieldWidth * height / width, kMaxFieldHeight)));
}

float FXBase::RenderScale(int width, int height) const {
    // Options "Auto", "Full", "75%", "50%"; anything else, or no such control, is Auto.
    const auto control = GetParam("Render_Scale");
    const double option = control && std::isfinite(control->GetValue()) ? std::round(control->GetValue()) : 0.0;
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

bool FXBase::AllocateFields(int height) {
    if (fieldWidth == kFieldWidth && fieldHeight == height && fieldRaw.GetFramebuffer() && fieldBlur.GetFramebuffer())
        return true;
    fieldWidth = fieldHeight = 0;  // recorded only when everything below exists

    const auto recreate = [height](ffglex::RenderTarget& target) {
        target.Release();
        return target.Create(kFieldWidth, height, GL_RGBA16F);
    };
    const auto recreateCleared = [&recreate](ffglex::RenderTarget& target) {
        if (!recreate(target))
            return false;
        fxpass::ClearTarget(target);
        return true;
    };

    if (!recreate(fieldRaw) || !recreate(fieldBlur) || !recreate(fieldPair.targets[0]) ||
        !recreate(fieldPair.targets[1]))
        return false;
    if (motionControls) {
        if (!recreateCleared(motionPair.targets[0]) || !recreateCleared(motionPair.targets[1]))
            return false;
        motionWarmUp.Restart();
    }
    for (int k = 0; k < 2; ++k) {
        if (k == 0 && genericInertia && !recreate(inertiaTarget))
            return false;
        if (!recreateCleared(bodyPair.targets[k]) || !recreateCleared(springPair.targets[k]))
            return false;
    }
    fieldWarmUp.Restart();
    physicsWarmUp.Restart();
    lastFrameTime = -1.0;
    fieldWidth = kFieldWidth;
    fieldHeight = height;
    return true;
}

void FXBase::UpdateFrameClock() {
    const double now = GetHostTime();
    const double step = now - lastFrameTime;
    // No previous frame, time standing still or going back (or not a number): a 60 Hz frame.
    if (lastFrameTime < 0.0 || !(step > 0.0))
        frameDt = 1.0f / 60.0f;
    else
        frameDt = static_cast<float>(std::clamp(step, 1.0 / 240.0, 1.0 / 15.0));
    lastFrameTime = now;
}

void FXBase::RunFields(const FrameInput& input, const FrameSizes& sizes, float edgeSmooth, float edgeHold) {
    // The mask mode: "Full Frame" scope forces full coverage, else the mask source decides.
    const auto scope = GetParam("Scope");
    const float maskMode = scope && scope->GetValue() < 0.5f ? 2.0f : ControlValue("Mask_Source", 0.0f);

    // The motion field comes from the mask pass's draw: it reads the input and its own last frame only.
    const MaskPass::Motion motion{motionPair, motionWarmUp, ControlValue("Motion_Sens", 0.5f),
                                  ControlValue("Motion_Decay", 0.9f), frameDt};
    maskPass.Run(quad, fieldRaw,
                 {{input.texture, input.maxU, input.maxV}, maskMode, ControlValue("Luma_Key", 0.12f),
                  motionControls ? &motion : nullptr});
    blurPass.Run(quad, fieldRaw, fieldBlur, fieldPair, fieldWarmUp,
                 {edgeSmooth, edgeHold, MaskPass::FullCoverage(maskMode)});

    UpdateFrameClock();

    const float inertia = ControlValue("Inertia", 1.0f);
    physicsPass.Run(quad, fieldPair, bodyPair, springPair, physicsWarmUp, {frameDt, inertia});
    if (inertia > 0.0f && inertiaTarget.GetFramebuffer())
        inertiaPrefilterPass.Run(quad, bodyPair.Current(), inertiaTarget, sizes.viewport[2], sizes.viewport[3]);

    glViewport(sizes.viewport[0], sizes.viewport[1], sizes.viewport[2], sizes.viewport[3]);
}

const ffglex::RenderTarget* FXBase::ChooseOutputTarget(const FrameSizes& sizes) {
    if (sizes.renderScale >= 0.999f)
        return nullptr;
    if (outputCopyProgram.IsReady() &&
        SharedTargetPool::AcquireShared(scaledTarget, sizes.renderWidth, sizes.renderHeight)) {
        scaledWidth = sizes.renderWidth;
        scaledHeight = sizes.renderHeight;
        return &scaledTarget->target;
    }
    scaledWidth = scaledHeight = 0;
    return nullptr;
}

void FXBase::AddEffectInputs(fxpass::TextureSet& textures, const FrameInput& input, bool withPre) const {
    textures.Add({vyrfx::kInputUnit, input.texture});
    textures.Add({vyrfx::kMaskFieldUnit, fieldPair.Current().GetTexture()});
    if (motionControls)
        textures.Add({vyrfx::kMotionFieldUnit, motionPair.Current().GetTexture()});
    textures.Add({vyrfx::kPhysFieldUnit, bodyPair.Current().GetTexture()});
    if (withPre && preEnabled && preWidth > 0)
        textures.Add({vyrfx::kPreUnit, preTarget.GetTexture()});
}

void FXBase::SendEffectInputUniforms(ffglex::ShaderProgram& program, const FrameInput& input) const {
    program.SetVec2("maxUV", input.maxU, input.maxV);
    program.SetVec2("fieldTexel", 1.0f / static_cast<float>(fieldWidth), 1.0f / static_cast<float>(fieldHeight));
    program.SetFloat("beatClock", barCount + GetBarPhase());
    if (preEnabled && preWidth > 0)
        program.SetVec2("preTexel", 1.0f / static_cast<float>(preWidth), 1.0f / static_cast<float>(preHeight));
}

unsigned FXBase::MainStagesOn() const {
    using vyrfx::MainPrograms;
    // The same comparisons as the main program's, on the same float values: a NaN control is
    // off in both. Without the control the stage is not in the general program either, or
    // (lighting) is kept.
    const float volume = ControlValue("Volume_3D", 1.0f);
    // Mix is compiled in as 1 only when the program would receive exactly 1 (NaN is not).
    return (ControlValue("Mix", 0.0f) == 1.0f ? 0u : MainPrograms::MixBlend) |
           (ControlValue("Inertia", 0.0f) > 0.0f ? MainPrograms::Inertia : 0u) |
           (ControlValue("Studio_3D", 0.0f) > 0.001f ? MainPrograms::Make3D : 0u) |
           (volume > 0.001f ? MainPrograms::Volume3D : 0u) |
           (ControlValue("Motion_Mode", 0.0f) > 0.5f && ControlValue("Motion", 0.0f) > 0.001f
                ? MainPrograms::MotionReveal
                : 0u);
}

void FXBase::RunMainPass(const FrameInput& input, const ffglex::RenderTarget* offscreen) {
    // Off-screen routes draw the whole target, cleared first; the host's framebuffer comes back
    // after. The direct route draws into what was bound when the frame began, with the host viewport.
    std::optional<ffglex::ScopedFramebufferBinding> binding;
    if (offscreen) {
        binding.emplace(offscreen->GetFramebuffer());
        glViewport(0, 0, offscreen->GetWidth(), offscreen->GetHeight());
        const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 0, clear);  // leaves the host's clear colour alone
    }

    // Whole bars counted from the host's bar phase wrapping round; earlier passes of this
    // frame saw the old count.
    const float phase = GetBarPhase();
    if (lastBarPhase - 0.5f > phase)
        barCount += 1.0f;
    lastBarPhase = phase;

    fxpass::TextureSet textures;
    AddEffectInputs(textures, input, true);
    if (genericInertia)
        textures.Add({vyrfx::kInertiaFieldUnit, inertiaTarget.GetTexture()});
    // Without a reveal this frame (its program or targets failed) the effect shows everywhere.
    const bool reveal = motionReveal && revealPair.Current().GetFramebuffer();
    if (reveal)
        textures.Add({vyrfx::kRevealFieldUnit, revealPair.Current().GetTexture()});
    const bool history = historyCount > 0 && historyWidth > 0;
    float echoAge[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (history) {
        // Newest first; entries beyond the count repeat the oldest slot.
        for (int i = 0; i < 4; ++i) {
            const int slot = ((historyWrite - 1 - std::min(i, historyCount - 1)) % historyCount + historyCount) %
                             historyCount;
            textures.Add({static_cast<GLuint>(vyrfx::kFirstEchoUnit + i), historyTargets[slot].GetTexture()});
            const double age = GetHostTime() - historyTimes[slot];
            echoAge[i] = age > 0.0 ? static_cast<float>(age) : 0.0f;
        }
    }
    const bool state = stateEnabled && stateWidth > 0;
    if (state)
        textures.Add({vyrfx::kStateUnit, statePair.Current().GetTexture()});

    ffglex::ShaderProgram& shader =
        mainPrograms.Select(MainStagesOn(), GetVertexShader(), mainShader, drawnMainProgram == 0);
    ffglex::ScopedProgramBinding program(shader.GetGLID());
    if (&shader != &mainShader) {
        SendDefaultUniforms(shader);
        SendParams(shader);
    }
    drawnMainProgram = shader.GetGLID();
    fxpass::BindTextures(textures);
    SendEffectInputUniforms(shader, input);
    if (offscreen)
        shader.SetVec2("resolution", static_cast<float>(offscreen->GetWidth()),
                           static_cast<float>(offscreen->GetHeight()));
    if (motionReveal)
        shader.SetFloat("fxRevealReady", reveal ? 1.0f : 0.0f);
    if (history) {
        shader.SetVec4("echoAge", echoAge[0], echoAge[1], echoAge[2], echoAge[3]);
        shader.SetInt("echoCount", historyCount);
    }
    if (state) {
        shader.SetVec2("stateTexel", 1.0f / static_cast<float>(stateWidth), 1.0f / static_cast<float>(stateHeight));
        shader.SetFloat("stateDt", stateDt);
    }

    if (brandEnabled)
        BindBrand(shader.GetGLID());
    BeforeDraw();
    quad.Draw();
    AfterDraw();
    if (brandEnabled)
        UnbindBrand();
    fxpass::UnbindTextures(textures);
}

void FXBase::ScaleUp(const ffglex::RenderTarget& scaled, const FrameSizes& sizes) {
    glViewport(sizes.viewport[0], sizes.viewport[1], sizes.viewport[2], sizes.viewport[3]);
    fxpass::DrawWithTextures(outputCopyProgram, quad, {{vyrfx::kSourceUnit, scaled.GetTexture()}},
                             [](ffglex::ShaderProgram& p) { p.Handles<fxpass::SourceSampler>(); });
}

FFResult FXBase::Render(ProcessOpenGLStruct* frame) {
    const FFGLTextureStruct* hostInput = ffglqs::UsableInputTexture(frame);
    if (!hostInput)
        return FF_FAIL;
    // The framework's own passes (and clears) draw with OpenGL's defaults whatever the host left
    // on; the draws into the host's framebuffer get the host's output state back.
    ffglex::ScopedPassState passState;
    FrameInput input{hostInput->Handle, static_cast<float>(hostInput->Width) / static_cast<float>(hostInput->HardwareWidth),
                     static_cast<float>(hostInput->Height) / static_cast<float>(hostInput->HardwareHeight)};
    if (!AllocateFields(FieldHeightFor(currentViewport)))
        return FF_FAIL;

    FrameSizes sizes;
    glGetIntegerv(GL_VIEWPORT, sizes.viewport);
    perfLog.FrameStart();
    sizes.renderScale = RenderScale(sizes.viewport[2], sizes.viewport[3]);
    sizes.renderWidth = std::max(16, NearestInt(sizes.viewport[2] * static_cast<double>(sizes.renderScale)));
    sizes.renderHeightUnclamped = NearestInt(sizes.viewport[3] * static_cast<double>(sizes.renderScale));
    sizes.renderHeight = std::max(16, sizes.renderHeightUnclamped);

    // The edge hold is given per 1/60 s, with the previous frame's frame time.
    const float edgeSmooth = ControlValue("Edge_Smooth", 0.8f);
    const float edgeHold = std::pow(0.9f * edgeSmooth, 60.0f * frameDt);

    // Every section is begun every frame, whether or not it has work.
    passtimers::BeginSection(passtimers::Stab);
    input.texture = RunStabiliserSection(*hostInput, sizes, edgeSmooth, edgeHold);
    passtimers::BeginSection(passtimers::Fields);
    RunFields(input, sizes, edgeSmooth, edgeHold);
    AfterFields();
    passtimers::BeginSection(passtimers::History);
    if (historyCount > 0)
        CaptureHistory(input, sizes);
    passtimers::BeginSection(passtimers::Pre);
    if (preEnabled)
        RunPrePass(input, sizes);
    passtimers::BeginSection(passtimers::State);
    if (stateEnabled)
        RunStatePasses(input, sizes);

    passtimers::BeginSection(passtimers::Main);
    // With debris on, its drawing pass writes the host's output and does the scaling too.
    const bool debrisRoute = PrepareDebris(sizes);
    const ffglex::RenderTarget* offscreen = debrisRoute ? &debris.EffectTarget() : ChooseOutputTarget(sizes);
    // The host's output state comes back just before the first draw into its framebuffer: the
    // main pass's on the direct route, the scaling's, or the debris drawing's after its own passes.
    if (!offscreen)
        passState.RestoreOutputState();
    RunMainPass(input, offscreen);
    passtimers::BeginSection(passtimers::Blit);
    if (offscreen && !debrisRoute) {
        passState.RestoreOutputState();
        ScaleUp(*offscreen, sizes);
    }
    passtimers::BeginSection(passtimers::Debris);
    if (debrisRoute) {
        SimulateDebris();
        DrawDebris(sizes.viewport, passState);
    }

    passtimers::Report();
    perfLog.FrameEnd(sizes.viewport[2], sizes.viewport[3], sizes.renderScale);
    return FF_SUCCESS;
}
