// Registration of the product plug-in.
#include "effects/Orva_Kavlet.h"
#include "host/FFGLPluginInfo.h"

namespace {

FFResult CreateOrvaKavlet(CFFGLPlugin** out) {
    *out = new Orva_Kavlet();
    return FF_SUCCESS;
}

CFFGLPluginRecord record(&CreateOrvaKavlet, "KQ37", "Vyri Kavlet", 2, 1, 1, 0, FF_EFFECT);

}  // namespace
