// The old-film black-and-white look: luminance with contrast, grain, a scratch, dust, flicker
// with gate weave and a vignette, blended with the input by Mix and optionally volume-lit.
#pragma once

#include "framework/FXBase.h"

class Orva_Kavlet : public FXBase {
public:
    Orva_Kavlet();
    ~Orva_Kavlet() override = default;
};
