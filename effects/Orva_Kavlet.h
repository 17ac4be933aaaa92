// The old-film black-and-white look.
#pragma once

#include "ffglqs/Effect.h"

class Orva_Kavlet : public ffglqs::Effect {
public:
    Orva_Kavlet();
    ~Orva_Kavlet() override = default;
};
