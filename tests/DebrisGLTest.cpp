// Debris end to end. Through the host, with the product plug-in: the routes (no debris for
// "None" or an amount at 0.001, the effect's frame unchanged while no piece lives, also when
// the debris pass does the scaling, "Auto" as "Fragment") and valid premultiplied output with
// the host's state untouched for every material. In process, with an effect built for the
// test whose debris state is read back after each frame: where pieces are born, how they move,
// settle and die, and what survives a resize and a new initialisation.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "embedded/vyrfx.h"
#include "ffglex/HostState.h"
#include "framework/debris/DebrisMemory.h"
#include "tests/DebrisHashModel.h"
#include "tests/TestHost.h"
#include "tools/hostkit/GLObjectCensus.h"

namespace {

using hostkit::Picture;
using hostkit::Rgba;
using vyrfx::DebrisPiece;

// The plug-in reads FX_DEMO_CLOCK once, at its first frame in the process: the effect's clock
// then follows the host's time, so runs with the same times give the same pictures.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "", 1) == 0;

// Wide and low: the fields are 480 wide whatever the output, and the host's tall ones cost.
constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 64;
constexpr double kFrame = 1.0 / 60.0;

// An axis-aligned box in visible-picture coordinates (0..1, y up).
struct Box {
    double x0, y0, x1, y1;

    Box Shifted(double dx) const { return {x0 + dx, y0, x1 + dx, y1}; }
};

// The body: an opaque grey box on a transparent picture (pixels whose centres are inside).
Picture BodyPicture(Box box, std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
    Picture picture(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            if (u >= box.x0 && u <= box.x1 && v >= box.y0 && v <= box.y1)
                picture.Set(x, y, {190, 190, 190, 255});
        }
    return picture;
}

const Picture& EmptyPicture() {
    static const Picture empty(kWidth, kHeight);
    return empty;
}

// Premultiplied: no colour channel above alpha.
void ExpectPremultiplied(const Picture& picture, const std::string& what) {
    int bad = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const Rgba c = picture.At(x, y);
            if ((c[0] > c[3] || c[1] > c[3] || c[2] > c[3]) && bad++ == 0)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " = " << int(c[0]) << "," << int(c[1]) << ","
                              << int(c[2]) << "," << int(c[3]) << " is not premultiplied";
        }
    EXPECT_EQ(bad, 0) << what;
}

// Largest channel difference, and the first pixel where it occurs.
int MaxDifference(const Picture& a, const Picture& b, std::string* where = nullptr) {
    int largest = 0;
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x)
            for (int k = 0; k < 4; ++k) {
                const int d = std::abs(int(a.At(x, y)[k]) - int(b.At(x, y)[k]));
                if (d > largest) {
                    largest = d;
                    if (where)
                        *where = std::to_string(x) + "," + std::to_string(y);
                }
            }
    return largest;
}

// Entries of the Material control.
constexpr float kNone = 0.0f;
constexpr float kAuto = 1.0f;
constexpr float kFragment = 2.0f;
constexpr float kSolid = 3.0f;
constexpr float kWater = 5.0f;
constexpr float kViscous = 6.0f;
constexpr float kGasFire = 7.0f;
constexpr float kLight = 8.0f;
constexpr float kDigital = 11.0f;

// ---------------------------------------------------------------- through the host

// The product plug-in in a host whose output is larger than the viewport the plug-in draws
// into, so the composite's place shows.
class FilmDebrisHost : public ::testing::Test {
protected:
    static constexpr std::uint32_t kTargetWidth = kWidth + 24;
    static constexpr std::uint32_t kTargetHeight = kHeight + 12;
    FFGLViewportStruct viewport{16, 8, kWidth, kHeight};

    void SetUp() override {
        ASSERT_TRUE(kDemoClock);
        ASSERT_TRUE(film.Ready()) << film.Error();
    }

    // A fresh instance with these settings, fed `frames` frames of a box sliding right (or
    // standing still), 1/60 s apart from the same start time; answers the last output, the
    // whole target. Every output is checked for premultiplied colour.
    Picture Run(const std::map<std::string, float>& settings, int frames, double slide = 2.0 / kWidth) {
        Picture last;
        EXPECT_TRUE(host.Instantiate(kTargetWidth, kTargetHeight, viewport)) << host.Error();
        for (const auto& [name, value] : settings)
            film.Set(name, value);
        for (int frame = 0; frame < frames; ++frame) {
            EXPECT_TRUE(host.SetTime(1.0 + frame * kFrame)) << host.Error();
            EXPECT_TRUE(host.ProcessFrame(BodyPicture(Box{0.3, 0.2, 0.5, 0.8}.Shifted(slide * frame)))) << host.Error();
            last = host.ReadTarget();
            ExpectPremultiplied(host.ReadOutput(), "frame " + std::to_string(frame));
        }
        EXPECT_TRUE(host.Deinstantiate()) << host.Error();
        return last;
    }

    testhost::PluginHost film{testhost::FilmPlugin()};
    hostkit::Host& host = film.Host();
};

constexpr float kFull = 1.0f;  // Render_Scale "Full"
constexpr float kHalf = 3.0f;  // Render_Scale "50%"
constexpr float kPerson = 1.0f;

TEST_F(FilmDebrisHost, NoDebrisWithoutAMaterialOrAtAnAmountOf0001AndAutoIsFragment) {
    constexpr int kFrames = 14;
    const Picture reference = Run({{"Scope", kPerson}, {"Material", kNone}, {"Debris", 0.0f}}, kFrames);
    // The box moves: any debris pass would show pieces.
    const Picture fragment = Run({{"Scope", kPerson}, {"Material", kFragment}, {"Debris", 1.0f}}, kFrames);
    ASSERT_GT(MaxDifference(fragment, reference), 40) << "no pieces to tell the routes apart";

    struct Case {
        const char* what;
        float material;
        float amount;
    };
    for (const Case& c : {Case{"None at Debris 1", kNone, 1.0f}, Case{"Fragment at Debris 0.001", kFragment, 0.001f}}) {
        std::string where;
        EXPECT_EQ(MaxDifference(Run({{"Scope", kPerson}, {"Material", c.material}, {"Debris", c.amount}}, kFrames),
                                reference, &where),
                  0)
            << c.what << " at " << where;
    }
    std::string where;
    EXPECT_EQ(MaxDifference(Run({{"Scope", kPerson}, {"Material", kAuto}, {"Debris", 1.0f}}, kFrames), fragment, &where),
              0)
        << "Auto against Fragment at " << where;
}

