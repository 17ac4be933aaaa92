/*
 * Holds the table of debris materials and the small CPU helpers built on it. The Material
 * control's entry list comes from the table's labels, and the control's value maps back to a table
 * row through the same entry order. A per-frame seed and a wrapping clock feed the pieces'
 * simulation.
 */
#include "framework/debris/DebrisMaterial.h"

#include <algorithm>
#include <cmath>

namespace vyrfx {

// clang-format off
const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount] = {
    // label         mG     mTau  mInh mPop  mSpin flutA flutW stretch expand twinkle additive life sizeMin sizeMax spawn drip quant turb shape sizeBy rest  fric collide
    {"Fragment",   0.03f, 0.3f,  2.0f, 0.13f, 3.5f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f,  0,  0.3f, 0.25f, 0.4f,  1.0f},
    {"Solid",      4.9f, 2.5f,   1.2f, 0.35f, 6.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f,  1.0f, 0.0f, 0.0f, 0.0f,  1,  1.0f, 0.45f, 0.3f,  1.0f},
    {"Leaf Paper", 4.9f, 0.09f,  1.4f, 0.2f,  1.5f, 0.28f, 5.0f, 0.0f,  0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f,  2,  0.5f, 0.1f,  0.6f,  1.0f},
    {"Water",      4.9f, 1.5f,   1.3f, 0.45f, 0.0f, 0.0f,  0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f,  3, -1.0f, 0.05f, 0.25f, 1.0f},
    {"Viscous",    4.9f, 0.9f,   0.9f, 0.15f, 0.0f, 0.0f,  0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f,  3, -0.5f, 0.0f,  0.9f,  1.0f},
    {"Gas Fire",   -0.9f, 0.45f, 0.8f, 0.1f,  0.8f, 0.0f,  0.0f, 0.0f,  2.2f, 0.0f, 0.5f, 2.0f, 0.02f,  0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4,  1.0f, 0.0f,  0.05f, 1.0f},
    {"Light",      0.0f, 0.35f,  0.7f, 0.08f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5,  0.0f, 0.0f,  0.0f,  0.0f},
    {"Sparks",     2.2f, 0.7f,   1.6f, 0.3f,  0.0f, 0.0f,  0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f,  2.0f, 0.0f, 0.0f, 0.0f,  6, -0.3f, 0.5f,  0.2f,  1.0f},
    {"Sand Dust",  4.9f, 0.22f,  1.1f, 0.15f, 0.0f, 0.0f,  0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7,  0.0f, 0.2f,  0.5f,  1.0f},
    {"Digital",    3.0f, 0.6f,   1.0f, 0.12f, 0.0f, 0.0f,  0.0f, 0.0f,  0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f,  1.2f, 0.0f, 1.0f, 0.0f,  8,  0.5f, 0.3f,  0.3f,  1.0f},
};
// clang-format on

std::vector<std::string> DebrisMaterialEntries() {
    // "None" and "Auto" come first so that an entry index minus 2 is the table row, which
    // DebrisMaterialRow relies on.
    std::vector<std::string> entries{"None", "Auto"};
    for (const DebrisMaterial& material : kDebrisMaterials)
        entries.push_back(material.label);
    return entries;
}

int DebrisMaterialRow(float materialControl, int autoMaterial) {
    // Checked before the clamp because a NaN passes through std::clamp unchanged and would reach
    // lround.
    if (!std::isfinite(materialControl))
        return -1;
    // Entries: 0 "None", 1 "Auto", then the table's rows.
    const long entry = std::lround(std::clamp(materialControl, -1.0f, 64.0f));
    if (entry == 0)
        return -1;
    // Both the "Auto" row and a direct one are clamped into the table, e.g. 11.6 rounds to entry
    // 12, row 10, and ends up as row 9.
    const long row = entry == 1 ? autoMaterial : entry - 2;
    return static_cast<int>(std::clamp(row, 0L, static_cast<long>(kDebrisMaterialCount - 1)));
}

// Always at least 1.0; e.g. counter 2 gives 2 * 0.61803 + 1 = 2.23606, while counter 9973 wraps to
// 0 and gives 1.0.
float DebrisSeed(unsigned counter) { return static_cast<float>(counter % 9973u) * 0.61803f + 1.0f; }

// The wrap keeps the clock's float precision bounded, e.g. 4095.99 plus 0.02 gives about 0.01.
float AdvancePieceClock(float clock, float dt) { return std::fmod(clock + dt, 4096.0f); }

}  // namespace vyrfx
