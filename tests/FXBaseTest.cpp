// Framework construction without OpenGL: the shared controls SetupFX registers and their
// defaults, the conditions they depend on, display names, the stored settings and the program
// texts it leaves for OpenGL initialisation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/FXBase.h"
#include "framework/FrameControls.h"
#include "framework/MainPrograms.h"

namespace {

// An effect of the family with a configurable constructor; its settings are read back.
class TestEffect : public FXBase {
public:
    using Configure = std::function<void(TestEffect&)>;

    // Registers the own parameters, runs configure, then SetupFX with the rest.
    explicit TestEffect(const std::vector<std::string>& ownParameters,
                        const std::string& code = "void main() { fragColor = vec4( 1.0 ); }\n", int make3D = 1,
                        int autoMaterialPreset = 0, int scopeMode = 2, const Configure& configure = {}) {
        // Each own parameter is added before SetupFX runs, with range 0 to 1 and default 0.25, so
        // it comes first in the list and SetupFX can see it. An own "Motion_Sens" is how the
        // motion controls get dropped.
        for (const std::string& name : ownParameters)
            AddParam(ffglqs::ParamRange::Create(name, 0.25f, {0.0f, 1.0f}));
        // The configure callback runs after the own parameters and before SetupFX, the point at
        // which an effect makes its Enable calls; the stored pass settings and the FX_BRAND define
        // are checked after construction.
        if (configure)
            configure(*this);
        // make3D, autoMaterialPreset and scopeMode decide whether Studio_3D is added, the stored
        // auto material and the defaults of Scope and Mask_Source.
        SetupFX(code, make3D, autoMaterialPreset, scopeMode);
    }

    // The configuration calls an effect makes before SetupFX.
    using FXBase::EnableHistory;
    using FXBase::EnablePre;
    using FXBase::EnableState;
    // Sets the flag that SetupFX turns into "#define FX_BRAND 1"; it only has an effect when
    // called from the configure callback, before SetupFX.
    void EnableBrand() { brandEnabled = true; }

    // Returns the parameter names in registration order, so the tests can compare the whole order,
    // not just which names are present.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ParamInfo& info : GetParamInfos())
            names.push_back(info.name);
        return names;
    }
    // Linear search that returns the first parameter with this exact name. A missing name throws,
    // so a lookup in a test fails instead of reading a bad reference.
    const ParamInfo& Info(const std::string& name) const {
        for (const ParamInfo& info : GetParamInfos())
            if (info.name == name)
                return info;
        throw std::runtime_error("no parameter " + name);
    }
};

// An empty list, for an effect that brings no parameters of its own and gets only the shared
// controls.
const std::vector<std::string> kNone;
// The four motion controls in the order SetupFX adds them, right after the own parameters, unless
// the effect already has "Motion_Sens".
const std::vector<std::string> kMotionControls = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
// The ten controls that every test effect below gets last, whatever make3D or its own parameters
// are.
const std::vector<std::string> kAlwaysRegistered = {"Debris", "Collide",     "Ground", "Material",
                                                    "Edge_Smooth", "Inertia", "Scope", "Mask_Source",
                                                    "Luma_Key", "Render_Scale"};

