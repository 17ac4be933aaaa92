// The debris material table and the small rules around it: which row the Material control
// selects, the per-frame seed sequence and the piece clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "framework/debris/DebrisMaterial.h"
#include "tests/DebrisHashModel.h"

namespace {

using vyrfx::DebrisMaterialRow;
using vyrfx::kDebrisMaterials;

TEST(DebrisMaterialTest, TheMaterialControlSelectsARowOrNone) {
    struct Case {
        float control;
        int autoMaterial;
        int row;
    };
    const Case cases[] = {
        {0.0f, 0, -1},   // "None"
        {0.4f, 3, -1},   // rounds to "None"
        {1.0f, 0, 0},    // "Auto": the effect's preset
        {1.0f, 7, 7},
        {1.0f, 12, 9},   // clamped into the table
        {2.0f, 5, 0},    // "Fragment"
        {5.0f, 0, 3},    // "Water"
        {11.0f, 0, 9},   // "Digital"
        {1.6f, 4, 0},    // rounds to "Fragment"
        {40.0f, 0, 9},
        {-2.0f, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, -1},
        {std::numeric_limits<float>::infinity(), 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebrisMaterialRow(c.control, c.autoMaterial), c.row) << c.control << " auto " << c.autoMaterial;
}

// The control's entries come from the rows: "None", "Auto", then each row's label in order.
TEST(DebrisMaterialTest, TheMaterialControlListsTheRowsLabelsAfterNoneAndAuto) {
    const std::vector<std::string> expected{"None",  "Auto",     "Fragment", "Solid",  "Leaf Paper", "Water",
                                            "Viscous", "Gas Fire", "Light",    "Sparks", "Sand Dust",  "Digital"};
    EXPECT_EQ(vyrfx::DebrisMaterialEntries(), expected);
    for (int row = 0; row < vyrfx::kDebrisMaterialCount; ++row)
        EXPECT_EQ(DebrisMaterialRow(static_cast<float>(row + 2), 0), row) << kDebrisMaterials[row].label;
}

TEST(DebrisMaterialTest, TheKindsDifferWhereTheirBehaviourSaysSo) {
    for (int row = 0; row < vyrfx::kDebrisMaterialCount; ++row) {
        const vyrfx::DebrisMaterial& m = kDebrisMaterials[row];
        SCOPED_TRACE(row);
        // Divisors of the simulation and drawing.
        EXPECT_GT(m.mTau, 0.0f);
        EXPECT_GT(m.mLife, 0.0f);
        EXPECT_GT(m.mSizeMin, 0.0f);
        EXPECT_LT(m.mSizeMin, m.mSizeMax);
        EXPECT_GE(m.mShape, 0);
        EXPECT_LE(m.mShape, 8);
        // Only "Water" (3) and "Viscous" (4) drip; only "Gas Fire" (5) rises; only "Light" (6)
        // passes through everything; only "Digital" (9) sits on a pixel grid.
        EXPECT_EQ(m.mDrip > 0.0f, row == 3 || row == 4);
        EXPECT_EQ(m.mG < 0.0f, row == 5);
        EXPECT_EQ(m.mCollide == 0.0f, row == 6);
        EXPECT_EQ(m.mQuant > 0.5f, row == 9);
    }
    // Water and Viscous share the droplet; every other kind has its own shape.
    std::set<int> shapes;
    for (const vyrfx::DebrisMaterial& m : kDebrisMaterials)
        shapes.insert(m.mShape);
    EXPECT_EQ(shapes.size(), 9u);
    EXPECT_EQ(kDebrisMaterials[3].mShape, kDebrisMaterials[4].mShape);
}

TEST(DebrisMaterialTest, TheSeedChangesEveryFrameAndRepeatsAfter9973Frames) {
    EXPECT_FLOAT_EQ(vyrfx::DebrisSeed(1), 1.61803f);
    EXPECT_FLOAT_EQ(vyrfx::DebrisSeed(9973), 1.0f);
    std::set<float> seeds;
    for (unsigned counter = 1; counter <= 9973; ++counter) {
        seeds.insert(vyrfx::DebrisSeed(counter));
        EXPECT_EQ(vyrfx::DebrisSeed(counter + 9973), vyrfx::DebrisSeed(counter));
    }
    EXPECT_EQ(seeds.size(), 9973u);
}

TEST(DebrisMaterialTest, ThePieceClockWrapsAt4096Seconds) {
    EXPECT_FLOAT_EQ(vyrfx::AdvancePieceClock(1.0f, 0.25f), 1.25f);
    EXPECT_NEAR(vyrfx::AdvancePieceClock(4095.99f, 0.02f), 0.01f, 1e-3f);
}

}  // namespace

// Hour after hour the pieces are born as in the first seconds: over 600 frames starting at
// frame 0, 8000 (late in a seed cycle, where the seed is in the thousands), 9673 (across the
// cycle's wrap) and 200000 (an hour at 60 fps), dead pieces try to spawn at the asked rate, none
// is left out, and the candidate points and turbulence kicks stay spread evenly.
TEST(DebrisMaterialTest, SpawnStatisticsDoNotDriftOverALongShow) {
    const float rate = 0.35f * 0.6f;  // the default Debris amount, "Fragment"
    for (const unsigned start : {0u, 8000u, 9673u, 200000u}) {
        SCOPED_TRACE(start);
        int tries = 0, spawns = 0, worstPiece = 1 << 30, bestPiece = 0;
        double turbulenceSum = 0.0, candidateSum = 0.0;
        int candidates = 0;
        for (int i = 0; i < 96; ++i) {
            const float fi = static_cast<float>(i);
            int pieceSpawns = 0;
            for (unsigned frame = start; frame < start + 600; ++frame) {
                const float seed = vyrfx::DebrisSeed(frame);
                ++tries;
                pieceSpawns += debrishash::H21(fi, seed) < rate;
                turbulenceSum += debrishash::H21(seed, fi + 5.0f);
                if (i % 8 == 0)
                    for (int k = 0; k < 24; k += 6, ++candidates)
                        candidateSum += debrishash::H21(fi * 1.37f + static_cast<float>(k), seed * 1.1f);
            }
            spawns += pieceSpawns;
            worstPiece = std::min(worstPiece, pieceSpawns);
            bestPiece = std::max(bestPiece, pieceSpawns);
        }
        EXPECT_NEAR(static_cast<double>(spawns) / tries, rate, 0.01);
        // Binomial(600, 0.21): mean 126, standard deviation 10.
        EXPECT_GT(worstPiece, 80) << "a piece that hardly ever spawns";
        EXPECT_LT(bestPiece, 175) << "a piece that spawns far too often";
        EXPECT_NEAR(turbulenceSum / tries, 0.5, 0.01);
        EXPECT_NEAR(candidateSum / candidates, 0.5, 0.02);
    }
}

// "Digital" blocks drop out where the hash of the piece and the 1/15 s slot of the piece clock
// is below 0.18. Over ten seconds of 60 fps frames in the first seconds, just before the 4096 s
// wrap and across it, every piece is out in about 18 % of the frames, the slot moves on 15
// times a second (the wrap counts as one move) and is never held longer than 1/15 s.
TEST(DebrisMaterialTest, DigitalDropOutKeepsItsRateAndPaceAcrossThePieceClockWrap) {
    const float dt = 1.0f / 60.0f;
    for (const float start : {1.0f, 4080.0f, 4091.0f}) {
        SCOPED_TRACE(start);
        float clock = start;
        float slot = std::floor(clock * 15.0f);
        int moves = 0, held = 0, longestHold = 0, out = 0, tries = 0;
        std::vector<int> pieceOut(96, 0);
        for (int frame = 0; frame < 600; ++frame) {
            clock = vyrfx::AdvancePieceClock(clock, dt);
            const float now = std::floor(clock * 15.0f);
            if (now != slot) {
                ++moves;
                held = 0;
            } else {
                longestHold = std::max(longestHold, ++held);
            }
            slot = now;
            for (int i = 0; i < 96; ++i) {
                const bool dropped = debrishash::H21(static_cast<float>(i), now) < 0.18f;
                out += dropped;
                pieceOut[i] += dropped;
                ++tries;
            }
        }
        EXPECT_NEAR(static_cast<double>(out) / tries, 0.18, 0.015);
        EXPECT_NEAR(moves, 150, 2);
        EXPECT_LE(longestHold, 4) << "a slot held past 1/15 s";
        // 150 slots of 4 frames a piece: out in 108 of the 600 frames, give or take 19.
        EXPECT_GT(*std::min_element(pieceOut.begin(), pieceOut.end()), 40);
        EXPECT_LT(*std::max_element(pieceOut.begin(), pieceOut.end()), 180);
    }
}

