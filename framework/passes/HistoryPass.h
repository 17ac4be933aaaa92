#pragma once

#include "framework/passes/PassSupport.h"

// Captures the visible picture of the frame input into one history slot.
class HistoryPass {
public:
    bool Compile();
    void Release() { program.Release(); }
    void Capture(const ffglex::ScreenQuad& quad, const ffglex::RenderTarget& slot, const fxpass::Picture& frameInput);

private:
    ffglex::ShaderProgram program;
};
