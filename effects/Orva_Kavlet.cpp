#include "effects/Orva_Kavlet.h"

#include "embedded/VyriKavlet.h"

Orva_Kavlet::Orva_Kavlet() {
    using ffglqs::ParamRange;
    AddParam(ParamRange::Create("Grain", 0.5f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Scratches", 0.5f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Flicker", 0.4f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Vignette", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Contrast", 0.4f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
    // Volume lighting stage on; debris preset Fragment on Auto; the whole frame by default.
    SetupFX(embedded::Orva_Kavlet_glsl, 1, 0, 2);
}
