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

namespace {

// An effect of the family with a configurable constructor; its settings are read back.
class TestEffect : public FXBase {
public:
    using Configure = std::function<void(TestEffect&)>;

    // Registers the own parameters, runs configure, then SetupFX with the rest.
    explicit TestEffect(const std::vector<std::string>& ownParameters,
                        const std::string& code = "void main() { fragColor = vec4( 1.0 ); }\n", int make3D = 1,
                        int autoMaterialPreset = 0, int scopeMode = 2, const Configure& configure = {}) {
        for (const std::string& name : ownParameters)
            AddParam(ffglqs::ParamRange::Create(name, 0.25f, {0.0f, 1.0f}));
        if (configure)
            configure(*this);
        SetupFX(code, make3D, autoMaterialPreset, scopeMode);
    }

    using FXBase::autoMaterial;
    using FXBase::brandEnabled;
    using FXBase::EnableHistory;
    using FXBase::EnablePre;
    using FXBase::EnableState;
    using FXBase::genericInertia;
    using FXBase::historyCount;
    using FXBase::historyInterval;
    using FXBase::historyScale;
    using FXBase::motionControls;
    using FXBase::motionReveal;
    using FXBase::preEnabled;
    using FXBase::preFixedHeight;
    using FXBase::preFixedWidth;
    using FXBase::prePixelBudget;
    using FXBase::preScale;
    using FXBase::preSource;
    using FXBase::stateEnabled;
    using FXBase::stateIterations;
    using FXBase::stateScale;
    using FXBase::stateSource;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ParamInfo& info : GetParamInfos())
            names.push_back(info.name);
        return names;
    }
    const ParamInfo& Info(const std::string& name) const {
        for (const ParamInfo& info : GetParamInfos())
            if (info.name == name)
                return info;
        throw std::runtime_error("no parameter " + name);
    }
};