TEST_F(FilmDebrisHost, WithNoLivePieceTheOutputIsTheEffectFrameScaledToTheHostViewport) {
    // A body at rest sheds no fragments, so the debris pass only shows the effect's frame. At
    // 50 % it also scales that frame up, as the scaled route's copy would. Grain and dust are
    // placed by window position, which differs between the host's viewport and a target of
    // the framework's: they are off. A host that leaves blending or a colour mask on gets the
    // frame through them on both routes (at full size the frame is copied where nothing of the
    // kind is on, so this also checks that copy is left alone otherwise).
    struct Leftover {
        const char* name;
        std::function<void()> set;
    };
    const std::vector<Leftover> leftovers = {
        {"no leftover state", {}},
        {"blending on", [] {
             glEnable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
         }},
        {"alpha masked", [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); }},
    };
    for (const Leftover& leftover : leftovers) {
        for (float scale : {kFull, kHalf}) {
            SCOPED_TRACE(std::string(scale == kFull ? "full size, " : "50 %, ") + leftover.name);
            host.SetLeftoverState(leftover.set);
            std::map<std::string, float> settings{
                {"Grain", 0.0f}, {"Scratches", 0.0f}, {"Scope", kPerson}, {"Render_Scale", scale}, {"Material", kNone}};
            const Picture direct = Run(settings, 4, 0.0);
            settings["Material"] = kFragment;
            settings["Debris"] = 1.0f;
            const Picture debris = Run(settings, 4, 0.0);
            std::string where;
            EXPECT_LE(MaxDifference(debris, direct, &where), 1) << where;
            // Around the viewport the host's picture is left alone.
            EXPECT_EQ(debris.At(4, 4), hostkit::kHostClearColour);
            EXPECT_EQ(debris.At(kTargetWidth - 3, kTargetHeight - 2), hostkit::kHostClearColour);
        }
    }
}

// The viewport's part of the host's target.
Picture Crop(const Picture& picture, const FFGLViewportStruct& viewport) {
    Picture part(viewport.width, viewport.height);
    for (std::uint32_t y = 0; y < viewport.height; ++y)
        for (std::uint32_t x = 0; x < viewport.width; ++x)
            part.Set(x, y, picture.At(viewport.x + x, viewport.y + y));
    return part;
}

TEST_F(FilmDebrisHost, PiecesAreDrawnTheSameWhereverTheViewportLies) {
    // The drawing visits, per tile of the output, only the pieces sorted into it; tiles counted
    // from anywhere but the viewport's corner would lose pieces at their edges. Grain and dust
    // follow the window position: they are off.
    const std::map<std::string, float> settings{
        {"Grain", 0.0f}, {"Scratches", 0.0f}, {"Scope", kPerson}, {"Material", kFragment}, {"Debris", 1.0f}};
    constexpr int kFrames = 14;
    const Picture first = Crop(Run(settings, kFrames), viewport);
    std::map<std::string, float> without = settings;
    without["Material"] = kNone;
    ASSERT_GT(MaxDifference(first, Crop(Run(without, kFrames), viewport)), 40) << "no pieces to compare";
    for (const FFGLViewportStruct& moved : {FFGLViewportStruct{0, 0, kWidth, kHeight},
                                            FFGLViewportStruct{5, 11, kWidth, kHeight}}) {
        viewport = moved;
        std::string where;
        EXPECT_EQ(MaxDifference(Crop(Run(settings, kFrames), viewport), first, &where), 0)
            << "viewport at " << moved.x << "," << moved.y << ": first difference at " << where;
    }
}

// A compositing host leaves blending on (ONE, ONE_MINUS_SRC_ALPHA) over its own picture (the
// opaque clear colour) on every frame: whatever the route, each output pixel must be written
// once, so the result is out + (1 - out.a) x the host's picture, out being what the same frames
// give with blending off (the plug-in then overwrites the viewport, so out is read as drawn).
// A pixel written twice, as a frame under a composite of the same pixels, is blended twice and
// ends off by (1 - out.a) x out. Within 2/255: rounding of the 8-bit blend.
TEST_F(FilmDebrisHost, HostBlendingAppliesOnceOnEveryRoute) {
    constexpr int kFrames = 14;
    struct Route {
        const char* what;
        float material;
        float scale;
    };
    const Route routes[] = {{"direct", kNone, kFull},
                            {"scaled", kNone, kHalf},
                            {"debris at full size", kFragment, kFull},
                            {"debris at 50 %", kFragment, kHalf}};
    const auto blend = [] {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        const std::map<std::string, float> settings{
            {"Scope", kPerson}, {"Material", route.material}, {"Debris", 1.0f}, {"Render_Scale", route.scale}};
        host.SetLeftoverState({});
        const Picture out = Crop(Run(settings, kFrames), viewport);
        host.SetLeftoverState(blend);
        const Picture blended = Crop(Run(settings, kFrames), viewport);
        host.SetLeftoverState({});
        int bad = 0, seeThrough = 0;
        for (std::uint32_t y = 0; y < out.height; ++y)
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const Rgba o = out.At(x, y), got = blended.At(x, y);
                const double clear = 1.0 - o[3] / 255.0;
                // Where a second blend would show: colour drawn, not opaque.
                seeThrough += o[3] < 250 && std::max({o[0], o[1], o[2]}) > 8;
                for (int k = 0; k < 4; ++k) {
                    const double expected = o[k] + clear * hostkit::kHostClearColour[k];
                    if (std::fabs(got[k] - expected) > 2.0 && bad++ < 4)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << int(got[k])
                                      << " against " << expected << " (alone " << int(o[k]) << ")";
                }
            }
        EXPECT_EQ(bad, 0);
        if (route.material != kNone) {
            EXPECT_GT(seeThrough, 40) << "no translucent pieces to show a second blend";
        }
    }
}

// Debris takes the memory its rule gives (DebrisMemory.h) and gives it back when it goes off:
// an instance drawing 1280 x 720 (Fragment: two bands) gains exactly the pooled effect
// target, the pieces' targets, the tile map and one band of accumulators, as the host kit's
// census of texture and buffer bytes sees it; with Material back at None only the pieces'
// targets stay.
TEST_F(FilmDebrisHost, DebrisMemoryFollowsItsRuleAndGoesBackWhenDebrisGoesOff) {
    constexpr std::uint32_t kOutWidth = 1280, kOutHeight = 720;
    ASSERT_TRUE(host.Instantiate(kOutWidth, kOutHeight)) << host.Error();
    film.Set("Scope", kPerson);
    film.Set("Debris", 1.0f);
    int frame = 0;
    const auto bytesAfter = [&](float material, int frames) {
        film.Set("Material", material);
        for (int k = 0; k < frames; ++k, ++frame) {
            EXPECT_TRUE(host.SetTime(1.0 + frame * kFrame));
            EXPECT_TRUE(host.ProcessFrame(BodyPicture(Box{0.3, 0.2, 0.5, 0.8}.Shifted(frame * 2.0 / kWidth))));
        }
        return hostkit::GLObjectCensus::Take().Bytes();
    };
    const long long without = bytesAfter(kNone, 2);
    ASSERT_GE(without, 0) << "the census cannot read bytes here";
    // A new material's programs compile over a few frames first, without debris.
    long long with = bytesAfter(kFragment, 1);
    for (int k = 0; with == without && k < 300; ++k)
        with = bytesAfter(kFragment, 1);
    with = bytesAfter(kFragment, 2);
    const vyrfx::DebrisLayers fragment = vyrfx::DebrisShapeLayers(vyrfx::kDebrisMaterials[0].mShape);
    EXPECT_EQ(vyrfx::DebrisBandRows(kOutWidth, kOutHeight, kOutWidth, kOutHeight, fragment), 448);
    EXPECT_EQ(with - without, vyrfx::DebrisBytes(kOutWidth, kOutHeight, kOutWidth, kOutHeight, fragment));
    EXPECT_EQ(bytesAfter(kNone, 1) - without, vyrfx::kDebrisStateBytes);
    EXPECT_EQ(bytesAfter(kFragment, 1), with);
    ASSERT_TRUE(host.Deinstantiate());
}

