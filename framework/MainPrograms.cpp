/*
 * Keeps one shader program per combination of stage bits, indexed by the bits themselves. Setup
 * records the effect code, the fragment prefix and the general stages, and sets `available` to the
 * bits the general program holds. Prepare and Select mask `wanted` with `available`. When the
 * result equals `available`, the general program serves; otherwise the variant at that index is
 * compiled through the CompileScheduler. Starter returns the closure that the scheduler runs to
 * build a variant.
 */
#include "framework/MainPrograms.h"

namespace vyrfx {

void MainPrograms::Setup(const std::string& code, const MainStages& stages, const std::string& fragmentPrefix) {
    effectCode = code;
    prefix = fragmentPrefix;
    general = stages;
    // For example, with only inertia and mix blend built in, available is 1 | 16 = 17.
    available = (stages.genericInertia ? Inertia : 0u) | (stages.make3D ? Make3D : 0u) |
                (stages.volume3D ? Volume3D : 0u) | (stages.motionReveal ? MotionReveal : 0u) |
                (stages.mixBlend ? MixBlend : 0u);
}

MainStages MainPrograms::StagesOf(unsigned bits) const {
    // Starts from the general stages, so their other fields carry over and only the five switches
    // follow `bits`.
    MainStages stages = general;
    stages.genericInertia = (bits & Inertia) != 0;
    stages.make3D = (bits & Make3D) != 0;
    stages.volume3D = (bits & Volume3D) != 0;
    stages.motionReveal = (bits & MotionReveal) != 0;
    stages.mixBlend = (bits & MixBlend) != 0;
    return stages;
}

CompileScheduler::Start MainPrograms::Starter(unsigned bits, const std::string& vertex) const {
    // Assembled when started, not when asked for.
    return [this, bits, vertex](ffglex::ShaderProgram& program) {
        const std::string fragment = prefix + AssembleMainCode(effectCode, StagesOf(bits));
        return program.CompileInBackground(vertex.c_str(), nullptr, fragment.c_str());
    };
}

void MainPrograms::Prepare(unsigned wanted, const std::string& vertex, CompileScheduler& compiles) {
    // Stages the effect lacks drop out; e.g. wanted 3 with available 17 gives bits 1, variant 1.
    const unsigned bits = wanted & available;
    if (bits != available)
        compiles.Need(variants[bits], Starter(bits, vertex), true);
}

ffglex::ShaderProgram& MainPrograms::Select(unsigned wanted, const std::string& vertex,
                                            ffglex::ShaderProgram& generalProgram, bool firstFrame,
                                            CompileScheduler& compiles) {
    const unsigned bits = wanted & available;
    if (bits == available)
        return generalProgram;
    ffglex::ShaderProgram& variant = variants[bits];
    if (variant.IsReady())
        return variant;
    // A serial driver compiles in the frame: only the first frame does.
    if (!variant.IsPending() && !compiles.Background() && !firstFrame)
        return generalProgram;
    // The variant draws only once Need reports it Ready; until then the general program draws this
    // frame.
    return compiles.Need(variant, Starter(bits, vertex), false) == CompileScheduler::State::Ready ? variant
                                                                                                   : generalProgram;
}

// Only the variants are released; the general program belongs to the caller.
void MainPrograms::Release() {
    for (ffglex::ShaderProgram& variant : variants)
        variant.Release();
}

}  // namespace vyrfx