// Joins the lists in the order given, to build the expected name order.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Two own parameters, then 4 motion controls, Studio_3D and the 10 always-registered ones: 17
// names, 15 of them shared.
TEST(SetupFX, FilmSettingsGiveTheEffectsParametersThenAllFifteenControls) {
    TestEffect effect({"Grain", "Volume_3D"});
    EXPECT_EQ(effect.Names(), Concat({{"Grain", "Volume_3D"}, kMotionControls, {"Studio_3D"}, kAlwaysRegistered}));
    // Every registered parameter also has a ParamInfo, so the two lists are the same length.
    EXPECT_EQ(effect.GetParams().size(), effect.GetParamInfos().size());
    for (const ParamInfo& info : effect.GetParamInfos()) {
        // The expected display name is the parameter name with each underscore turned into a
        // space, for example "Edge_Smooth" becomes "Edge Smooth".
        std::string expected = info.name;
        for (char& c : expected)
            if (c == '_')
                c = ' ';
        EXPECT_EQ(info.displayName, expected);
        EXPECT_EQ(info.pendingEventFlags, 0u) << info.name << ": display names are set without notifying";
        EXPECT_TRUE(info.visible);
    }
    EXPECT_TRUE(effect.Setup().motionControls);
    EXPECT_TRUE(effect.Setup().motionReveal);
    EXPECT_TRUE(effect.Setup().genericInertia);
    EXPECT_EQ(effect.GetMinInputs(), 1);
    EXPECT_EQ(effect.GetMaxInputs(), 1);
    // rfind with start position 0 only matches at the start, so this checks that the shader text
    // begins with these four defines, in this order.
    EXPECT_EQ(effect.GetFragmentShader().rfind("#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n"
                                               "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n",
                                               0),
              0u);
    // With no Enable calls in the constructor, SetupFX creates none of the three optional passes.
    EXPECT_EQ(effect.PrePass(), nullptr);
    EXPECT_EQ(effect.State(), nullptr);
    EXPECT_EQ(effect.History(), nullptr);
}

TEST(SetupFX, WithoutMake3DThereIsNoStudioControlOrStage) {
    // make3D is 0, so the list is 1 own name, 4 motion controls and the 10 shared ones, with no
    // Studio_3D.
    TestEffect effect({"Grain"}, "void main() {}", 0);
    EXPECT_EQ(effect.Names(), Concat({{"Grain"}, kMotionControls, kAlwaysRegistered}));
    EXPECT_NE(effect.GetFragmentShader().find("#define FX_MAKE_3D 0\n"), std::string::npos);
}

TEST(SetupFX, AnEffectsOwnMotionSensReplacesTheMotionControls) {
    TestEffect own({"Motion_Sens", "Level"});
    // The effect's own Motion_Sens stays where it was registered, the four motion controls are not
    // added, and Studio_3D and the rest still follow.
    EXPECT_EQ(own.Names(), Concat({{"Motion_Sens", "Level"}, {"Studio_3D"}, kAlwaysRegistered}));
    EXPECT_FALSE(own.Setup().motionControls);
    EXPECT_FALSE(own.Setup().motionReveal);
    EXPECT_NE(own.GetFragmentShader().find("#define FX_MOTION_REVEAL 0\n"), std::string::npos);

    // Only the exact name counts.
    for (const char* other : {"motion_Sens", "Motion_Sens2", "Motion_Sen", "Motion Sens"}) {
        // Case, suffix, a shorter name and a space all fail the match, so the motion controls come
        // back.
        TestEffect effect({other});
        EXPECT_TRUE(effect.Setup().motionControls) << other;
        EXPECT_TRUE(effect.Setup().motionReveal) << other;
        // One own name plus the 15 shared controls gives 16.
        EXPECT_EQ(effect.Names().size(), 16u) << other;
    }
}