TEST_F(FilmDebrisHost, EveryMaterialGivesPremultipliedOutputAndLeavesTheHostStateAlone) {
    // One instance through all materials, pieces of the earlier ones still flying; the host
    // checks its state after every call.
    ASSERT_TRUE(host.Instantiate(kTargetWidth, kTargetHeight, viewport)) << host.Error();
    film.Set("Scope", kPerson);
    film.Set("Debris", 1.0f);
    int frame = 0;
    for (float material = kAuto; material <= kDigital; material += 1.0f) {
        film.Set("Material", material);
        for (int k = 0; k < 4; ++k, ++frame) {
            ASSERT_TRUE(host.SetTime(1.0 + frame * kFrame));
            const double x = 0.1 + 0.7 * std::fabs(std::sin(frame * 0.09));
            ASSERT_TRUE(host.ProcessFrame(BodyPicture(Box{x, 0.15, x + 0.15, 0.85})));
            ExpectPremultiplied(host.ReadOutput(), "material " + std::to_string(int(material)));
        }
    }
    ASSERT_TRUE(host.Deinstantiate());
}

// ---------------------------------------------------------------- in process

// A framework effect that shows its input, with the debris state in reach of the test.
class DebrisEffect : public FXBase {
public:
    // withMotionField false: the effect has a Motion_Sens control of its own, so the framework
    // keeps no motion field and pieces need no motion to be born.
    explicit DebrisEffect(bool withMotionField) {
        if (!withMotionField)
            AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.0f, 1.0f}));
        SetupFX("void main() { fragColor = srcPM( i_uv / maxUV ); }\n", 0, 0, 0);
    }
    void Set(const char* name, float value) { GetParam(name)->SetValue(value); }
    std::vector<DebrisPiece> Pieces() const { return Debris().ReadPieces(); }
};

bool Alive(const DebrisPiece& p) { return p.life > 0.0f; }

int CountAlive(const std::vector<DebrisPiece>& pieces) {
    int n = 0;
    for (const DebrisPiece& p : pieces)
        n += Alive(p);
    return n;
}

class DebrisGLTest : public ::testing::Test {
protected:
    // The input allocated larger than the picture, as hosts do: pieces live in visible coordinates.
    void SetUp() override { ASSERT_TRUE(bench.Start(kWidth, kHeight, EmptyPicture(), 320, 80)); }

    void Init(DebrisEffect& effect, float material) {
        effect.Set("Material", material);
        effect.Set("Debris", 1.0f);
        ASSERT_EQ(bench.Init(effect, viewport), FF_SUCCESS);
    }

    // One frame `dt` after the last; the GL state a host set up is as it was afterwards.
    void Frame(DebrisEffect& effect, const Picture& picture, double dt = kFrame) {
        ASSERT_TRUE(bench.input.Update(picture)) << bench.input.Error();
        time += dt;
        bench.output.Bind();
        const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::Capture();
        ASSERT_EQ(bench.Process(effect, time), FF_SUCCESS);
        EXPECT_EQ(hostkit::DescribeStateDifferences(before, hostkit::GLStateSnapshot::Capture()), "");
        EXPECT_EQ(hostkit::TakeGLErrors(), "");
    }

    testhost::Bench bench;
    hostkit::HostFramebuffer& output = bench.output;
    FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    double time = 1.0;
};

TEST_F(DebrisGLTest, ABodyAtRestShedsNothingButDrips) {
    // Without a motion field pieces need no motion to be born; still, only drips come.
    const Box body{0.3, 0.2, 0.5, 0.8};
    struct Case {
        const char* what;
        float material;
        bool drips;
    };
    for (const Case& c : {Case{"Fragment", kFragment, false}, Case{"Solid", kSolid, false}, Case{"Water", kWater, true},
                          Case{"Viscous", kViscous, true}}) {
        SCOPED_TRACE(c.what);
        DebrisEffect effect(false);
        Init(effect, c.material);
        int born = 0;
        for (int frame = 0; frame < 16; ++frame) {
            Frame(effect, BodyPicture(body));
            for (const DebrisPiece& p : effect.Pieces()) {
                if (!c.drips) {
                    ASSERT_FALSE(Alive(p)) << "frame " << frame;
                    continue;
                }
                if (p.spawned < 0.5f)
                    continue;
                ++born;
                // A drip starts from the body's downward-facing edge, slowly, in the body's plane.
                EXPECT_EQ(p.vx, 0.0f);
                EXPECT_EQ(p.vy, -0.05f);
                EXPECT_EQ(p.z, 0.0f);
                EXPECT_EQ(p.zVelocity, 0.0f);
                EXPECT_EQ(p.life, 1.0f);
                EXPECT_GE(p.x, body.x0 - 0.02);
                EXPECT_LE(p.x, body.x1 + 0.02);
                EXPECT_GE(p.y, body.y0 - 0.02);
                EXPECT_LE(p.y, body.y0 + 0.12);
            }
        }
        if (c.drips) {
            EXPECT_GT(born, 5);
        }
        effect.DeInitGL();
    }
}

TEST_F(DebrisGLTest, AMovingBodySpawnsPiecesAtItsEdgeThatMoveWithIt) {
    struct Case {
        const char* what;
        double slide;  // picture widths per frame
        float inertia;
    };
    for (const Case& c : {Case{"to the right", 2.0 / kWidth, 1.0f}, Case{"to the left", -2.0 / kWidth, 1.0f},
                          Case{"without inertia", 2.0 / kWidth, 0.0f}}) {
        SCOPED_TRACE(c.what);
        DebrisEffect effect(true);
        effect.Set("Inertia", c.inertia);
        Init(effect, kFragment);
        const Box body{0.4, 0.2, 0.6, 0.8};
        int born = 0;
        double sumVx = 0.0;
        for (int frame = 0; frame < 12; ++frame) {
            const Box at = body.Shifted(c.slide * frame);
            Frame(effect, BodyPicture(at));
            for (const DebrisPiece& p : effect.Pieces()) {
                if (p.spawned < 0.5f)
                    continue;
                ++born;
                sumVx += p.vx;
                // On the body's outline, where the effect's frame is solid; that frame rides the
                // body with a little inertia, so allow for some lag.
                EXPECT_GE(p.x, at.x0 - 0.03);
                EXPECT_LE(p.x, at.x1 + 0.03);
                EXPECT_GE(p.y, at.y0 - 0.03);
                EXPECT_LE(p.y, at.y1 + 0.03);
                EXPECT_FALSE(std::fabs(p.x - 0.5 * (at.x0 + at.x1)) < 0.05 && std::fabs(p.y - 0.5) < 0.2)
                    << "born in the middle of the body at " << p.x << "," << p.y;
                if (c.inertia == 0.0f) {
                    // Only the random kick: no share of the body's speed, none outwards or in depth.
                    EXPECT_LT(std::fabs(p.vx), 0.05f);
                    EXPECT_EQ(p.zVelocity, 0.0f);
                }
            }
        }
        ASSERT_GT(born, 5);
        const double meanVx = sumVx / born;
        if (c.inertia == 0.0f) {
            EXPECT_LT(std::fabs(meanVx), 0.02);
        } else {
            EXPECT_GT(meanVx * (c.slide > 0.0 ? 1.0 : -1.0), 0.3) << "pieces fly with the body";
        }
        effect.DeInitGL();
    }
}

