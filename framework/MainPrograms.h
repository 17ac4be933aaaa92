// The main program in variants. A software rasteriser runs both sides of every branch, even on
// a uniform condition, so the after-stages that are off this frame are compiled out: one program
// per combination of stage switches, assembled and compiled on first need and shared between
// instances through the program cache. While a variant compiles in the background, the general
// program (every stage the effect was built with) draws, so switching a stage on live never
// stops the picture; where the driver cannot compile in the background the variant is compiled
// at once.
#pragma once

#include <string>

#include "ffglex/ShaderProgram.h"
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
    // The program to draw with when `wanted` stages are on (those the effect lacks are ignored):
    // the variant when it is ready, else `generalProgram`. Starts the variant's compile on first need.
    ffglex::ShaderProgram& Select(unsigned wanted, const std::string& vertex, ffglex::ShaderProgram& generalProgram);
    void Release();

private:
    MainStages StagesOf(unsigned bits) const;

    std::string effectCode;
    std::string prefix;
    MainStages general;
    unsigned available = 0;
    ffglex::ShaderProgram variants[kVariants];
    bool failed[kVariants] = {};
};

}  // namespace vyrfx
