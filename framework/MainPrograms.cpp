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

ffglex::ShaderProgram& MainPrograms::Select(unsigned wanted, const std::string& vertex,
                                            ffglex::ShaderProgram& generalProgram) {
    const unsigned bits = wanted & available;
    if (bits == available || failed[bits])
        return generalProgram;
    ffglex::ShaderProgram& variant = variants[bits];
    if (variant.IsReady())
        return variant;
    if (variant.IsPending()) {
        if (variant.Poll())
            return variant;
        failed[bits] = !variant.IsPending();  // finished, but did not link
        return generalProgram;
    }
    const std::string fragment = prefix + AssembleMainCode(effectCode, StagesOf(bits));
    if (!variant.CompileInBackground(vertex.c_str(), nullptr, fragment.c_str())) {
        failed[bits] = true;
        return generalProgram;
    }
    return variant.IsReady() ? variant : generalProgram;
}

void MainPrograms::Release() {
    for (unsigned i = 0; i < kVariants; ++i) {
        variants[i].Release();
        failed[i] = false;
    }
}

}  // namespace vyrfx