class DebrisFlightTest : public DebrisGLTest {
protected:
    // Pieces are born from a box sliding right for a few frames, then the body is gone and they
    // fly on their own, 1/40 s apart. `check` sees the state after every frame of the flight.
    template <typename Check>
    void ShedThenFly(DebrisEffect& effect, Box body, int flightFrames, Check check) {
        for (int frame = 0; frame < 10; ++frame)
            Frame(effect, BodyPicture(body.Shifted(frame * 2.0 / kWidth)));
        ASSERT_GT(CountAlive(effect.Pieces()), 20);
        for (int frame = 0; frame < flightFrames; ++frame) {
            Frame(effect, EmptyPicture(), 1.0 / 40.0);
            check(effect.Pieces(), frame);
        }
    }
};

bool InExtendedFrame(const DebrisPiece& p) { return p.x >= -0.2f && p.x <= 1.2f && p.y >= -0.2f && p.y <= 1.35f; }

TEST_F(DebrisFlightTest, WithGroundOnFallingPiecesSettleOnTheFloorAndWithoutItTheyLeaveAndDie) {
    // "Solid" lives at least 2.2 x 0.6 = 1.32 s: all that is dead 1.1 s after the body went has
    // left the frame.
    for (float ground : {1.0f, 0.0f}) {
        SCOPED_TRACE(ground > 0.5f ? "ground" : "no ground");
        DebrisEffect effect(true);
        effect.Set("Ground", ground);
        Init(effect, kSolid);
        int resting = 0;
        bool belowFloorLine = false;
        ShedThenFly(effect, Box{0.3, 0.2, 0.5, 0.8}, 44, [&](const std::vector<DebrisPiece>& pieces, int frame) {
            for (const DebrisPiece& p : pieces) {
                if (!Alive(p))
                    continue;
                EXPECT_TRUE(InExtendedFrame(p)) << "frame " << frame << ": alive at " << p.x << "," << p.y;
                const float floorLine = 0.03f + p.size * 0.5f;
                belowFloorLine = belowFloorLine || p.y < floorLine - 1e-6f;
                if (std::fabs(p.y - floorLine) < 1e-6f && p.vy == 0.0f)
                    ++resting;
            }
        });
        if (ground > 0.5f) {
            EXPECT_FALSE(belowFloorLine);
            EXPECT_GT(resting, 10) << "pieces come to rest on y = 0.03 + size / 2";
        } else {
            EXPECT_TRUE(belowFloorLine);
            EXPECT_EQ(resting, 0);
            EXPECT_EQ(CountAlive(effect.Pieces()), 0);
        }
        effect.DeInitGL();
    }
}

TEST_F(DebrisFlightTest, LightIgnoresTheWallsAndGasFireRisesButBouncesOffThem) {
    // A body close to the right side throws its pieces towards it.
    const Box body{0.72, 0.2, 0.87, 0.8};
    {
        SCOPED_TRACE("Light");
        DebrisEffect effect(true);
        Init(effect, kLight);
        bool pastTheWall = false;
        ShedThenFly(effect, body, 30, [&](const std::vector<DebrisPiece>& pieces, int frame) {
            for (const DebrisPiece& p : pieces)
                if (Alive(p)) {
                    EXPECT_TRUE(InExtendedFrame(p)) << "frame " << frame << ": alive at " << p.x << "," << p.y;
                    pastTheWall = pastTheWall || p.x > 1.0f;
                }
        });
        EXPECT_TRUE(pastTheWall);
        effect.DeInitGL();
    }
    {
        SCOPED_TRACE("Gas Fire");
        DebrisEffect effect(true);
        Init(effect, kGasFire);
        double startY = 0.0;
        ShedThenFly(effect, body, 30, [&](const std::vector<DebrisPiece>& pieces, int frame) {
            double sumY = 0.0;
            int alive = 0;
            for (const DebrisPiece& p : pieces)
                if (Alive(p)) {
                    EXPECT_LE(p.x, 1.002f) << "frame " << frame;  // turbulence may nudge it past
                    EXPECT_LT(p.gravity, 0.0f);
                    sumY += p.y;
                    ++alive;
                }
            ASSERT_GT(alive, 0);
            if (frame == 0)
                startY = sumY / alive;
            if (frame == 29) {
                EXPECT_GT(sumY / alive - startY, 0.15) << "the pieces rise";
            }
        });
        effect.DeInitGL();
    }
}

TEST_F(DebrisGLTest, PiecesKeepTheirStateAcrossAResizeAndANewInitialisationStartsAllDead) {
    DebrisEffect effect(true);
    Init(effect, kFragment);
    const Box body{0.3, 0.2, 0.5, 0.8};
    for (int frame = 0; frame < 10; ++frame)
        Frame(effect, BodyPicture(body.Shifted(frame * 2.0 / kWidth)));
    const std::vector<DebrisPiece> before = effect.Pieces();
    ASSERT_GT(CountAlive(before), 20);

    // A narrower output: new render size, new fields.
    viewport = {0, 0, 192, kHeight};
    ASSERT_TRUE(output.Create(192, kHeight)) << output.Error();
    ASSERT_EQ(effect.Resize(&viewport), FF_SUCCESS);
    Frame(effect, EmptyPicture());
    const std::vector<DebrisPiece> after = effect.Pieces();
    ASSERT_EQ(after.size(), before.size());
    int kept = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].life < 0.1f || !InExtendedFrame(before[i]))
            continue;
        ++kept;
        EXPECT_TRUE(Alive(after[i])) << "piece " << i;
        EXPECT_EQ(after[i].size, before[i].size) << "piece " << i;
        EXPECT_EQ(after[i].phaseSeed, before[i].phaseSeed) << "piece " << i;
        EXPECT_LT(std::hypot(after[i].x - before[i].x, after[i].y - before[i].y), 0.1) << "piece " << i;
    }
    EXPECT_GT(kept, 20);

    ASSERT_EQ(effect.DeInitGL(), FF_SUCCESS);
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    Frame(effect, EmptyPicture());
    EXPECT_EQ(CountAlive(effect.Pieces()), 0);
    effect.DeInitGL();
}

}  // namespace

