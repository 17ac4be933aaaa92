#include "framework/MainPrograms.h"

namespace vyrfx {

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
