// The main program in variants. A software rasteriser runs both sides of every branch, even on
// a uniform condition, so the after-stages that are off this frame are compiled out: one program
// per combination of stage switches, assembled and compiled when needed and shared between
// instances through the program cache. No frame waits for a compiler: instantiation leaves the
// variant for the instance's controls ready; later, where the driver compiles in the background,
// a new variant compiles there (through the instance's CompileScheduler, which the debris
// programs share) while the general program (every stage the effect was built with, the same
// picture) draws; where it cannot, only the first frame compiles, and later combinations are
// drawn by the general program.
#pragma once

#include <string>

#include "ffglex/ShaderProgram.h"
#include "framework/CompileScheduler.h"
#include "framework/ShaderAssembly.h"

namespace vyrfx {

class MainPrograms {
public:
    // A variant's stages, one bit each. MixBlend is the effect's blend with its input, off when
    // its Mix control is exactly 1.
    enum Stage : unsigned { Inertia = 1u, Make3D = 2u, Volume3D = 4u, MotionReveal = 8u, MixBlend = 16u };
    static constexpr unsigned kVariants = 32;

    // The effect's code, the stages it was built with (what the general program holds), and
    // the text every fragment program starts with (version, uniforms of the controls).
    void Setup(const std::string& effectCode, const MainStages& stages, const std::string& fragmentPrefix);
    // At instantiation: compiles the variant for the `wanted` stages, waiting for it.
    void Prepare(unsigned wanted, const std::string& vertex, CompileScheduler& compiles);
    // The program to draw with when `wanted` stages are on (those the effect lacks are ignored):
    // the variant when it is ready, else `generalProgram`. Starts the variant's compile on first
    // need, in the background, or at once on the first frame (and then only).
    ffglex::ShaderProgram& Select(unsigned wanted, const std::string& vertex, ffglex::ShaderProgram& generalProgram,
                                  bool firstFrame, CompileScheduler& compiles);
    void Release();

private:
    MainStages StagesOf(unsigned bits) const;
    CompileScheduler::Start Starter(unsigned bits, const std::string& vertex) const;

    std::string effectCode;
    std::string prefix;
    MainStages general;
    unsigned available = 0;
    ffglex::ShaderProgram variants[kVariants];
};

}  // namespace vyrfx
