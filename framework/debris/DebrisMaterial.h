// The debris materials: what a piece of each kind weighs, how it flies, bounces and looks.
// Every field but the label is sent to the debris programs as the uniform of the same name.
#pragma once

#include <string>
#include <vector>

namespace vyrfx {

struct DebrisMaterial {
    const char* label;  // its entry in the Material control
    float mG;        // gravity; 0 <= mG < 0.5 nearly weightless, negative rising
    float mTau;      // drag time constant of a middle-sized piece, seconds
    float mInherit;  // share of the body's velocity a new piece takes
    float mPop;      // outward speed from the body's edge at birth
    float mSpin;     // spin rate at birth
    float mFlutA;    // flutter amplitude and angular frequency
    float mFlutW;
    float mStretch;  // stretch along the velocity
    float mExpand;   // growth over the piece's life
    float mTwinkle;
    float mAdditive;  // glow share of the gas shape
    float mLife;      // base life span, seconds
    float mSizeMin;   // radius range, picture heights
    float mSizeMax;
    float mSpawn;  // spawn rate factor
    float mDrip;   // above 0: drips from downward-facing edges of a body at rest
    float mQuant;  // above 0.5: pieces snap to a grid of their own size
    float mTurb;   // random turbulence
    int mShape;    // 0..8, see the drawing program
    float mSizeBy;  // violence of the move towards mSizeMax (positive) or mSizeMin (negative)
    float mRest;    // restitution
    float mFric;    // friction
    float mCollide;  // collision strength
};

constexpr int kDebrisMaterialCount = 10;

// In the order of the Material control's entries after "None" and "Auto".
extern const DebrisMaterial kDebrisMaterials[kDebrisMaterialCount];

// The Material control's entries: "None", "Auto", then the rows' labels in order.
std::vector<std::string> DebrisMaterialEntries();

// The material row the Material control selects: -1 for "None" (no debris), autoMaterial for
// "Auto", else the entry's row; always within the table otherwise. A value that is not a
// number counts as "None".
int DebrisMaterialRow(float materialControl, int autoMaterial);

// The random seed of the debris frame numbered `counter` (the sequence repeats every 9973
// frames) and the piece clock after a step of dt seconds (wrapping at 4096 s).
float DebrisSeed(unsigned counter);
float AdvancePieceClock(float clock, float dt);

}  // namespace vyrfx
