// The parameter store and the parameter objects, driven directly (no OpenGL involved).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ffglqs/Effect.h"

namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;
using ffglqs::ParamText;

// An effect with parameters, never given an OpenGL context.
class TwoKindEffect : public ffglqs::Effect {
public:
    // The constructor fixes each parameter's number by its AddParam order: Grain 0, Scope 1,
    // Caption 2, Inertia 3, Motion_Decay 4. The tests below address parameters by these numbers.
    // Inertia's default of 1.5 lies outside 0..1, the range the store clamps a bare standard
    // default to, so it shows whether the parameter's own range is kept.
    TwoKindEffect() {
        AddParam(ParamRange::Create("Grain", 0.5f, {0.0f, 1.0f}));
        // The option values 0 and 7 differ from their indices on purpose. This lets the test tell
        // the recorded default (index 1, so 1.0) apart from the option's own value (7).
        AddParam(ParamOption::Create("Scope", {{"Full Frame", 0.0f}, {"Person", 7.0f}}, 1));
        AddParam(ParamText::Create("Caption", "hello"));
        AddParam(ParamRange::Create("Inertia", 1.5f, {0.0f, 2.0f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
    }
};

// Ranges register as FF_TYPE_STANDARD, options as FF_TYPE_OPTION carrying their labels, and text
// as FF_TYPE_TEXT carrying defaultText.
TEST(ParameterModelTest, RegistrationFillsTheStore) {
    TwoKindEffect effect;
    ASSERT_EQ(effect.GetNumParams(), 5u);

    const ParamInfo* grain = effect.FindParamInfo(0);
    EXPECT_EQ(grain->name, "Grain");
    EXPECT_EQ(grain->type, FF_TYPE_STANDARD);
    EXPECT_FLOAT_EQ(grain->defaultValue, 0.5f);
    ASSERT_EQ(grain->elements.size(), 1u);
    // A standard parameter still gets exactly one element entry, and that entry has an empty label
    // and value 0.
    EXPECT_EQ(grain->elements[0].label, "");
    EXPECT_EQ(grain->elements[0].value, 0.0f);

    const ParamInfo* scope = effect.FindParamInfo(1);
    EXPECT_EQ(scope->type, FF_TYPE_OPTION);
    EXPECT_FLOAT_EQ(scope->defaultValue, 1.0f);
    ASSERT_EQ(scope->elements.size(), 2u);
    EXPECT_EQ(scope->elements[0].label, "Full Frame");
    EXPECT_EQ(scope->elements[1].label, "Person");
    // The host sees the option's index, not the value the option record holds.
    EXPECT_EQ(scope->elements[1].value, 1.0f);

    const ParamInfo* caption = effect.FindParamInfo(2);
    EXPECT_EQ(caption->type, FF_TYPE_TEXT);
    EXPECT_EQ(caption->defaultText, "hello");

    // Defaults equal the registered value, unclamped, with the parameter's own range.
    const ParamInfo* inertia = effect.FindParamInfo(3);
    EXPECT_FLOAT_EQ(inertia->defaultValue, 1.5f);
    EXPECT_FLOAT_EQ(inertia->minimum, 0.0f);
    EXPECT_FLOAT_EQ(inertia->maximum, 2.0f);
    const ParamInfo* decay = effect.FindParamInfo(4);
    EXPECT_FLOAT_EQ(decay->defaultValue, 0.92f);
    EXPECT_FLOAT_EQ(decay->maximum, 0.99f);

    // Number 5 is one past the last registration, so the lookup is expected to yield null rather
    // than an entry.
    EXPECT_EQ(effect.FindParamInfo(5), nullptr);
}

// Drives CFFGLPluginManager directly. A standard default is clamped to 0..1, so 3 becomes 1 and -2
// becomes 0. An option default keeps its value, so 3 stays 3.
TEST(ParameterModelTest, StoreClampsStandardDefaultsAndIgnoresUnknownNumbers) {
    CFFGLPluginManager store;
    store.SetParamInfo(0, "A", FF_TYPE_STANDARD, 3.0f);
    store.SetParamInfo(1, "B", FF_TYPE_STANDARD, -2.0f);
    store.SetParamInfo(2, "C", FF_TYPE_OPTION, 3.0f);
    EXPECT_FLOAT_EQ(store.FindParamInfo(0)->defaultValue, 1.0f);
    EXPECT_FLOAT_EQ(store.FindParamInfo(1)->defaultValue, 0.0f);
    EXPECT_FLOAT_EQ(store.FindParamInfo(2)->defaultValue, 3.0f);

    // D is declared with two elements, so element index 2 is out of range, and number 9 was never
    // registered. All three following calls are expected to change nothing: element 1 keeps its
    // empty label and the count stays 4 (numbers 0 to 3).
    store.SetOptionParamInfo(3, "D", 2, 0.0f);
    store.SetParamElementInfo(3, 2, "beyond", 5.0f);  // not below the element count
    store.SetParamElementInfo(9, 0, "nobody", 5.0f);
    store.SetParamDisplayName(9, "nobody", true);
    ASSERT_EQ(store.FindParamInfo(3)->elements.size(), 2u);
    EXPECT_EQ(store.FindParamInfo(3)->elements[1].label, "");
    EXPECT_EQ(store.GetNumParams(), 4u);
}

// Each case sets a raw float and checks both what is stored and which label is selected. Per the
// table, 1.7 and -0.5 are stored as given and select Motion and No Motion respectively. The values
// 2.0, -1.0, NaN, both infinities and ±5e9 are replaced by 0 and select the first option.
TEST(ParameterModelTest, OptionSelection) {
    struct Case {
        float set;
        float storedValue;
        const char* selected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.7f, 1.7f, "Motion"},     {2.0f, 0.0f, "No Motion"}, {-1.0f, 0.0f, "No Motion"},
        {-0.5f, -0.5f, "No Motion"}, {0.0f, 0.0f, "No Motion"}, {1.0f, 1.0f, "Motion"},
        {nan, 0.0f, "No Motion"},    {inf, 0.0f, "No Motion"},  {-inf, 0.0f, "No Motion"},
        {5e9f, 0.0f, "No Motion"},   {-5e9f, 0.0f, "No Motion"},
    };
    auto option = ParamOption::Create("Motion_Mode", {{"No Motion", 0.0f}, {"Motion", 1.0f}}, 0);
    // The cases run in sequence on one option, so each one also shows that an earlier out-of-range
    // value leaves no trace behind.
    for (const Case& c : cases) {
        option->SetValue(c.set);
        EXPECT_EQ(option->GetValue(), c.storedValue) << "set " << c.set;
        EXPECT_EQ(option->GetCurrentOption().label, c.selected) << "set " << c.set;
    }
    // Creation runs the same selection with the default index.
    EXPECT_EQ(ParamOption::Create("X", {{"a", 0.0f}, {"b", 1.0f}}, 5)->GetCurrentOption().label, "a");
}

// Range controls act as the nearest value of their range; what the host stored, reads back and
// sees displayed stays what it sent. Not-a-number is passed on unchanged.
TEST(ParameterModelTest, RangeControlsActInsideTheirRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float set;
        float acting;
    };
    const Case cases[] = {{inf, 2.0f},   {-inf, 0.0f},    {1e30f, 2.0f}, {-1e30f, 0.0f},
                          {2.5f, 2.0f},  {-0.25f, 0.0f},  {1.25f, 1.25f}, {0.0f, 0.0f}};
    // Inertia (number 3) spans 0..2. Its acting value is expected to be clamped: inf, 1e30 and 2.5
    // act as 2, while -inf, -1e30 and -0.25 act as 0. In-range values such as 1.25 and 0 pass
    // through unchanged.
    TwoKindEffect effect;
    for (const Case& c : cases) {
        ASSERT_EQ(effect.SetFloatParameter(3, c.set), FF_SUCCESS);
        EXPECT_EQ(ffglqs::ActingValue(*effect.GetParam("Inertia")), c.acting) << "set " << c.set;
        EXPECT_EQ(effect.GetFloatParameter(3), c.set) << "the stored value is the host's";
    }
    // NaN is checked apart from the table because NaN never compares equal to itself, so EXPECT_EQ
    // could not match it; isnan is used instead.
    effect.SetFloatParameter(3, nan);
    EXPECT_TRUE(std::isnan(ffglqs::ActingValue(*effect.GetParam("Inertia"))));
    // Options select as before; their acting value is the stored one.
    effect.SetFloatParameter(1, 0.7f);
    EXPECT_EQ(ffglqs::ActingValue(*effect.GetParam("Scope")), 0.7f);
}

// memcmp over 16 bytes also checks the padding, so "0.500000" must be followed by eight NUL bytes.
// For 1e9, "%f" gives "1000000000.000000" (17 characters); the last zero is dropped and byte 16
// holds the terminator.
TEST(ParameterModelTest, DisplayTextKeepsSixteenCharactersAndATerminator) {
    TwoKindEffect effect;
    effect.SetFloatParameter(0, 0.5f);
    const char* text = effect.GetParameterDisplay(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::memcmp(text, "0.500000\0\0\0\0\0\0\0\0", 16), 0);

    effect.SetFloatParameter(0, 1e9f);
    text = effect.GetParameterDisplay(0);
    EXPECT_EQ(std::string(text), "1000000000.00000");  // "%f" gives 17 characters; 16 are kept
    EXPECT_EQ(text[16], '\0');

    // NaN only has to produce some text; what that text says is not checked.
    effect.SetFloatParameter(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NE(effect.GetParameterDisplay(0), nullptr);

    EXPECT_EQ(effect.GetParameterDisplay(2), nullptr);  // text parameter
    EXPECT_EQ(effect.GetParameterDisplay(5), nullptr);  // no such parameter
}

// Float and text access are checked per parameter number, and each is checked against the other's
// type.
TEST(ParameterModelTest, ValueAccessByNumberAndType) {
    TwoKindEffect effect;
    EXPECT_EQ(effect.SetFloatParameter(4, 0.25f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(effect.GetFloatParameter(4), 0.25f);
    // Number 5 does not exist: setting it returns FF_FAIL and reading it returns 0.0.
    EXPECT_EQ(effect.SetFloatParameter(5, 0.25f), FF_FAIL);
    EXPECT_EQ(effect.GetFloatParameter(5), 0.0f);

    // A float on a text parameter is taken and changes only its float value.
    EXPECT_EQ(effect.SetFloatParameter(2, 0.75f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(effect.GetFloatParameter(2), 0.75f);
    EXPECT_STREQ(effect.GetTextParameter(2), "hello");

    EXPECT_EQ(effect.SetTextParameter(2, "world"), FF_SUCCESS);
    EXPECT_STREQ(effect.GetTextParameter(2), "world");
    // A null text is accepted and reads back as an empty string rather than failing.
    EXPECT_EQ(effect.SetTextParameter(2, nullptr), FF_SUCCESS);
    EXPECT_STREQ(effect.GetTextParameter(2), "");

    EXPECT_EQ(effect.SetTextParameter(0, "text"), FF_FAIL);
    EXPECT_EQ(effect.GetTextParameter(0), nullptr);
    EXPECT_EQ(effect.SetTextParameter(7, "text"), FF_FAIL);
    EXPECT_FLOAT_EQ(effect.GetFloatParameter(0), 0.5f);
}

// Names must match exactly: a different case, a trailing space, a prefix and an empty string all
// miss. A hit returns the same pointer that GetParams holds.
TEST(ParameterModelTest, GetParamMatchesExactNames) {
    TwoKindEffect effect;
    EXPECT_EQ(effect.GetParam("Grain"), effect.GetParams()[0]);
    EXPECT_EQ(effect.GetParam("grain"), nullptr);
    EXPECT_EQ(effect.GetParam("Grain "), nullptr);
    EXPECT_EQ(effect.GetParam("Grai"), nullptr);
    EXPECT_EQ(effect.GetParam(""), nullptr);
}

TEST(ParameterModelTest, DisplayNameEvents) {
    TwoKindEffect effect;
    effect.SetParamDisplayName(0, "Grain", false);
    EXPECT_EQ(effect.FindParamInfo(0)->pendingEventFlags, 0u);
    effect.SetParamDisplayName(0, "Grain", true);  // unchanged text: no event
    EXPECT_EQ(effect.FindParamInfo(0)->pendingEventFlags, 0u);
    // New text with the flag true raises exactly FF_EVENT_FLAG_DISPLAY_NAME and stores that text
    // as the display name.
    effect.SetParamDisplayName(0, "Film Grain", true);
    EXPECT_EQ(effect.FindParamInfo(0)->pendingEventFlags, FF_EVENT_FLAG_DISPLAY_NAME);
    EXPECT_EQ(effect.FindParamInfo(0)->displayName, "Film Grain");
}

// The expected program is a fixed header, then one "uniform float" line per parameter in
// registration order, then the caller's code last. The option (Scope) and the text parameter
// (Caption) are declared as floats too.
TEST(ParameterModelTest, FragmentProgramDeclaresOneUniformPerParameter) {
    TwoKindEffect effect;
    const std::string header =
        "\n\t\t#version 410 core\n\t\tout vec4 fragColor;\n\t\tuniform vec2 resolution;\n\t\tuniform float time;"
        "\n\t\tuniform float deltaTime;\n\t\tuniform int frame;\n\t\tuniform float bpm;\n\t\tuniform float phase;\n\t"
        "\n\t\tin vec2 i_uv;\n\t\tuniform sampler2D inputTexture;\n\t";
    EXPECT_EQ(effect.CreateFragmentShader("CODE"),
              header +
                  "uniform float Grain;\nuniform float Scope;\nuniform float Caption;\nuniform float Inertia;\n"
                  "uniform float Motion_Decay;\nCODE");
}

// Boolean and event parameters are declared as bool uniforms in registration order. The buffer
// parameter gets no uniform at all, yet the store still records each kind's type.
TEST(ParameterModelTest, BooleanAndBufferParametersDeclareAsTheirKind) {
    class Kinds : public ffglqs::Plugin {
    public:
        Kinds() {
            class Plain : public ffglqs::Param {
            public:
                // Plain passes the given type and a zero default straight to Param, so the
                // declared kind comes only from that type.
                Plain(const char* name, FFUInt32 type) : Param(name, type, 0.0f) {}
            };
            AddParam(std::make_shared<Plain>("Toggle", FF_TYPE_BOOLEAN));
            AddParam(std::make_shared<Plain>("Fire", FF_TYPE_EVENT));
            AddParam(std::make_shared<Plain>("Samples", FF_TYPE_BUFFER));
        }
    } kinds;
    const std::string text = kinds.CreateFragmentShader("");
    EXPECT_NE(text.find("uniform bool Toggle;\nuniform bool Fire;\n"), std::string::npos);
    EXPECT_EQ(text.find("Samples"), std::string::npos);
    EXPECT_EQ(kinds.FindParamInfo(0)->type, FF_TYPE_BOOLEAN);
}

}  // namespace