namespace {

// The debris hash on the GPU against its CPU model, bit for bit, over arguments as the
// simulation and the drawing pass make them: piece numbers, seeds of a whole cycle, clocks
// of an hour, negative and tiny values.
TEST_F(DebrisGLTest, HashMatchesItsCpuModelForSmallAndLargeArguments) {
    std::vector<float> args;
    for (float x : {0.0f, 1.0f, 5.0f, 95.0f, 131.52f, -0.5f, 1e-7f})
        for (float y : {0.0f, 1.61803f, vyrfx::DebrisSeed(8000), vyrfx::DebrisSeed(9972), 61439.0f, 3.5e6f, -7.25f}) {
            args.push_back(x);
            args.push_back(y);
        }
    const GLsizei count = static_cast<GLsizei>(args.size() / 2);
    std::vector<float> texels(4 * count, 0.0f);
    for (GLsizei i = 0; i < count; ++i) {
        texels[4 * i] = args[2 * i];
        texels[4 * i + 1] = args[2 * i + 1];
    }
    GLuint argTexture = 0;
    glGenTextures(1, &argTexture);
    glBindTexture(GL_TEXTURE_2D, argTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, count, 1, 0, GL_RGBA, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    ffglex::ShaderProgram program;
    const std::string fragment = std::string(embedded::DebrisCommon_glsl) + embedded::DebrisHash_glsl +
                                 "uniform sampler2D args;\n"
                                 "void main() { vec2 p = texelFetch( args, ivec2( gl_FragCoord.xy ), 0 ).xy;\n"
                                 "  fragColor = vec4( h21( p ), 0.0, 0.0, 1.0 ); }\n";
    ASSERT_TRUE(program.Compile(embedded::Fullscreen_vert_glsl, fragment));
    ffglex::RenderTarget target;
    ASSERT_TRUE(target.Create(count, 1, GL_RGBA32F));
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    glBindFramebuffer(GL_FRAMEBUFFER, target.GetFramebuffer());
    glViewport(0, 0, count, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, argTexture);
    struct ArgsSampler {
        void Resolve(ffglex::UniformResolver& r) { r.Sampler("args", 0); }
    };
    program.Handles<ArgsSampler>();
    glUseProgram(program.GetGLID());
    quad.Draw();
    std::vector<float> result(4 * count);
    glReadPixels(0, 0, count, 1, GL_RGBA, GL_FLOAT, result.data());
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLsizei i = 0; i < count; ++i) {
        const float expected = debrishash::H21(args[2 * i], args[2 * i + 1]);
        EXPECT_EQ(result[4 * i], expected) << "h21(" << args[2 * i] << ", " << args[2 * i + 1] << ")";
        EXPECT_GE(expected, 0.0f);
        EXPECT_LT(expected, 1.0f);
    }
    quad.Release();
    target.Release();
    program.Release();
    glDeleteTextures(1, &argTexture);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- drawing a known state

// The smoothstep of the drawing programs.
double Smooth(double edge0, double edge1, double x) {
    const double t = std::min(std::max((x - edge0) / (edge1 - edge0), 0.0), 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// A "Sand Dust" grain at rest, face-on, at the start of its life, worked out as the drawing
// does it: its centre and radius after the perspective of its depth, its round coverage and
// its lit grey (an empty atlas tile: grey 0.7, lit by the key light on a face-on piece,
// 0.34 + 0.8 x 0.6202, then its variety factor, dimmer when farther than the body).
struct Grain {
    int index;
    double x, y, z, size, phaseSeed;

    double Perspective() const { return 2.0 / std::max(2.0 + z, 0.35); }
    // Coverage at P-space point (px, py) of a picture `aspect` wide.
    double Coverage(double px, double py, double aspect) const {
        const double persp = Perspective();
        const double cx = aspect * 0.5 + (x * aspect - aspect * 0.5) * persp;
        const double cy = 0.5 + (y - 0.5) * persp;
        const double r = std::hypot(px - cx, py - cy) / (size * persp);
        const double depthOfField = std::min(std::fabs(z) * 0.35, 0.6);
        return (1.0 - Smooth(0.7, 1.0, r)) * (1.0 - 0.35 * depthOfField);
    }
    double Grey() const {
        const double albedo = 0.7 * (0.8 + 0.4 * debrishash::H21(static_cast<float>(index), 3.0f));
        const double variety = 0.72 + 0.56 * (phaseSeed * 3.17 - std::floor(phaseSeed * 3.17));
        const double haze = z > 0.0 ? 1.0 - std::min(0.18 * z, 0.45) : 1.0;
        return std::min(albedo * (0.34 + 0.8 * 0.6202), 1.0) * variety * haze;
    }
    DebrisPiece State() const {
        DebrisPiece p{};
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        p.life = 1.0f;
        p.size = static_cast<float>(size);
        p.phaseSeed = static_cast<float>(phaseSeed);
        p.lifeScale = 1.0f;
        p.z = static_cast<float>(z);
        return p;
    }
};

// The debris stage ready to draw `material` at kWidth x kHeight into an output `outputWidth`
// wide, its programs waited for as on a first frame.
bool PrepareDebris(vyrfx::DebrisSystem& debris, const vyrfx::DebrisMaterial& material, int outputWidth = int(kWidth),
                   double now = 0.0) {
    vyrfx::CompileScheduler compiles;
    compiles.Begin();
    vyrfx::DebrisSystem::Params params;
    params.material = &material;
    params.amount = 1.0f;
    params.renderWidth = int(kWidth);
    params.renderHeight = int(kHeight);
    params.outputWidth = outputWidth;
    params.outputHeight = int(kHeight);
    params.now = now;
    params.wait = true;
    return debris.Prepare(params, compiles) == &material;
}

// The effect's frame the drawing tests put pieces on: the left half an opaque red body, the
// right half clear.
void PaintHalfBody(const vyrfx::DebrisSystem& debris) {
    const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GLfloat red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    glBindFramebuffer(GL_FRAMEBUFFER, debris.EffectTarget().GetFramebuffer());
    glClearBufferfv(GL_COLOR, 0, clear);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth / 2, kHeight);
    glClearBufferfv(GL_COLOR, 0, red);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws a known state over the painted frame into the whole of `output` (`under` before),
// with whatever blending is on.
Picture DrawPieces(vyrfx::DebrisSystem& debris, const ffglex::ScreenQuad& quad, const vyrfx::DebrisMaterial& material,
                   const std::vector<DebrisPiece>& pieces, hostkit::HostFramebuffer& output,
                   Rgba under = {0, 0, 255, 255}) {
    const GLint viewportArray[4] = {0, 0, GLint(kWidth), GLint(kHeight)};
    debris.WritePieces(pieces);
    output.Clear(under);
    output.Bind();
    {
        ffglex::ScopedPassState passState;
        debris.Draw(quad, material, float(kFrame), viewportArray, passState);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(hostkit::TakeGLErrors(), "");
    return output.ReadPixels();
}

// Two live grains written straight into the state, drawn by the debris system over an effect
// frame whose left half is an opaque red body and whose right half is clear. Over the clear
// half a grain shows at its projected place and size whatever its depth (alpha = its coverage);
// over the body it shows only when it flies at the camera (z below -0.05), else the body's
// frame covers it. Tolerance 3/255: 8-bit output of float arithmetic.
TEST_F(DebrisGLTest, ALivePieceIsDrawnWhereItIsAndBehindTheBodyUnlessItIsNearer) {
    const vyrfx::DebrisMaterial& sand = vyrfx::kDebrisMaterials[8];
    ASSERT_EQ(sand.mShape, 7);
    vyrfx::DebrisSystem debris;
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    ASSERT_TRUE(PrepareDebris(debris, sand));
    PaintHalfBody(debris);
    const double aspect = double(kWidth) / kHeight;

    struct Case {
        const char* what;
        double z;
        bool inFront;
    };
    for (const Case& c : {Case{"in the body's plane", 0.0, false}, Case{"a little nearer", -0.04, false},
                          Case{"nearer than -0.05", -0.07, true}, Case{"far nearer", -0.6, true},
                          Case{"farther away", 0.8, false}}) {
        SCOPED_TRACE(c.what);
        const Grain overBody{17, 0.3, 0.55, c.z, 0.1, 0.0};
        const Grain overClear{58, 0.72, 0.45, c.z, 0.1, 0.2};
        std::vector<DebrisPiece> pieces(vyrfx::DebrisSystem::kPieces, DebrisPiece{});
        pieces[overBody.index] = overBody.State();
        pieces[overClear.index] = overClear.State();
        const Picture picture = DrawPieces(debris, quad, sand, pieces, output);

        int bad = 0, covered[2] = {0, 0};
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const double px = (x + 0.5) / kWidth * aspect, py = (y + 0.5) / kHeight;
                const bool body = x < kWidth / 2;
                const Grain& grain = body ? overBody : overClear;
                const double m = grain.Coverage(px, py, aspect);
                covered[body] += m > 0.5;
                // Over the body a piece behind it is hidden; else it lies over the frame.
                const double shown = body && !c.inFront ? 0.0 : m;
                const double grey = grain.Grey() * shown;
                const double expected[4] = {body ? -1.0 : grey, grey, grey, body ? 1.0 : shown};
                const Rgba got = picture.At(x, y);
                for (int k = 0; k < 4; ++k) {
                    if (expected[k] < 0.0)
                        continue;  // red over the body: lit by the body around it as well
                    if (std::fabs(got[k] / 255.0 - expected[k]) > 3.0 / 255.0 && bad++ < 4)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << int(got[k])
                                      << " against " << expected[k] * 255.0;
                }
                if (body && !c.inFront) {
                    EXPECT_EQ(got[0], 255) << "pixel " << x << "," << y;
                }
            }
        EXPECT_EQ(bad, 0);
        // The grains are really there: each covers many pixels of its half.
        EXPECT_GT(covered[0], 30);
        EXPECT_GT(covered[1], 30);
    }
    debris.Release();
    quad.Release();
}

// How a piece at rest, face-on, at the start of its life looks at a point l of its own frame
// (units of its projected size): its coverage before depth of field, its grey before coverage
// (variety and haze included) and the part of it that glows.
struct Look {
    double m, grey, emissive;
};
using LookModel = std::function<Look(const Grain&, double lx, double ly)>;

// The drawing's result at one pixel, worked out on the CPU, and what went into it.
struct Composed {
    std::array<double, 4> rgba;  // premultiplied, clamped as the output is
    double glow;
    double shadow;
};

// What the drawing gives at the P-space point (px, py) over the effect frame's pixel f: the
// pieces taken in index order (front and back "over", glow added up, the darkest shadow),
// then back to front with the frame. `expand` is the material's mExpand, which widens the reach.
Composed ComposePieces(const std::vector<Grain>& pieces, const LookModel& look, double expand, double px, double py,
                       double aspect, const std::array<double, 4>& f) {
    using V4 = std::array<double, 4>;
    const auto over = [](const V4& top, const V4& under) {
        V4 r;
        for (int k = 0; k < 4; ++k)
            r[k] = top[k] + under[k] * (1.0 - top[3]);
        return r;
    };
    V4 front{}, back{};
    double glowF = 0.0, glowB = 0.0, shadow = 0.0;  // grey: all three channels alike
    for (const Grain& p : pieces) {
        const double persp = p.Perspective();
        const double cx = aspect * 0.5 + (p.x * aspect - aspect * 0.5) * persp;
        const double cy = 0.5 + (p.y - 0.5) * persp;
        const double sz = p.size * persp;
        const double hgt = p.y - 0.03;
        if (hgt < 0.2 && py < 0.08) {
            const double sx = px - cx, sy = (py - 0.03) * 5.0;
            shadow = std::max(shadow, std::exp(-(sx * sx + sy * sy) / std::max(2.0 * sz * sz, 1e-6)) *
                                          std::exp(-std::max(hgt, 0.0) * 12.0) * 0.5);
        }
        if (std::hypot(px - cx, py - cy) > sz * (1.0 + expand) * 1.7)
            continue;
        const Look l = look(p, (px - cx) / sz, (py - cy) / sz);
        const double m = l.m * (1.0 - 0.35 * std::min(std::fabs(p.z) * 0.35, 0.6));
        if (m <= 0.001)
            continue;
        const bool inFront = p.z < -0.05;
        (inFront ? glowF : glowB) += l.grey * m * l.emissive;
        const double a = (1.0 - l.emissive) * m;
        V4& layer = inFront ? front : back;
        layer = over({l.grey * a, l.grey * a, l.grey * a, a}, layer);
    }
    const V4 gB{glowB, glowB, glowB, std::min(glowB, 1.0)};
    const V4 gF{glowF, glowF, glowF, std::min(glowF, 1.0)};
    V4 behind = over(back, gB);
    behind[3] += shadow * (1.0 - behind[3]);
    const V4 o = over(over(front, gF), over(f, behind));
    const double a = std::min(std::max(o[3], 0.0), 1.0);
    const auto channel = [a](double v) { return std::min(std::max(v, 0.0), a); };
    return {{channel(o[0]), channel(o[1]), channel(o[2]), a}, glowF + glowB, shadow};
}

// "Sand Dust": the grain of the test above.
Look SandLook(const Grain& g, double lx, double ly) {
    return {1.0 - Smooth(0.7, 1.0, std::hypot(lx, ly)), g.Grey(), 0.0};
}

// "Gas Fire": three lobes around the centre, an empty atlas tile's grey 0.5 unlit, half of it
// glowing (mAdditive 0.5).
Look GasLook(const Grain& g, double lx, double ly) {
    const double ph = g.phaseSeed;
    const auto lobe = [&](double ox, double oy, double k) {
        return std::exp(-k * ((lx - ox) * (lx - ox) + (ly - oy) * (ly - oy)));
    };
    const double m = (lobe(0.0, 0.0, 2.2) + 0.7 * lobe(std::cos(ph) * 0.45, std::sin(ph) * 0.45, 3.0) +
                      0.6 * lobe(std::cos(1.7 * ph) * 0.4, std::sin(1.7 * ph) * 0.4, 3.5)) *
                     0.32;
    const double variety = 0.72 + 0.56 * (ph * 3.17 - std::floor(ph * 3.17));
    const double haze = g.z > 0.0 ? 1.0 - std::min(0.18 * g.z, 0.45) : 1.0;
    return {m, 0.5 * variety * haze, 0.5};
}

// Bands of the output the drawing tests also draw in: four of them, the pieces across their edges.
constexpr int kBandRows = 16;

// Overlapping pieces in front of the body and behind it, in an index order that alternates
// the two, some low enough over the floor to cast shadows, drawn by the debris system: every
// pixel against the CPU's walk over the pieces in index order, within 3/255 (8-bit output;
// the accumulators hold half floats, 2^-11 relative). Grains are nearly opaque, so their
// order shows; the gas glows. The test checks the overlaps, the glow and the shadows are really
// there. Red is left out for the lit grains: the red body around them lights them as well.
// Drawn in bands of 16 rows, the picture is the same within 1/255.
TEST_F(DebrisGLTest, OverlappingPiecesComposeInIndexOrderWithTheirGlowAndFloorShadows) {
    struct Case {
        const char* what;
        int row;  // of the material table
        LookModel look;
        std::vector<Grain> pieces;
        int firstChannel;
        int orderShows, glowShows;  // at least this many pixels
    };
    const std::vector<Case> cases = {
        {"Sand Dust", 8, SandLook,
         {{10, 0.47, 0.50, 0.4, 0.10, 0.3},
          {20, 0.50, 0.55, -0.3, 0.09, 0.1},
          {30, 0.53, 0.45, 0.0, 0.11, 0.2},
          {45, 0.515, 0.50, -0.5, 0.08, 0.05},
          {70, 0.62, 0.08, 0.0, 0.06, 0.15},
          {71, 0.64, 0.10, -0.2, 0.06, 0.25}},
         1, 30, 0},
        {"Gas Fire", 5, GasLook,
         {{10, 0.47, 0.50, 0.4, 0.08, 0.3},
          {20, 0.50, 0.55, -0.3, 0.07, 1.1},
          {30, 0.53, 0.45, 0.0, 0.09, 2.3},
          {45, 0.515, 0.50, -0.5, 0.06, 0.7},
          {70, 0.62, 0.08, 0.0, 0.05, 1.9},
          {71, 0.64, 0.10, -0.2, 0.05, 0.45}},
         0, 0, 200},
    };
    const double aspect = double(kWidth) / kHeight;
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vyrfx::DebrisMaterial& material = vyrfx::kDebrisMaterials[c.row];
        vyrfx::DebrisSystem debris, banded;
        banded.LimitBandRows(kBandRows);
        for (vyrfx::DebrisSystem* system : {&debris, &banded}) {
            ASSERT_TRUE(PrepareDebris(*system, material));
            PaintHalfBody(*system);
        }
        ASSERT_EQ(banded.BandRows(), kBandRows);
        std::vector<DebrisPiece> pieces(vyrfx::DebrisSystem::kPieces, DebrisPiece{});
        for (const Grain& p : c.pieces)
            pieces[p.index] = p.State();
        const Picture picture = DrawPieces(debris, quad, material, pieces, output);
        std::string where;
        EXPECT_LE(MaxDifference(DrawPieces(banded, quad, material, pieces, output), picture, &where), 1)
            << "drawn in bands, at " << where;

        const std::vector<Grain> reversed(c.pieces.rbegin(), c.pieces.rend());
        int bad = 0, orderShows = 0, glowShows = 0, shadowed = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const double px = (x + 0.5) / kWidth * aspect, py = (y + 0.5) / kHeight;
                const std::array<double, 4> f = x < kWidth / 2 ? std::array<double, 4>{1, 0, 0, 1}
                                                               : std::array<double, 4>{0, 0, 0, 0};
                const Composed expected = ComposePieces(c.pieces, c.look, material.mExpand, px, py, aspect, f);
                const Composed otherOrder = ComposePieces(reversed, c.look, material.mExpand, px, py, aspect, f);
                orderShows += std::fabs(expected.rgba[1] - otherOrder.rgba[1]) > 8.0 / 255.0;
                glowShows += expected.glow > 8.0 / 255.0;
                shadowed += expected.shadow > 0.05;
                const Rgba got = picture.At(x, y);
                for (int k = c.firstChannel; k < 4; ++k)
                    if (std::fabs(got[k] / 255.0 - expected.rgba[k]) > 3.0 / 255.0 && bad++ < 4)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << int(got[k])
                                      << " against " << expected.rgba[k] * 255.0;
            }
        EXPECT_EQ(bad, 0);
        EXPECT_GE(orderShows, c.orderShows);
        EXPECT_GE(glowShows, c.glowShows);
        EXPECT_GT(shadowed, 20);
        debris.Release();
        banded.Release();
    }
    quad.Release();
}

}  // namespace

namespace {

// A "Fragment" chunk as its state holds it, and its coverage worked out as the drawing does it:
// projected, squeezed along its travel by the shutter, turned, foreshortened by its tilt, its
// wavy outline, the blob its last half of life melts into, depth of field and the fade.
struct Chunk {
    int index;
    double x, y, z, size, phaseSeed, life, angle, tilt, vx, vy;

