#include "framework/MainPrograms.h"

#include "framework/TextureUnits.h"

namespace vyrfx {

namespace {

struct EffectSamplers {
    void Resolve(ffglex::UniformResolver& r) {
        r.OptionalSampler("inputTexture", kInputUnit);
        r.OptionalSampler("maskField", kMaskFieldUnit);
        r.OptionalSampler("motionField", kMotionFieldUnit);
        r.OptionalSampler("preTex", kPreUnit);
        r.OptionalSampler("physField", kPhysFieldUnit);
        r.OptionalSampler("revealField", kRevealFieldUnit);
        r.OptionalSampler("stateTex", kStateUnit);
        static const char* const kEchoSamplers[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
        for (GLuint i = 0; i < 4; ++i)
            r.OptionalSampler(kEchoSamplers[i], kFirstEchoUnit + i);
        r.OptionalSampler("inertiaField", kInertiaFieldUnit);
    }
};

}  // namespace

ffglex::ShaderProgram& WithEffectSamplers(ffglex::ShaderProgram& program) {
    program.Handles<EffectSamplers>();
    return program;
}

void MainPrograms::Setup(const std::string& code, const MainStages& stages, const std::string& fragmentPrefix) {
    effectCode = code;
    prefix = fragmentPrefix;
    general = stages;
    available = (stages.genericInertia ? Inertia : 0u) | (stages.make3D ? Make3D : 0u) |
                (stages.volume3D ? Volume3D : 0u) | (stages.motionReveal ? MotionReveal : 0u) |
                (stages.mixBlend ? MixBlend : 0u);
}

MainStages MainPrograms::StagesOf(unsigned bits) const {
    MainStages stages = general;
    stages.genericInertia = (bits & Inertia) != 0;
    stages.make3D = (bits & Make3D) != 0;
    stages.volume3D = (bits & Volume3D) != 0;
    stages.motionReveal = (bits & MotionReveal) != 0;
    stages.mixBlend = (bits & MixBlend) != 0;
    return stages;
}

bool MainPrograms::StartCompile(unsigned bits, const std::string& vertex) {
    const std::string fragment = prefix + AssembleMainCode(effectCode, StagesOf(bits));
    failed[bits] = !variants[bits].CompileInBackground(vertex.c_str(), nullptr, fragment.c_str());
    return !failed[bits];
}

void MainPrograms::Prepare(unsigned wanted, const std::string& vertex) {
    background = ffglex::ShaderProgram::BackgroundCompileSupported();
    const unsigned bits = wanted & available;
    if (bits != available && StartCompile(bits, vertex))
        failed[bits] = !variants[bits].Wait();
}

ffglex::ShaderProgram& MainPrograms::Select(unsigned wanted, const std::string& vertex,
                                            ffglex::ShaderProgram& generalProgram, bool firstFrame) {
    return WithEffectSamplers(Choose(wanted, vertex, generalProgram, firstFrame));
}

ffglex::ShaderProgram& MainPrograms::Choose(unsigned wanted, const std::string& vertex,
                                            ffglex::ShaderProgram& generalProgram, bool firstFrame) {
    const unsigned bits = wanted & available;
    if (bits == available || failed[bits])
        return generalProgram;
    ffglex::ShaderProgram& variant = variants[bits];
    if (variant.IsReady())
        return variant;
    if (!variant.IsPending() && !((background || firstFrame) && StartCompile(bits, vertex)))
        return generalProgram;
    // A compile under way, perhaps started just now: a driver that offers background compiling
    // may have finished it already.
    if (variant.Poll())
        return variant;
    failed[bits] = !variant.IsPending();  // finished, but did not link
    return generalProgram;
}

void MainPrograms::Release() {
    for (unsigned i = 0; i < kVariants; ++i) {
        variants[i].Release();
        failed[i] = false;
    }
    background = false;
}

}  // namespace vyrfx