const std::vector<std::string> kNone;
const std::vector<std::string> kMotionControls = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
const std::vector<std::string> kAlwaysRegistered = {"Debris", "Collide",     "Ground", "Material",
                                                    "Edge_Smooth", "Inertia", "Scope", "Mask_Source",
                                                    "Luma_Key", "Render_Scale"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(SetupFX, FilmSettingsGiveTheEffectsParametersThenAllFifteenControls) {
    TestEffect effect({"Grain", "Volume_3D"});
    EXPECT_EQ(effect.Names(), Concat({{"Grain", "Volume_3D"}, kMotionControls, {"Studio_3D"}, kAlwaysRegistered}));
    EXPECT_EQ(effect.GetParams().size(), effect.GetParamInfos().size());
    for (const ParamInfo& info : effect.GetParamInfos()) {
        std::string expected = info.name;
        for (char& c : expected)
            if (c == '_')
                c = ' ';
        EXPECT_EQ(info.displayName, expected);
        EXPECT_EQ(info.pendingEventFlags, 0u) << info.name << ": display names are set without notifying";
        EXPECT_TRUE(info.visible);
    }
    EXPECT_TRUE(effect.motionControls);
    EXPECT_TRUE(effect.motionReveal);
    EXPECT_TRUE(effect.genericInertia);
    EXPECT_EQ(effect.GetMinInputs(), 1);
    EXPECT_EQ(effect.GetMaxInputs(), 1);
    EXPECT_EQ(effect.GetFragmentShader().rfind("#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n"
                                               "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n",
                                               0),
              0u);
    EXPECT_TRUE(effect.preSource.empty());
    EXPECT_TRUE(effect.stateSource.empty());
}

TEST(SetupFX, WithoutMake3DThereIsNoStudioControlOrStage) {
    TestEffect effect({"Grain"}, "void main() {}", 0);
    EXPECT_EQ(effect.Names(), Concat({{"Grain"}, kMotionControls, kAlwaysRegistered}));
    EXPECT_NE(effect.GetFragmentShader().find("#define FX_MAKE_3D 0\n"), std::string::npos);
}

TEST(SetupFX, AnEffectsOwnMotionSensReplacesTheMotionControls) {
    TestEffect own({"Motion_Sens", "Level"});
    EXPECT_EQ(own.Names(), Concat({{"Motion_Sens", "Level"}, {"Studio_3D"}, kAlwaysRegistered}));
    EXPECT_FALSE(own.motionControls);
    EXPECT_FALSE(own.motionReveal);
    EXPECT_NE(own.GetFragmentShader().find("#define FX_MOTION_REVEAL 0\n"), std::string::npos);

    // Only the exact name counts.
    for (const char* other : {"motion_Sens", "Motion_Sens2", "Motion_Sen", "Motion Sens"}) {
        TestEffect effect({other});
        EXPECT_TRUE(effect.motionControls) << other;
        EXPECT_TRUE(effect.motionReveal) << other;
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
    TestEffect effect(kNone);
    for (const Expected& e : table) {
        const ParamInfo& info = effect.Info(e.name);
        EXPECT_EQ(info.type, e.type) << e.name;
        EXPECT_FLOAT_EQ(info.defaultValue, e.defaultValue) << e.name;
        EXPECT_FLOAT_EQ(effect.GetParam(e.name)->GetValue(), e.defaultValue) << e.name;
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
    for (const Case& c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{2, 0, 0}, Case{7, 1, 0}, Case{-1, 1, 0}}) {
        TestEffect effect(kNone, "void main() {}", 1, 0, c.scopeMode);
        EXPECT_FLOAT_EQ(effect.Info("Scope").defaultValue, c.scope) << "scopeMode " << c.scopeMode;
        EXPECT_FLOAT_EQ(effect.Info("Mask_Source").defaultValue, c.maskSource) << "scopeMode " << c.scopeMode;
        EXPECT_FLOAT_EQ(effect.GetParam("Scope")->GetValue(), c.scope);
    }
}

TEST(SetupFX, GenericInertiaUnlessTheCodeNamesBodyVelOrInertia) {
    struct Case {
        const char* code;
        bool generic;
    };
    for (const Case& c : {Case{"void main() { fragColor = vec4( Inertia ); }", true},
                          Case{"void main() {} // no inertia here", false},
                          Case{"void main() { vec2 v = bodyVelP( fxUV ); }", false},
                          Case{"void main() { vec2 d = inertiaD( fxUV ); }", false},
                          Case{"", true}}) {
        TestEffect effect(kNone, c.code);
        EXPECT_EQ(effect.genericInertia, c.generic) << c.code;
        EXPECT_NE(effect.GetFragmentShader().find(c.generic ? "#define FX_GENERIC_INERTIA 1\n"
                                                            : "#define FX_GENERIC_INERTIA 0\n"),
                  std::string::npos);
    }
}

TEST(SetupFX, AutoMaterialIsClampedToThePresets) {
    for (const auto& [given, stored] : std::vector<std::pair<int, int>>{{-3, 0}, {0, 0}, {5, 5}, {9, 9}, {42, 9}}) {
        TestEffect effect(kNone, "void main() {}", 1, given);
        EXPECT_EQ(effect.autoMaterial, stored) << given;
    }
}

TEST(SetupFX, OptionalPassesStoreTheirSettingsAndGetTheirSources) {
    TestEffect plain(kNone);
    EXPECT_FALSE(plain.stateEnabled);
    EXPECT_FALSE(plain.preEnabled);
    EXPECT_EQ(plain.historyCount, 0);
    EXPECT_FLOAT_EQ(plain.historyScale, 0.5f);
    EXPECT_FLOAT_EQ(plain.historyInterval, 0.1f);
    EXPECT_FLOAT_EQ(plain.stateScale, 1.0f);
    EXPECT_EQ(plain.stateIterations, 1);
    EXPECT_FLOAT_EQ(plain.preScale, 0.5f);
    EXPECT_DOUBLE_EQ(plain.prePixelBudget, 1036800.0);
    EXPECT_FALSE(plain.brandEnabled);

    const char* const code = "vec4 fxPre( vec2 uv ) { return vec4( uv, 0.0, 1.0 ); }\n"
                             "vec4 fxState( vec2 uv ) { return stateAt( uv ); }\n"
                             "void main() { fragColor = preAt( fxUV ); }\n";
    TestEffect effect(kNone, code, 1, 0, 2, [](TestEffect& e) {
        e.EnableState(0.25f, 3);
        e.EnableHistory(3, 0.75f, 0.2f);
        e.EnablePre(0.4f, 500000.0, 64, 32);
        e.brandEnabled = true;
    });
    EXPECT_TRUE(effect.stateEnabled);
    EXPECT_FLOAT_EQ(effect.stateScale, 0.25f);
    EXPECT_EQ(effect.stateIterations, 3);
    EXPECT_EQ(effect.historyCount, 3);
    EXPECT_FLOAT_EQ(effect.historyScale, 0.75f);
    EXPECT_FLOAT_EQ(effect.historyInterval, 0.2f);
    EXPECT_TRUE(effect.preEnabled);
    EXPECT_FLOAT_EQ(effect.preScale, 0.4f);
    EXPECT_DOUBLE_EQ(effect.prePixelBudget, 500000.0);
    EXPECT_EQ(effect.preFixedWidth, 64);
    EXPECT_EQ(effect.preFixedHeight, 32);
    EXPECT_EQ(effect.preSource.rfind("#define FX_PRE 1\n", 0), 0u);
    EXPECT_EQ(effect.stateSource.rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(effect.GetFragmentShader().find("#define FX_BRAND 1\n"), std::string::npos);
}

TEST(SetupFX, OutOfRangeSettingsBecomeSafeValues) {
    TestEffect effect(kNone, "void main() {}", 1, 0, 2, [](TestEffect& e) {
        e.EnableState(std::nanf(""), 0);
        e.EnableHistory(9, -1.0f, std::numeric_limits<float>::infinity());
        e.EnablePre(0.0f, -5.0, 64, 0);
    });
    EXPECT_FLOAT_EQ(effect.stateScale, 1.0f);
    EXPECT_EQ(effect.stateIterations, 1);
    EXPECT_EQ(effect.historyCount, 4);
    EXPECT_GT(effect.historyScale, 0.0f);
    EXPECT_FLOAT_EQ(effect.historyInterval, 0.1f);
    EXPECT_GT(effect.preScale, 0.0f);
    EXPECT_DOUBLE_EQ(effect.prePixelBudget, 1036800.0);
    EXPECT_EQ(effect.preFixedWidth, 0);  // a fixed size needs both sides
    EXPECT_EQ(effect.preFixedHeight, 0);

    TestEffect fewest(kNone, "void main() {}", 1, 0, 2, [](TestEffect& e) { e.EnableHistory(-2); });
    EXPECT_EQ(fewest.historyCount, 1);
}

}  // namespace