    DebrisPiece State(bool born, double dx) const {
        DebrisPiece p{};
        p.x = static_cast<float>(x + dx);
        p.y = static_cast<float>(y);
        p.vx = static_cast<float>(vx);
        p.vy = static_cast<float>(vy);
        p.life = static_cast<float>(life);
        p.angle = static_cast<float>(angle);
        p.size = static_cast<float>(size);
        p.phaseSeed = static_cast<float>(phaseSeed);
        p.spawned = born ? 1.0f : 0.0f;
        p.lifeScale = 1.0f;
        p.z = static_cast<float>(z);
        p.tilt = static_cast<float>(tilt);
        return p;
    }
    // Coverage at P-space point (px, py) of a picture `aspect` wide, the frame step dt; `outside`
    // tells whether the point lies beyond the chunk's outline (where only the blob reaches).
    double Coverage(double px, double py, double aspect, double dt, bool* outside) const {
        *outside = true;
        const double persp = 2.0 / std::max(2.0 + z, 0.35);
        const double cx = aspect * 0.5 + (x * aspect - aspect * 0.5) * persp;
        const double cy = 0.5 + (y - 0.5) * persp;
        const double ex = vx * aspect * persp, ey = vy * persp;
        const double spd = std::hypot(ex, ey);
        const double sz0 = size * persp;
        double dx = px - cx, dy = py - cy;
        if (std::hypot(dx, dy) > sz0 * 1.7 + spd * dt * 1.5)
            return 0.0;
        const double endB = 1.0 - Smooth(0.0, 0.5, life);
        const double sz = sz0 * (1.0 + 0.35 * endB);
        const double blurLen = spd * dt * 0.5 / std::max(sz, 1e-4);
        if (spd > 1e-4) {
            const double along = (dx * ex + dy * ey) / spd * (1.0 - 1.0 / (1.0 + blurLen));
            dx -= ex / spd * along;
            dy -= ey / spd * along;
        }
        const double fore = std::max(std::fabs(std::cos(tilt)), 0.2);
        const double ca = std::cos(angle), sa = std::sin(angle);
        const double lx = (ca * dx + sa * dy) / sz / fore, ly = (-sa * dx + ca * dy) / sz;
        const double r = std::hypot(lx, ly);
        const double th = std::atan2(ly, lx);
        const double rr = 0.72 + 0.14 * std::sin(3.0 * th + phaseSeed) + 0.08 * std::sin(5.0 * th + 1.7 * phaseSeed);
        double m = 1.0 - Smooth(rr - 0.06, rr, r);
        *outside = r >= rr;
        const double blob = std::exp(-1.6 * r * r) * 0.85;
        m = (m + (std::min(m, blob) + 0.35 * blob - m) * endB) * (1.0 - 0.85 * endB);
        m *= 1.0 - 0.35 * std::min(std::fabs(z) * 0.35, 0.6);
        m *= Smooth(0.0, 0.3, life) / (1.0 + 0.3 * blurLen);
        return m > 0.001 ? m : 0.0;
    }
};

// "Fragment" chunks turned, tilted, fast, near and in their last half of life, each textured
// from an opaque patch (born over the opaque half of the frame, then drawn over its clear
// half): the output's alpha is their coverage, which every pixel is checked against on the
// CPU within 3/255, and wherever the CPU has more than 0.003 the pixel is not left empty, so
// no part of a chunk or of its blur is cut off by the geometry it is drawn with.
TEST_F(DebrisGLTest, AFragmentLosesNoPixelWhateverItsTurnTiltSpeedAndAge) {
    const vyrfx::DebrisMaterial& fragment = vyrfx::kDebrisMaterials[0];
    ASSERT_EQ(fragment.mShape, 0);
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;  // over the clear half; born half a picture to the left
        int pastOutline;            // at least this many pixels covered by the blob alone
    };
    const std::vector<Case> cases = {
        {"fresh, turned and tilted",
         {{3, 0.62, 0.5, 0.0, 0.2, 0.4, 0.9, 0.7, 1.2, 0.0, 0.0},
          {40, 0.78, 0.55, 0.3, 0.16, 1.3, 0.7, 2.1, 2.9, 0.0, 0.0},
          {77, 0.92, 0.45, -0.4, 0.12, 2.2, 1.0, -0.6, 0.4, 0.0, 0.0}},
         0},
        {"melting into a blur, edge-on",
         {{5, 0.62, 0.5, 0.0, 0.18, 0.9, 0.2, 2.0, 1.5, 0.0, 0.0},
          {50, 0.78, 0.5, 0.2, 0.16, 0.1, 0.35, 0.3, 1.4, 0.0, 0.0},
          {90, 0.92, 0.5, -0.3, 0.14, 1.7, 0.1, 1.1, 0.2, 0.0, 0.0}},
         40},
        {"fast, squeezed along its travel",
         {{8, 0.64, 0.5, 0.0, 0.15, 0.5, 0.8, 0.4, 0.9, 2.5, 0.0},
          {60, 0.8, 0.45, 0.1, 0.12, 1.9, 0.3, 1.6, 1.3, -1.0, 4.0},
          {95, 0.92, 0.55, -0.2, 0.1, 2.7, 0.6, 2.6, 0.5, 0.6, -3.0}},
         10},
    };
    const double aspect = double(kWidth) / kHeight;
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    vyrfx::DebrisSystem debris, banded;
    banded.LimitBandRows(kBandRows);
    vyrfx::DebrisSystem* const systems[2] = {&debris, &banded};
    for (vyrfx::DebrisSystem* system : systems) {
        ASSERT_TRUE(PrepareDebris(*system, fragment));
        PaintHalfBody(*system);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture drawn[2];
        for (int k = 0; k < 2; ++k)
            for (const bool born : {true, false}) {
                std::vector<DebrisPiece> pieces(vyrfx::DebrisSystem::kPieces, DebrisPiece{});
                for (const Chunk& chunk : c.chunks)
                    pieces[chunk.index] = chunk.State(born, born ? -0.5 : 0.0);
                drawn[k] = DrawPieces(*systems[k], quad, fragment, pieces, output);
            }
        const Picture& picture = drawn[0];
        std::string where;
        EXPECT_LE(MaxDifference(drawn[1], picture, &where), 1) << "drawn in bands, at " << where;
        int bad = 0, lost = 0, covered = 0, pastOutline = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = kWidth / 2 + 8; x < kWidth; ++x) {
                const double px = (x + 0.5) / kWidth * aspect, py = (y + 0.5) / kHeight;
                double clear = 1.0;  // alpha "over" alpha, in any order
                bool blobOnly = true;
                for (const Chunk& chunk : c.chunks) {
                    bool outside = true;
                    const double m = chunk.Coverage(px, py, aspect, kFrame, &outside);
                    clear *= 1.0 - m;
                    blobOnly = blobOnly && outside;
                }
                const double expected = 1.0 - clear;
                const int got = picture.At(x, y)[3];
                covered += expected > 0.02;
                pastOutline += blobOnly && expected > 0.01;
                if (std::fabs(got / 255.0 - expected) > 3.0 / 255.0 && bad++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": alpha " << got << " against " << expected * 255.0;
                if (expected > 0.003 && got == 0 && lost++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << " left empty, coverage " << expected;
            }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(lost, 0);
        EXPECT_GT(covered, 100);
        EXPECT_GE(pastOutline, c.pastOutline);
    }
    debris.Release();
    banded.Release();
    quad.Release();
}

// Targets debris cannot have are asked for again a second after the failure, not every frame:
// an output wider than any texture makes the accumulators fail. Until a second has passed
// nothing is attempted, so even a request that would fit fails; after it the next request is
// made. A clock that went back does not hold the retry up.
TEST_F(DebrisGLTest, AFailedAllocationIsRetriedASecondLaterNotEveryFrame) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const int tooWide = largest + vyrfx::kDebrisBinTile, fits = int(kWidth);
    struct Step {
        double now;
        int outputWidth;
        bool prepared;
    };
    const Step steps[] = {{10.0, tooWide, false}, {10.02, fits, false}, {10.99, fits, false}, {11.0, fits, true},
                          {11.5, tooWide, false}, {11.6, fits, false},  {12.5, fits, true},   {12.6, tooWide, false},
                          {12.7, fits, false},    {5.0, fits, true}};
    vyrfx::DebrisSystem debris;
    for (const Step& step : steps) {
        SCOPED_TRACE("at " + std::to_string(step.now) + " s, " + std::to_string(step.outputWidth) + " wide");
        EXPECT_EQ(PrepareDebris(debris, vyrfx::kDebrisMaterials[0], step.outputWidth, step.now), step.prepared);
    }
    EXPECT_EQ(debris.BandRows(), int(kHeight));
    EXPECT_EQ(hostkit::TakeGLErrors(), "");
    debris.Release();
}

// Drawn in bands over a host's picture with the host's blending on (ONE, ONE_MINUS_SRC_ALPHA),
// the pieces, their glow and floor shadows and the frame are blended once per pixel: every
// pixel is out + (1 - out.a) x the host's picture, out being the same drawing with blending off,
// within 2/255. The system's own passes between the bands meet none of the host's blending.
TEST_F(DebrisGLTest, DrawnInBandsEveryPixelIsBlendedOnceOverTheHostPicture) {
    const vyrfx::DebrisMaterial& gas = vyrfx::kDebrisMaterials[5];
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Create());
    vyrfx::DebrisSystem debris;
    debris.LimitBandRows(kBandRows);
    ASSERT_TRUE(PrepareDebris(debris, gas));
    PaintHalfBody(debris);
    std::vector<DebrisPiece> pieces(vyrfx::DebrisSystem::kPieces, DebrisPiece{});
    for (const Grain& p : {Grain{10, 0.47, 0.50, 0.4, 0.10, 0.3}, Grain{20, 0.62, 0.55, -0.3, 0.12, 1.1},
                           Grain{30, 0.75, 0.45, 0.0, 0.14, 2.3}, Grain{70, 0.66, 0.08, 0.0, 0.06, 1.9}})
        pieces[p.index] = p.State();
    const Picture out = DrawPieces(debris, quad, gas, pieces, output);
    const Rgba hostPicture{30, 90, 160, 200};
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const Picture blended = DrawPieces(debris, quad, gas, pieces, output, hostPicture);
    glDisable(GL_BLEND);
    int bad = 0, seeThrough = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const Rgba o = out.At(x, y), got = blended.At(x, y);
            seeThrough += o[3] > 8 && o[3] < 247;
            for (int k = 0; k < 4; ++k) {
                const double expected = o[k] + (1.0 - o[3] / 255.0) * hostPicture[k];
                if (std::fabs(got[k] - expected) > 2.0 && bad++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << int(got[k])
                                  << " against " << expected;
            }
        }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(seeThrough, 300);
    debris.Release();
    quad.Release();
}

}  // namespace
