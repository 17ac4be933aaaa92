#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace hostkit {

constexpr int kCheckedTextureUnits = 16;

// The OpenGL state a host relies on being unchanged after it calls a plug-in.
// Capture() needs a current context with the host's entry points loaded.
struct GLStateSnapshot {
    int drawFramebuffer = 0;
    int readFramebuffer = 0;
    std::array<int, 4> viewport{};
    int program = 0;
    int activeTextureUnit = 0;  // 0 for GL_TEXTURE0
    std::array<int, kCheckedTextureUnits> texture2D{};  // GL_TEXTURE_2D binding per unit
    int vertexArray = 0;
    int arrayBuffer = 0;
    bool blend = false;
    bool depthTest = false;
    bool scissorTest = false;
    // Checked, not restored: far more than a plug-in's own restoring code saves, so an omission
    // there shows. Further capabilities, clip distances, blend, depth, stencil, face, polygon,
    // multisample and logic-op settings, scissor box, clear values, per draw buffer the blend
    // enable and set-up, colour mask and draw buffer, the read buffer, pixel-store and read-clamp
    // settings, buffer bindings, the transform feedback object bound and whether it is active or
    // paused, and on every unit the sampler object and the textures of the other targets. Named
    // values in a fixed order; each item is one change of state.
    std::vector<std::pair<std::string, std::vector<double>>> more;

    // Reads the state; the active texture unit is switched to read each unit and put back.
    static GLStateSnapshot Capture();
    // The same without `more`: what Restore() puts back, for saving around the kit's own work.
    static GLStateSnapshot CaptureRestorable();
    // Makes the recorded state current again (all but `more`). Every recorded object must still exist.
    void Restore() const;
};

// One line per item that differs, "<item> <before> -> <after>", e.g. "viewport 0,0,64,64 -> 0,0,32,32".
std::vector<std::string> StateDifferences(const GLStateSnapshot& before, const GLStateSnapshot& after);
// The same lines joined with "; "; empty when the two agree.
std::string DescribeStateDifferences(const GLStateSnapshot& before, const GLStateSnapshot& after);

// Captures the state on construction and restores it at the end of the block, so the host
// kit's own work (uploads, clears, read-backs) leaves the host's state as it was.
class ScopedGLState {
public:
    ScopedGLState() : saved(GLStateSnapshot::CaptureRestorable()) {}
    ~ScopedGLState() { saved.Restore(); }
    ScopedGLState(const ScopedGLState&) = delete;
    ScopedGLState& operator=(const ScopedGLState&) = delete;

private:
    GLStateSnapshot saved;
};

// Takes every pending OpenGL error; answers their names joined with ", ", empty when none.
std::string TakeGLErrors();

}  // namespace hostkit