TEST(SetupFX, SharedControlKindsRangesAndDefaults) {
    struct Expected {
        const char* name;
        FFUInt32 type;
        float minimum, maximum, defaultValue;
        std::vector<std::string> labels;
    };
    const std::vector<Expected> table = {
        {"Motion_Mode", FF_TYPE_OPTION, 0, 1, 0, {"No Motion", "Motion"}},
        {"Motion", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
        {"Motion_Sens", FF_TYPE_STANDARD, 0, 1, 0.6f, {}},
        {"Motion_Decay", FF_TYPE_STANDARD, 0, 0.99f, 0.92f, {}},
        {"Studio_3D", FF_TYPE_STANDARD, 0, 1, 0.0f, {}},
        {"Debris", FF_TYPE_STANDARD, 0, 1, 0.35f, {}},
        {"Collide", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
        {"Ground", FF_TYPE_STANDARD, 0, 1, 1.0f, {}},
        {"Material", FF_TYPE_OPTION, 0, 1, 0,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", FF_TYPE_STANDARD, 0, 1, 0.8f, {}},
        {"Inertia", FF_TYPE_STANDARD, 0, 2, 1.0f, {}},
        {"Scope", FF_TYPE_OPTION, 0, 1, 0, {"Full Frame", "Person"}},
        {"Mask_Source", FF_TYPE_OPTION, 0, 1, 0, {"Alpha (VyrAlpha)", "Luma Key"}},
        {"Luma_Key", FF_TYPE_STANDARD, 0, 1, 0.12f, {}},
        {"Render_Scale", FF_TYPE_OPTION, 0, 1, 0, {"Auto", "Full", "75%", "50%"}},
    };
    // An effect with no own parameters, so each name in the table is a shared control.
    TestEffect effect(kNone);
    for (const Expected& e : table) {
        const ParamInfo& info = effect.Info(e.name);
        EXPECT_EQ(info.type, e.type) << e.name;
        EXPECT_FLOAT_EQ(info.defaultValue, e.defaultValue) << e.name;
        EXPECT_FLOAT_EQ(effect.GetParam(e.name)->GetValue(), e.defaultValue) << e.name;
        // Range controls are checked by their minimum and maximum. Option controls are checked by
        // their labels, whose values run 0, 1, 2 and so on, so the minimum and maximum in the
        // table are not checked for options.
        if (e.type == FF_TYPE_STANDARD) {
            EXPECT_FLOAT_EQ(info.minimum, e.minimum) << e.name;
            EXPECT_FLOAT_EQ(info.maximum, e.maximum) << e.name;
        } else {
            ASSERT_EQ(info.elements.size(), e.labels.size()) << e.name;
            for (std::size_t i = 0; i < e.labels.size(); ++i) {
                EXPECT_EQ(info.elements[i].label, e.labels[i]) << e.name;
                EXPECT_FLOAT_EQ(info.elements[i].value, static_cast<float>(i)) << e.name;
            }
        }
    }
}

TEST(SetupFX, MaskControlDefaultsFollowScopeMode) {
    struct Case {
        int scopeMode;
        float scope;       // 0 "Full Frame", 1 "Person"
        float maskSource;  // 0 "Alpha (VyrAlpha)", 1 "Luma Key"
    };
    // Mode 2 defaults to Full Frame and Alpha, mode 1 to Person and Luma Key, and mode 0 and the
    // out-of-range 7 and -1 to Person and Alpha.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{2, 0, 0}, Case{7, 1, 0}, Case{-1, 1, 0}}) {
        TestEffect effect(kNone, "void main() {}", 1, 0, c.scopeMode);
        EXPECT_FLOAT_EQ(effect.Info("Scope").defaultValue, c.scope) << "scopeMode " << c.scopeMode;
        EXPECT_FLOAT_EQ(effect.Info("Mask_Source").defaultValue, c.maskSource) << "scopeMode " << c.scopeMode;
        // The current value starts at the default, so a fresh effect acts on the scope-mode choice
        // straight away.
        EXPECT_FLOAT_EQ(effect.GetParam("Scope")->GetValue(), c.scope);
    }
}

TEST(SetupFX, GenericInertiaUnlessTheCodeNamesBodyVelOrInertia) {
    struct Case {
        const char* code;
        bool generic;
    };
    // The match is a case-sensitive substring search over the whole text, comments included.
    // "Inertia" does not count, but "// no inertia here" turns generic inertia off, and empty code
    // keeps it on.
    for (const Case& c : {Case{"void main() { fragColor = vec4( Inertia ); }", true},
                          Case{"void main() {} // no inertia here", false},
                          Case{"void main() { vec2 v = bodyVelP( fxUV ); }", false},
                          Case{"void main() { vec2 d = inertiaD( fxUV ); }", false},
                          Case{"", true}}) {
        TestEffect effect(kNone, c.code);
        EXPECT_EQ(effect.Setup().genericInertia, c.generic) << c.code;
        EXPECT_NE(effect.GetFragmentShader().find(c.generic ? "#define FX_GENERIC_INERTIA 1\n"
                                                            : "#define FX_GENERIC_INERTIA 0\n"),
                  std::string::npos);
    }
}

TEST(SetupFX, AutoMaterialIsClampedToThePresets) {
    // The preset is clamped to 0 through 9, for example -3 is stored as 0 and 42 as 9, while 5 and
    // 9 are kept.
    for (const auto& [given, stored] : std::vector<std::pair<int, int>>{{-3, 0}, {0, 0}, {5, 5}, {9, 9}, {42, 9}}) {
        TestEffect effect(kNone, "void main() {}", 1, given);
        EXPECT_EQ(effect.Setup().autoMaterial, stored) << given;
    }
}

// The settings the three optional passes stored.
struct PassSettings {
    HistoryStage::Settings history;
    StateStage::Settings state;
    PrePassStage::Settings pre;
};

// Asserts that all three passes exist before any of them is dereferenced. A failing ASSERT returns
// from this helper, and the test goes on to its next line.
void ExpectSettings(const TestEffect& effect, const PassSettings& expected) {
    ASSERT_TRUE(effect.History() && effect.State() && effect.PrePass());
    const HistoryStage::Settings& history = effect.History()->GetSettings();
    EXPECT_EQ(history.count, expected.history.count);
    EXPECT_FLOAT_EQ(history.scale, expected.history.scale);
    EXPECT_FLOAT_EQ(history.interval, expected.history.interval);
    EXPECT_FLOAT_EQ(effect.State()->GetSettings().scale, expected.state.scale);
    EXPECT_EQ(effect.State()->GetSettings().iterations, expected.state.iterations);
    const PrePassStage::Settings& pre = effect.PrePass()->GetSettings();
    EXPECT_FLOAT_EQ(pre.scale, expected.pre.scale);
    // The pixel budget is a double, so it is compared as a double.
    EXPECT_DOUBLE_EQ(pre.pixelBudget, expected.pre.pixelBudget);
    EXPECT_EQ(pre.fixedWidth, expected.pre.fixedWidth);
    EXPECT_EQ(pre.fixedHeight, expected.pre.fixedHeight);
}

TEST(SetupFX, OptionalPassesStoreTheirSettingsAndGetTheirSources) {
    TestEffect plain(kNone);
    EXPECT_EQ(plain.State(), nullptr);
    EXPECT_EQ(plain.PrePass(), nullptr);
    EXPECT_EQ(plain.History(), nullptr);
    EXPECT_NE(plain.GetFragmentShader().find("#define FX_BRAND 0\n"), std::string::npos);

    // The settings each call takes when given none.
    TestEffect defaults(kNone, "void main() {}", 1, 0, 2, [](TestEffect& e) {
        e.EnableState();
        e.EnableHistory();
        e.EnablePre();
    });
    ExpectSettings(defaults, {{1, 0.5f, 0.1f}, {1.0f, 1}, {0.5f, 1036800.0, 0, 0}});

    const char* const code = "vec4 fxPre( vec2 uv ) { return vec4( uv, 0.0, 1.0 ); }\n"
                             "vec4 fxState( vec2 uv ) { return stateAt( uv ); }\n"
                             "void main() { fragColor = preAt( fxUV ); }\n";
    TestEffect effect(kNone, code, 1, 0, 2, [](TestEffect& e) {
        // Values that are all in range, so each one is stored as given.
        e.EnableState({0.25f, 3});
        e.EnableHistory({3, 0.75f, 0.2f});
        e.EnablePre({0.4f, 500000.0, 64, 32});
        e.EnableBrand();
    });
    ExpectSettings(effect, {{3, 0.75f, 0.2f}, {0.25f, 3}, {0.4f, 500000.0, 64, 32}});
    // Each pass program's source starts with its own define, put in front of the effect code.
    EXPECT_EQ(effect.PrePass()->Program().Source().rfind("#define FX_PRE 1\n", 0), 0u);
    EXPECT_EQ(effect.State()->Program().Source().rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(effect.GetFragmentShader().find("#define FX_BRAND 1\n"), std::string::npos);
}

TEST(SetupFX, OutOfRangeSettingsBecomeSafeValues) {
    TestEffect effect(kNone, "void main() {}", 1, 0, 2, [](TestEffect& e) {
        // A NaN scale falls back to the default of 1, and 0 iterations is raised to 1.
        e.EnableState({std::nanf(""), 0});
        // A count of 9 is clamped to 4, a negative scale is raised to 0.01, and an infinite
        // interval falls back to 0.1.
        e.EnableHistory({9, -1.0f, std::numeric_limits<float>::infinity()});
        // A zero scale is raised to 0.01, a negative budget falls back to 1036800, and 64 by 0
        // drops both fixed sides to 0.
        e.EnablePre({0.0f, -5.0, 64, 0});  // a fixed size needs both sides
    });
    ExpectSettings(effect, {{4, 0.01f, 0.1f}, {1.0f, 1}, {0.01f, 1036800.0, 0, 0}});

    // A count of -2 is raised to 1, so together with the 9 above the stored count stays within 1
    // to 4.
    TestEffect fewest(kNone, "void main() {}", 1, 0, 2, [](TestEffect& e) { e.EnableHistory({-2}); });
    ASSERT_NE(fewest.History(), nullptr);
    EXPECT_EQ(fewest.History()->GetSettings().count, 1);
}

// ---------------------------------------------------------------- the controls of a frame

// Every control the framework reads falls back to its use's value when the effect lacks it;
// the two uses of Motion_Sens, Motion_Decay, Motion and Inertia keep their own fallbacks.
TEST(FrameControls, AnEffectWithoutTheControlsReadsEveryFallback) {
    // A base Effect with no parameters, so every lookup in Read misses and uses its fallback.
    const ffglqs::Effect bare;
    const FrameControls c = FrameControls::Read(bare);
    struct Expected {
        const char* what;
        float value, fallback;
    };
    // The two reads of Motion_Sens, Motion_Decay, Motion and Inertia have different fallbacks, for
    // example Motion_Sens is 0.5 for the motion pass and 0.6 for the reveal.
    for (const Expected& e : {Expected{"Mask_Source", c.maskSource, 0.0f}, Expected{"Luma_Key", c.lumaKey, 0.12f},
                              Expected{"Edge_Smooth", c.edgeSmooth, 0.8f}, Expected{"Motion_Mode", c.motionMode, 0.0f},
                              Expected{"Motion (reveal)", c.motion, 1.0f},
                              Expected{"Motion (stage)", c.motionStage, 0.0f},
                              Expected{"Motion_Sens (motion pass)", c.motionSens, 0.5f},
                              Expected{"Motion_Decay (motion pass)", c.motionDecay, 0.9f},
                              Expected{"Motion_Sens (reveal)", c.revealSens, 0.6f},
                              Expected{"Motion_Decay (reveal)", c.revealDecay, 0.92f},
                              Expected{"Inertia (physics)", c.inertia, 1.0f},
                              Expected{"Inertia (stage)", c.inertiaStage, 0.0f}, Expected{"Studio_3D", c.studio3D, 0.0f},
                              Expected{"Volume_3D", c.volume3D, 1.0f}, Expected{"Mix", c.mix, 0.0f},
                              Expected{"Debris", c.debris, 0.0f}, Expected{"Material", c.material, 0.0f},
                              Expected{"Collide", c.collide, 1.0f}, Expected{"Ground", c.ground, 1.0f}})
        EXPECT_EQ(e.value, e.fallback) << e.what;
    EXPECT_FALSE(c.hasDelay);
    EXPECT_FALSE(c.hasScope);
    EXPECT_FALSE(c.hasRenderScale);
    // Without a Scope control, FullFrame is false and PersonScope is true.
    EXPECT_FALSE(c.FullFrame());
    EXPECT_TRUE(c.PersonScope()) << "without Scope the stabiliser may run";
    // Render scale option 0 is "Auto".
    EXPECT_EQ(c.RenderScaleOption(), 0.0) << "Auto";
    // Without Mix, Studio_3D and Inertia their stages are off; without Volume_3D lighting stays.
    EXPECT_EQ(c.MainStagesOn(), vyrfx::MainPrograms::MixBlend | vyrfx::MainPrograms::Volume3D);
}

// Range controls act within their range and read not-a-number as the bottom of it, for every use;
// options are read as they are set; both uses of a control read the one control.
TEST(FrameControls, ValuesActWithinTheirRangeAndNotANumberIsTheBottom) {
    // Volume_3D, Mix and Delay are added as own parameters so Read finds them. Delay only exists
    // here, so hasDelay can become true.
    TestEffect effect({"Volume_3D", "Mix", "Delay"});
    const auto set = [&effect](const char* name, float value) { effect.GetParam(name)->SetValue(value); };
    set("Inertia", std::nanf(""));
    set("Motion_Sens", 7.0f);
    set("Motion_Decay", -1.0f);
    set("Motion", 0.25f);
    set("Delay", std::nanf(""));
    set("Scope", 1.0f);
    set("Render_Scale", 3.0f);
    // Clamping happens when Read runs, not in SetValue: Motion_Sens 7 reads as 1, and Motion_Decay
    // -1 reads as 0 for both uses.
    const FrameControls c = FrameControls::Read(effect);
    // A NaN Inertia reads as the bottom of its 0 to 2 range, for both the physics use and the
    // stage use.
    EXPECT_EQ(c.inertia, 0.0f);
    EXPECT_EQ(c.inertiaStage, 0.0f);
    EXPECT_EQ(c.motionSens, 1.0f);
    EXPECT_EQ(c.revealSens, 1.0f);
    EXPECT_EQ(c.motionDecay, 0.0f);
    EXPECT_EQ(c.revealDecay, 0.0f);
    EXPECT_EQ(c.motion, 0.25f);
    EXPECT_EQ(c.motionStage, 0.25f);
    EXPECT_TRUE(c.hasDelay);
    // A NaN Delay also reads as 0, the bottom of the own range 0 to 1.
    EXPECT_EQ(c.delay, 0.0f);
    EXPECT_TRUE(c.hasScope);
    EXPECT_FALSE(c.FullFrame());
    EXPECT_TRUE(c.PersonScope());
    // Option 3 is "50%" and comes back unchanged as a double.
    EXPECT_EQ(c.RenderScaleOption(), 3.0);
    set("Scope", 0.0f);
    // Read takes the values as they are at the time of the call, so setting Scope back to 0 and
    // reading again gives Full Frame.
    EXPECT_TRUE(FrameControls::Read(effect).FullFrame());
    EXPECT_FALSE(FrameControls::Read(effect).PersonScope());
}

// The stage bits use the general program's own comparisons on the values it receives.
TEST(FrameControls, MainStagesFollowTheGeneralProgramsThresholds) {
    using vyrfx::MainPrograms;
    struct Case {
        const char* control;
        float value;
        unsigned bit;
        bool on;
    };
    // Mix turns its stage on below 1, and a NaN Mix reads as 0. Inertia is on above 0. Studio_3D,
    // Volume_3D and Motion switch between 0.001 and 0.002.
    const Case cases[] = {
        {"Mix", 1.0f, MainPrograms::MixBlend, false},        {"Mix", 0.999f, MainPrograms::MixBlend, true},
        {"Mix", std::nanf(""), MainPrograms::MixBlend, true}, {"Inertia", 0.0f, MainPrograms::Inertia, false},
        {"Inertia", 0.001f, MainPrograms::Inertia, true},     {"Studio_3D", 0.001f, MainPrograms::Make3D, false},
        {"Studio_3D", 0.002f, MainPrograms::Make3D, true},    {"Volume_3D", 0.001f, MainPrograms::Volume3D, false},
        {"Volume_3D", 0.002f, MainPrograms::Volume3D, true},  {"Motion", 0.001f, MainPrograms::MotionReveal, false},
        {"Motion", 0.002f, MainPrograms::MotionReveal, true},
    };
    for (const Case& k : cases) {
        TestEffect effect({"Volume_3D", "Mix"});
        // Motion_Mode is set to "Motion" so that the MotionReveal bit depends only on Motion.
        effect.GetParam("Motion_Mode")->SetValue(1.0f);
        effect.GetParam(k.control)->SetValue(k.value);
        EXPECT_EQ((FrameControls::Read(effect).MainStagesOn() & k.bit) != 0, k.on) << k.control << " " << k.value;
    }
    // Left at "No Motion", the MotionReveal bit stays off even though Motion keeps its default of
    // 1.
    TestEffect still({"Volume_3D", "Mix"});
    EXPECT_EQ(FrameControls::Read(still).MainStagesOn() & MainPrograms::MotionReveal, 0u) << "No Motion";
}

}  // namespace
