// The debris stage: pieces breaking off moving bodies, on while a Material is chosen and Debris
// is above 0.001. It owns the programs (DebrisPrograms), the pieces (DebrisPieces), the
// drawing's targets (DebrisDrawing) and the pooled target the effect's frame is drawn into
// while debris is on. A material switch never blinks: until the new material's programs are
// ready, the one drawn before goes on being simulated and drawn.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "ffglex/HostState.h"
#include "ffglex/RenderTarget.h"
#include "ffglex/ScreenQuad.h"
#include "framework/CompileScheduler.h"
#include "framework/SharedTargetPool.h"
#include "framework/debris/DebrisDrawing.h"
#include "framework/debris/DebrisMaterial.h"
#include "framework/debris/DebrisPieces.h"
#include "framework/debris/DebrisPrograms.h"

namespace vyrfx {

class DebrisSystem {
public:
    static constexpr int kPieces = kDebrisPieces;

    DebrisSystem() = default;
    DebrisSystem(const DebrisSystem&) = delete;
    DebrisSystem& operator=(const DebrisSystem&) = delete;

    // What a frame asks of debris.
    struct Params {
        const DebrisMaterial* material = nullptr;  // the material chosen; null for none
        float amount = 0.0f;                       // Debris: above 0.001 to draw
        int renderWidth = 0;                       // the effect's frame
        int renderHeight = 0;
        int outputWidth = 0;  // the output viewport
        int outputHeight = 0;
        double now = 0.0;   // seconds of a steady clock, for retrying targets that could not be made
        bool wait = false;  // the frame waits for the programs (the first since instantiation)
    };
    // Makes ready what the frame draws and answers the material it draws with: the one chosen
    // once its programs are ready, meanwhile the one drawn before (its programs are kept), else
    // none (no debris this frame: no new pieces, none drawn, their state kept). The programs of
    // the chosen material are asked for also while the amount is at 0, so they are ready when
    // it goes up. Targets that could not be made are not asked for again until a second after.
    const DebrisMaterial* Prepare(const Params& params, CompileScheduler& compiles);
    // The controls ask for debris: a material chosen and an amount above 0.001.
    static bool Asked(const DebrisMaterial* material, float amount) { return material && amount > 0.001f; }
    // At instantiation: every material's programs for later frames, the chosen one's first.
    void Expect(const DebrisMaterial* chosen, CompileScheduler& compiles);

    // The target the effect's frame is drawn into; valid after a Prepare that answered a material.
    const ffglex::RenderTarget& EffectTarget() const { return effectTarget->target; }
    // Advances every piece by one step (step.frameTexture and step.aspect are the stage's own).
    void Simulate(const ffglex::ScreenQuad& quad, DebrisStep step);
    // Textures new pieces in the atlas, makes the new copies current and draws the effect's
    // frame with the pieces into the framebuffer bound, at the viewport given (its size the one
    // prepared), each pixel once and with the host's output state.
    void Draw(const ffglex::ScreenQuad& quad, const DebrisMaterial& material, float dt, const GLint viewport[4],
              ffglex::ScopedPassState& passState);
    // Gives back what only a frame with debris uses: the effect's target to the pool and the
    // drawing's targets. The pieces and their atlas stay.
    void ReleaseFrameTargets();
    // Releases the programs and every target and forgets the sizes and a failed build; the
    // pieces' clock and copy index stay.
    void Release();

    // Read-only views.
    const DebrisPieces& Pieces() const { return pieces; }
    std::vector<DebrisPiece> ReadPieces() const { return pieces.Read(); }
    int BandRows() const { return drawing.BandRows(); }
    // For tests: a known state, drawn by the next Draw without simulating.
    void WritePieces(const std::vector<DebrisPiece>& state) { pieces.Write(state); }
    // For tests: bands of at most this many rows (whole tiles) from the next Prepare on, so a
    // small output is drawn in bands too; 0 for the memory rule alone.
    void LimitBandRows(int rows) { bandRowsLimit = rows; }

private:
    bool PrepareTargets(const Params& params, int shape);
    float Aspect() const;

    DebrisPrograms programs;
    DebrisPieces pieces;
    DebrisDrawing drawing;
    SharedTargetPool::Slot effectTarget = nullptr;
    const DebrisMaterial* drawn = nullptr;  // the material drawn last, while its programs are kept
    int bandRowsLimit = 0;
    bool allocationFailed = false;
    double failedAt = 0.0;  // when, on the caller's steady clock
};

}  // namespace vyrfx
