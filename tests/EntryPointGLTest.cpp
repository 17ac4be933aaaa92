// The FFGL function codes as a host drives them through plugMain: the product's registration
// answers, and the dispatch, parameter, instance and text-copy behaviour on the copy fixture
// (Amount standard 0.5, Choice option First/Second/Third default 1, Label text "copy",
// Wide_Range 1.5 in 0..2) and on the probe fixture (Connect/Disconnect leave traces; Level
// has group, extensions, separator and usage, Hidden is invisible).
// Every plugMain call is checked for OpenGL state or errors left behind, except where a
// test drives the probe on purpose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/hostkit/GLErrorReport.h"
#include "tools/hostkit/GLObjectCensus.h"
#include "tools/hostkit/Host.h"

using namespace hostkit;

namespace {

// Builds the shared-object path of a fixture or product built next to the tests, e.g. "CopyPlugin"
// becomes FX_BUILD_DIR + "/CopyPlugin.so"; FX_BUILD_DIR has to be defined when this file is
// compiled.
std::string PluginPath(const char* name) { return std::string(FX_BUILD_DIR) + "/" + name + ".so"; }

// Packs a float into an FFMixed and takes its 64-bit pattern, so float answers are compared bit
// for bit with EXPECT_EQ instead of approximately.
FFUInt64 FloatBits(float value) { return MixedBits(MixedFromFloat(value)); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test loads exactly one plug-in through Start or StartCollecting before any call; leaks only
// fills when StartCollecting chose the collecting callback.
class EntryPointGLTest : public ::testing::Test {
protected:
    // Loads a plug-in; every state leak or OpenGL error left by a call fails the test.
    void Start(const char* plugin) {
        // A failed ASSERT here returns from Start only; the test is already marked failed, but its
        // next lines still run.
        ASSERT_TRUE(host.Start(PluginPath(plugin))) << host.Error();
        // ADD_FAILURE rather than ASSERT, because the callback runs inside the host's call and
        // must not return early from it; every report fails the test, and checking goes on.
        host.OnStateLeak([](const std::string& report) { ADD_FAILURE() << report; });
    }
    // Loads a plug-in and collects state reports in leaks instead.
    void StartCollecting(const char* plugin) {
        ASSERT_TRUE(host.Start(PluginPath(plugin))) << host.Error();
        // Reports pile up until a test clears them; the probe tests read them as traces of Connect
        // and Disconnect rather than as faults.
        host.OnStateLeak([this](const std::string& report) { leaks.push_back(report); });
    }
    // Sends a raw function code through the plug-in's entry point; the instance defaults to null,
    // so prototype-level codes need no third argument, and the FFMixed comes back unconverted.
    FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance = nullptr) {
        return host.Library().Call(code, input, instance);
    }
    PluginLibrary& Plugin() { return host.Library(); }

    Host host;
    std::vector<std::string> leaks;
};

// An expected answer: exact 64-bit value, or a zero-terminated text behind the answered pointer.
struct Answer {
    // A null text selects the bit comparison in ExpectAnswer, so Bits(0) (a null answer) and
    // Text("") (a pointer to an empty string) are different expectations.
    static Answer Bits(FFUInt64 bits) { return {bits, nullptr}; }
    static Answer Text(const char* text) { return {0, text}; }
    // Failure is expected as the FF_FAIL value itself, compared like any other bits.
    static Answer Fail() { return Bits(FF_FAIL); }
    static Answer Float(float value) { return Bits(FloatBits(value)); }

    FFUInt64 bits;
    const char* text;
};

// Chooses by whether a text is expected: the text check first rules out a failed or null answer so
// EXPECT_STREQ never reads through a null pointer; a failed ASSERT returns from this helper only,
// so the caller's loop moves on to its next case.
void ExpectAnswer(FFMixed answer, const Answer& expected) {
    if (expected.text) {
        ASSERT_FALSE(IsFail(answer) || answer.PointerValue == nullptr) << "no text answered";
        EXPECT_STREQ(static_cast<const char*>(answer.PointerValue), expected.text);
    } else {
        // The hex dump in the message shows the answer's full 64 bits when it differs.
        EXPECT_EQ(MixedBits(answer), expected.bits) << std::hex << "answer 0x" << MixedBits(answer);
    }
}

}  // namespace

// ---- Registration answers of the product ----

TEST_F(EntryPointGLTest, InfoIsTheFirstAnswerAndDescribesTheProduct) {
    Start("VyriKavlet");
    const PluginInfoStruct* info = Plugin().GetInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // The unique ID is four characters with no terminator, so exactly four bytes are taken.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "KQ37");
    // "Vyri Kavlet" is 11 characters; the array initialiser zero-fills bytes 11 to 15, so the
    // memcmp over all 16 also checks that the plug-in's padding is zero.
    const char expectedName[16] = "Vyri Kavlet";  // the rest zero
    EXPECT_EQ(std::memcmp(info->PluginName, expectedName, 16), 0);
    EXPECT_EQ(info->PluginType, FF_EFFECT);

    const PluginExtendedInfoStruct* extended = Plugin().GetExtendedInfo();
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, 1u);
    EXPECT_EQ(extended->PluginMinorVersion, 0u);
    // Both texts must be real pointers even though they are empty, so a host can read them without
    // a null check.
    ASSERT_NE(extended->Description, nullptr);
    ASSERT_NE(extended->About, nullptr);
    EXPECT_STREQ(extended->Description, "");
    EXPECT_STREQ(extended->About, "");
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

// The count is the first call after loading, so it has to make the prototype itself.
TEST_F(EntryPointGLTest, ParameterCountAsFirstCallCreatesOnePrototype) {
    Start("VyriKavlet");
    EXPECT_EQ(MixedBits(Call(FF_GET_NUM_PARAMETERS, MixedFromUInt(0))), 22u);
    const char* firstName = Plugin().GetParameterName(0);
    ASSERT_NE(firstName, nullptr);
    EXPECT_STREQ(firstName, "Grain");
    // The same prototype answers again: same count, same name text.
    EXPECT_EQ(MixedBits(Call(FF_GET_NUM_PARAMETERS, MixedFromUInt(0))), 22u);
    // EXPECT_EQ on two char pointers compares addresses: the second answer must point at the very
    // same text, proving no second prototype was made.
    EXPECT_EQ(Plugin().GetParameterName(0), firstName);
}

TEST_F(EntryPointGLTest, CapabilitiesAnswerTimeAndOneInputOnly) {
    Start("VyriKavlet");
    const struct {
        FFUInt32 capability;
        FFUInt64 answer;
    } cases[] = {{FF_CAP_SET_TIME, 1}, {FF_CAP_MINIMUM_INPUT_FRAMES, 1}, {FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
                 {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0}, {3, 0}, {0, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MixedBits(Call(FF_GET_PLUGIN_CAPS, MixedFromUInt(c.capability))), c.answer)
            << "capability " << c.capability;
    // Enabling fails for every capability, even FF_CAP_SET_TIME, which the query above reports as
    // supported.
    for (FFUInt32 capability : {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, FF_CAP_SET_TIME, 0u, 99u})
        EXPECT_EQ(MixedBits(Call(FF_ENABLE_PLUGIN_CAP, MixedFromUInt(capability))), FF_FAIL)
            << "capability " << capability;
}

TEST_F(EntryPointGLTest, CodesOutsideTheTableFailWithAndWithoutInstance) {
    Start("VyriKavlet");
    ASSERT_TRUE(host.Instantiate(32, 24)) << host.Error();
    // Each code is sent twice, without and with the live instance, so a missing instance is not
    // the reason for the failure.
    const FFUInt32 codes[] = {1, 3, 11, 12, 14, 24, 25, 26, 27, 28, 29, 30, 52, 53, 100, 0xFFFFFFFFu};
    for (FFUInt32 code : codes) {
        EXPECT_EQ(MixedBits(Call(code, MixedFromUInt(0))), FF_FAIL) << "code " << code;
        EXPECT_EQ(MixedBits(Call(code, MixedFromUInt(0), host.Instance())), FF_FAIL) << "code " << code;
    }
}

// The product renders frames, resizes and ends without leaving the host's state changed.
TEST_F(EntryPointGLTest, ProductInstanceLivesThroughFramesAndResize) {
    Start("VyriKavlet");
    ASSERT_TRUE(host.Instantiate(64, 48)) << host.Error();
    const Picture input(64, 48, {100, 80, 60, 255});
    for (int frame = 0; frame < 3; ++frame) {
        // Time steps at 60 frames a second: 0, 1/60 and 2/60 s.
        ASSERT_TRUE(host.SetTime(frame / 60.0)) << host.Error();
        // The phase walks 0, 0.25 and 0.5 while the tempo stays at 128.
        ASSERT_TRUE(host.SetBeatInfo(128.0f, frame / 4.0f)) << host.Error();
        ASSERT_TRUE(host.ProcessFrame(input)) << host.Error();
    }
    // After the resize the instance renders an 80 by 60 frame; any state the product leaves behind
    // is reported through Start's callback and fails the test.
    ASSERT_TRUE(host.Resize(80, 60, {0, 0, 80, 60})) << host.Error();
    ASSERT_TRUE(host.ProcessFrame(Picture(80, 60, {100, 80, 60, 255}), 128, 64)) << host.Error();
    EXPECT_TRUE(host.Deinstantiate()) << host.Error();
}

// ---- Prototype queries on the copy fixture ----

TEST_F(EntryPointGLTest, PrototypeQueriesAnswerPerParameterNumber) {
    // The copy fixture has four parameters (0 to 3), so number 4 is the first one past the end.
    Start("CopyPlugin");
    const struct {
        const char* what;
        FFUInt32 code;
        FFUInt32 number;
        Answer answer;
    } cases[] = {
        {"count", FF_GET_NUM_PARAMETERS, 0, Answer::Bits(4)},
        {"name 0", FF_GET_PARAMETER_NAME, 0, Answer::Text("Amount")},
        {"name 2", FF_GET_PARAMETER_NAME, 2, Answer::Text("Label")},
        {"name past the end", FF_GET_PARAMETER_NAME, 4, Answer::Bits(0)},
        {"default standard", FF_GET_PARAMETER_DEFAULT, 0, Answer::Float(0.5f)},
        {"default option is its index", FF_GET_PARAMETER_DEFAULT, 1, Answer::Float(1.0f)},
        {"default text", FF_GET_PARAMETER_DEFAULT, 2, Answer::Text("copy")},
        {"default outside 0..1 kept", FF_GET_PARAMETER_DEFAULT, 3, Answer::Float(1.5f)},
        {"default past the end", FF_GET_PARAMETER_DEFAULT, 4, Answer::Fail()},
        {"type standard", FF_GET_PARAMETER_TYPE, 0, Answer::Bits(FF_TYPE_STANDARD)},
        {"type option", FF_GET_PARAMETER_TYPE, 1, Answer::Bits(FF_TYPE_OPTION)},
        {"type text", FF_GET_PARAMETER_TYPE, 2, Answer::Bits(FF_TYPE_TEXT)},
        {"type past the end", FF_GET_PARAMETER_TYPE, 4, Answer::Fail()},
        {"elements standard", FF_GET_NUM_PARAMETER_ELEMENTS, 0, Answer::Bits(1)},
        {"elements option", FF_GET_NUM_PARAMETER_ELEMENTS, 1, Answer::Bits(3)},
        {"elements past the end", FF_GET_NUM_PARAMETER_ELEMENTS, 4, Answer::Fail()},
        {"usage", FF_GET_PARAMETER_USAGE, 0, Answer::Bits(0)},
        {"usage past the end", FF_GET_PARAMETER_USAGE, 4, Answer::Fail()},
        {"visible", FF_GET_PARAMETER_VISIBILITY, 3, Answer::Bits(1)},
        {"visibility past the end", FF_GET_PARAMETER_VISIBILITY, 4, Answer::Fail()},
        {"file extensions", FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, 0, Answer::Bits(0)},
        {"file extensions past the end", FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, 4, Answer::Bits(0)},
        {"separators", FF_GET_NUM_ELEMENT_SEPARATORS, 1, Answer::Bits(0)},
        {"separators past the end", FF_GET_NUM_ELEMENT_SEPARATORS, 4, Answer::Bits(0)},
        {"short name", FF_GET_PLUGIN_SHORT_NAME, 0, Answer::Bits(0)},
        {"initialise", FF_INITIALISE_V2, 0, Answer::Bits(FF_SUCCESS)},
    };
    // These codes take the parameter number itself as input, not a structure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectAnswer(Call(c.code, MixedFromUInt(c.number)), c.answer);
    }
}

// Element codes take a structure naming both a parameter and an element, and each number is
// checked on its own.
TEST_F(EntryPointGLTest, ElementQueriesCheckBothNumbers) {
    Start("CopyPlugin");
    const struct {
        const char* what;
        FFUInt32 code;
        FFUInt32 number;
        FFUInt32 element;
        Answer answer;
    } cases[] = {
        {"option label 0", FF_GET_PARAMETER_ELEMENT_NAME, 1, 0, Answer::Text("First")},
        {"option label 2", FF_GET_PARAMETER_ELEMENT_NAME, 1, 2, Answer::Text("Third")},
        {"standard's one empty label", FF_GET_PARAMETER_ELEMENT_NAME, 0, 0, Answer::Text("")},
        {"label past the elements", FF_GET_PARAMETER_ELEMENT_NAME, 1, 3, Answer::Bits(0)},
        {"label past the parameters", FF_GET_PARAMETER_ELEMENT_NAME, 4, 0, Answer::Bits(0)},
        {"option value is its index", FF_GET_PARAMETER_ELEMENT_DEFAULT, 1, 2, Answer::Float(2.0f)},
        {"standard's element value", FF_GET_PARAMETER_ELEMENT_DEFAULT, 0, 0, Answer::Float(0.0f)},
        {"value past the elements", FF_GET_PARAMETER_ELEMENT_DEFAULT, 1, 3, Answer::Fail()},
        {"value past the parameters", FF_GET_PARAMETER_ELEMENT_DEFAULT, 9, 0, Answer::Fail()},
        {"extension without extensions", FF_GET_FILE_PARAMETER_EXTENSION, 0, 0, Answer::Bits(0)},
        {"separator without separators", FF_GET_SEPARATOR_ELEMENT_INDEX, 1, 0, Answer::Fail()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Passed by pointer; the plug-in reads both numbers from it.
        GetParameterElementStruct query{c.number, c.element};
        ExpectAnswer(Call(c.code, MixedFromPointer(&query)), c.answer);
    }
}

// The -7 sentinels prove the plug-in wrote both bounds: Wide_Range (3) gets 0..2, and every other
// number, missing ones included, gets 0..1.
TEST_F(EntryPointGLTest, RangeIsWrittenEvenForAMissingParameter) {
    Start("CopyPlugin");
    const struct {
        FFUInt32 number;
        float minimum, maximum;
    } cases[] = {{0, 0.0f, 1.0f}, {3, 0.0f, 2.0f}, {4, 0.0f, 1.0f}, {0xFFFFFFFFu, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        GetRangeStruct range{c.number, -7.0f, -7.0f};
        EXPECT_EQ(MixedBits(Call(FF_GET_RANGE, MixedFromPointer(&range))), FF_SUCCESS) << "number " << c.number;
        EXPECT_EQ(range.min, c.minimum) << "number " << c.number;
        EXPECT_EQ(range.max, c.maximum) << "number " << c.number;
    }
}

// Width 7 and height 9 go in; the call fails and sets both to 0.
TEST_F(EntryPointGLTest, ThumbnailIsRefusedWithZeroSize) {
    Start("CopyPlugin");
    GetThumbnailStruct thumbnail{7, 9, nullptr};
    EXPECT_EQ(MixedBits(Call(FF_GET_THUMBNAIL, MixedFromPointer(&thumbnail))), FF_FAIL);
    EXPECT_EQ(thumbnail.width, 0u);
    EXPECT_EQ(thumbnail.height, 0u);
}

// Deinitialise drops only the prototype and succeeds even when none exists; the next query builds
// a new one with the same four parameters.
TEST_F(EntryPointGLTest, DeinitialiseDropsThePrototypeButNotInstances) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    EXPECT_EQ(Plugin().Deinitialise(), FF_SUCCESS);
    EXPECT_EQ(Plugin().Deinitialise(), FF_SUCCESS);
    EXPECT_EQ(Plugin().GetNumParameters(), 4u);  // a new prototype
    EXPECT_EQ(Plugin().Deinitialise(), FF_SUCCESS);
    // The instance made before all three drops still renders and keeps its own Amount of 0.5.
    EXPECT_TRUE(host.ProcessFrame(Picture(8, 8, {1, 2, 3, 4}))) << host.Error();
    EXPECT_EQ(FloatFromMixed(Plugin().GetParameter(host.Instance(), 0)), 0.5f);
}

TEST_F(EntryPointGLTest, ProbeStoreFieldsReachTheHost) {
    StartCollecting("EntryProbePlugin");
    // Level (parameter 0) registers two file extensions, so index 1 is the last one and index 2
    // answers null.
    EXPECT_EQ(Plugin().GetNumFileParameterExtensions(0), 2u);
    EXPECT_STREQ(Plugin().GetFileParameterExtension(0, 1), "jpg");
    EXPECT_EQ(Plugin().GetFileParameterExtension(0, 2), nullptr);
    EXPECT_EQ(Plugin().GetNumElementSeparators(0), 1u);
    // One separator, at element 0; asking for separator 1 fails.
    EXPECT_EQ(Plugin().GetSeparatorElementIndex(0, 0), 0u);
    EXPECT_EQ(Plugin().GetSeparatorElementIndex(0, 1), FF_FAIL);
    EXPECT_EQ(Plugin().GetParameterUsage(0), 3u);
    // Hidden (parameter 1) reports invisible even to a query without an instance.
    EXPECT_EQ(Plugin().GetParameterVisibility(nullptr, 1), 0u);
    EXPECT_TRUE(leaks.empty());
}

// ---- Group and display-name copies ----

TEST_F(EntryPointGLTest, GroupCopyStopsAtCapacityWithoutTerminator) {
    StartCollecting("EntryProbePlugin");
    const struct {
        FFUInt32 number;
        FFUInt32 capacity;
        const char* copied;  // the bytes before the first untouched one
    } cases[] = {{0, 3, "Set"}, {0, 8, "Settings"}, {0, 20, "Settings"}, {1, 20, ""}, {2, 20, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " with capacity " + std::to_string(c.capacity));
        // Filled with '#' so that any byte the plug-in writes shows up; four spare bytes lie past
        // the capacity.
        std::vector<char> buffer(c.capacity + 4, '#');
        GetStringStruct query{c.number, buffer.data(), c.capacity};
        EXPECT_EQ(MixedBits(Call(FF_GET_PARAMETER_GROUP, MixedFromPointer(&query))), FF_SUCCESS);
        const std::size_t length = std::strlen(c.copied);
        EXPECT_EQ(std::string(buffer.data(), length), c.copied);
        EXPECT_EQ(buffer[length], '#') << "byte after the copy was written";
    }
    EXPECT_TRUE(leaks.empty());
}

// The group needs a buffer and capacity; the display name also needs an instance, and any one
// missing fails the call.
TEST_F(EntryPointGLTest, TextCopiesRefuseMissingBufferOrCapacity) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    char buffer[8] = {};
    const struct {
        const char* what;
        FFUInt32 code;
        GetStringStruct query;
        FFInstanceID instance;
    } cases[] = {
        {"group, null buffer", FF_GET_PARAMETER_GROUP, {0, nullptr, 8}, nullptr},
        {"group, capacity 0", FF_GET_PARAMETER_GROUP, {0, buffer, 0}, nullptr},
        {"display name, null buffer", FF_GET_PARAMETER_DISPLAY_NAME, {0, nullptr, 8}, host.Instance()},
        {"display name, capacity 0", FF_GET_PARAMETER_DISPLAY_NAME, {0, buffer, 0}, host.Instance()},
        {"display name, no instance", FF_GET_PARAMETER_DISPLAY_NAME, {0, buffer, 8}, nullptr},
    };
    for (const auto& c : cases) {
        GetStringStruct query = c.query;
        EXPECT_EQ(MixedBits(Call(c.code, MixedFromPointer(&query), c.instance)), FF_FAIL) << c.what;
    }
    // Still all zero: none of the failing calls wrote into the buffer.
    EXPECT_EQ(std::string(buffer, 8), std::string(8, '\0'));
}

// ---- Instance values, display texts and events ----

TEST_F(EntryPointGLTest, ParameterValuesRoundTripByType) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    FFInstanceID instance = host.Instance();
    // Every instance starts with the prototype's defaults.
    EXPECT_EQ(MixedBits(Plugin().GetParameter(instance, 0)), FloatBits(0.5f));
    EXPECT_EQ(MixedBits(Plugin().GetParameter(instance, 1)), FloatBits(1.0f));
    EXPECT_STREQ(TextFromMixed(Plugin().GetParameter(instance, 2)), "copy");
    EXPECT_EQ(MixedBits(Plugin().GetParameter(instance, 3)), FloatBits(1.5f));

    const struct {
        FFUInt32 number;
        float value;
        FFUInt64 result;
        float readBack;
    } floats[] = {
        {0, 0.75f, FF_SUCCESS, 0.75f},
        {3, 1.9f, FF_SUCCESS, 1.9f},
        {1, 1.7f, FF_SUCCESS, 1.7f},  // an option keeps the value it selects by
        {1, 3.0f, FF_SUCCESS, 0.0f},  // past the options: option 0
        {4, 0.3f, FF_FAIL, 0.0f},     // no such parameter; reads back 0.0
    };
    for (const auto& c : floats) {
        SCOPED_TRACE("number " + std::to_string(c.number) + " value " + std::to_string(c.value));
        SetParameterStruct set{c.number, MixedFromFloat(c.value)};
        EXPECT_EQ(MixedBits(Call(FF_SET_PARAMETER, MixedFromPointer(&set), instance)), c.result);
        EXPECT_EQ(MixedBits(Plugin().GetParameter(instance, c.number)), FloatBits(c.readBack));
    }

    const struct {
        const char* sent;
        const char* stored;
    } texts[] = {{"hello", "hello"}, {"", ""}, {nullptr, ""}};
    for (const auto& c : texts) {
        SCOPED_TRACE(c.sent ? c.sent : "null");
        EXPECT_EQ(Plugin().SetParameterText(instance, 2, c.sent), FF_SUCCESS);
        EXPECT_STREQ(TextFromMixed(Plugin().GetParameter(instance, 2)), c.stored);
    }
    // The prototype's defaults stay as registered.
    EXPECT_EQ(MixedBits(Plugin().GetParameterDefault(0)), FloatBits(0.5f));
    EXPECT_STREQ(TextFromMixed(Plugin().GetParameterDefault(2)), "copy");
}

TEST_F(EntryPointGLTest, DisplayTextIsSixDecimalsInSixteenBytes) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    FFInstanceID instance = host.Instance();
    ASSERT_TRUE(host.SetParameter(0, 0.5f)) << host.Error();
    const FFMixed half = Call(FF_GET_PARAMETER_DISPLAY, MixedFromUInt(0), instance);
    ASSERT_FALSE(IsFail(half));
    // Six decimals, and the answer is 16 bytes with the rest zeroed; memcmp checks all 16.
    EXPECT_EQ(std::memcmp(half.PointerValue, "0.500000\0\0\0\0\0\0\0\0", 16), 0);

    ASSERT_TRUE(host.SetParameter(3, 1e9f)) << host.Error();
    // 1e9 with six decimals, "1000000000.000000", is 17 characters; the answer holds only the
    // first 16.
    EXPECT_EQ(Plugin().GetParameterDisplay(instance, 3), std::string("1000000000.00000"));
    EXPECT_EQ(Plugin().GetParameterDisplay(instance, 1), std::string("1.000000"));
    // Text parameters and missing parameters give no display text at all.
    EXPECT_EQ(Plugin().GetParameterDisplay(instance, 2), std::nullopt);  // text
    EXPECT_EQ(Plugin().GetParameterDisplay(instance, 4), std::nullopt);  // no such parameter
}

TEST_F(EntryPointGLTest, ElementValuesChangeOnlyTheInstanceStore) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    FFInstanceID instance = host.Instance();
    // Element values live in the instance's store: element 2 of Choice becomes 7.5 there, while a
    // query without an instance still reads the prototype's 2.0.
    EXPECT_EQ(Plugin().SetParameterElementValue(instance, 1, 2, 7.5f), FF_SUCCESS);
    EXPECT_EQ(MixedBits(Plugin().GetParameterElementDefault(instance, 1, 2)), FloatBits(7.5f));
    EXPECT_EQ(MixedBits(Plugin().GetParameterElementDefault(nullptr, 1, 2)), FloatBits(2.0f));
    // Setting a value leaves the element's label, the count of 3 and the visibility as they were.
    EXPECT_STREQ(Plugin().GetParameterElementName(instance, 1, 2), "Third");
    EXPECT_EQ(Plugin().GetNumParameterElements(instance, 1), 3u);
    EXPECT_EQ(Plugin().GetParameterVisibility(instance, 1), 1u);

    // Element 3 of a three-option parameter and any element of missing parameter 4 are refused.
    EXPECT_EQ(Plugin().SetParameterElementValue(instance, 1, 3, 1.0f), FF_FAIL);
    EXPECT_EQ(Plugin().SetParameterElementValue(instance, 4, 0, 1.0f), FF_FAIL);
    EXPECT_EQ(Plugin().GetNumParameterElements(instance, 4), FF_FAIL);
}

TEST_F(EntryPointGLTest, InstanceStatusTimeBeatHostInfoAndSampleRate) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    FFInstanceID instance = host.Instance();
    // One input only: input 0 answers 1 and input 1 fails.
    EXPECT_EQ(Plugin().GetInputStatus(instance, 0), 1u);
    EXPECT_EQ(Plugin().GetInputStatus(instance, 1), FF_FAIL);
    EXPECT_EQ(Plugin().SetTime(instance, 12.5), FF_SUCCESS);
    EXPECT_EQ(Plugin().SetBeatInfo(instance, 140.0f, 0.25f), FF_SUCCESS);
    EXPECT_EQ(Plugin().SetSampleRate(instance, 48000), FF_SUCCESS);
    const struct {
        const char* name;
        const char* version;
    } hosts[] = {{"Test Host", "1.2"}, {nullptr, "1.2"}, {"Test Host", nullptr}, {nullptr, nullptr}};
    // Every combination of null name and version is accepted.
    for (const auto& c : hosts)
        EXPECT_EQ(Plugin().SetHostInfo(instance, c.name, c.version), FF_SUCCESS)
            << (c.name ? c.name : "null") << " / " << (c.version ? c.version : "null");
    // After all these settings the instance still renders a frame.
    EXPECT_TRUE(host.ProcessFrame(Picture(8, 8, {9, 9, 9, 9}))) << host.Error();
}

TEST_F(EntryPointGLTest, EventsAreReportedAndClearedUpToCapacity) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    FFInstanceID instance = host.Instance();
    // The copy fixture renames Amount and Choice, with notification, whenever its text is
    // set, the default at instantiation included: collect those first.
    ParamEventStruct entries[4] = {};
    GetParamEventsStruct drain{4, entries};
    ASSERT_EQ(Plugin().GetParameterEvents(instance, &drain), FF_SUCCESS);
    // A null entry array with any count asks only for the number of queued events.
    GetParamEventsStruct count{99, nullptr};
    ASSERT_EQ(Plugin().GetParameterEvents(instance, &count), FF_SUCCESS);
    EXPECT_EQ(count.numEvents, 0u);

    // Setting the text renames Amount and Choice again, queueing two events.
    ASSERT_TRUE(host.SetParameterText(2, "x")) << host.Error();
    // Counting twice in a row gives 2 both times, so a count leaves the queue intact.
    for (int repeat = 0; repeat < 2; ++repeat) {
        count = {99, nullptr};
        ASSERT_EQ(Plugin().GetParameterEvents(instance, &count), FF_SUCCESS);
        EXPECT_EQ(count.numEvents, 2u) << "counting must clear nothing";
    }
    // Room for one takes the oldest event, Amount's rename, and leaves the other queued.
    GetParamEventsStruct one{1, entries};
    ASSERT_EQ(Plugin().GetParameterEvents(instance, &one), FF_SUCCESS);
    EXPECT_EQ(one.numEvents, 1u);
    EXPECT_EQ(entries[0].ParameterNumber, 0u);
    EXPECT_EQ(entries[0].eventFlags, FF_EVENT_FLAG_DISPLAY_NAME);

    // The remaining event, Choice's rename, comes next; the spare room stays unused.
    GetParamEventsStruct rest{4, entries};
    ASSERT_EQ(Plugin().GetParameterEvents(instance, &rest), FF_SUCCESS);
    EXPECT_EQ(rest.numEvents, 1u);
    EXPECT_EQ(entries[0].ParameterNumber, 1u);
    EXPECT_EQ(entries[0].eventFlags, FF_EVENT_FLAG_DISPLAY_NAME);

    // Every delivered event was removed, so the queue is empty again.
    count = {99, nullptr};
    ASSERT_EQ(Plugin().GetParameterEvents(instance, &count), FF_SUCCESS);
    EXPECT_EQ(count.numEvents, 0u);

    std::string name;
    // The renamed display names: Amount gets the text appended after a space.
    EXPECT_EQ(Plugin().GetParameterDisplayName(instance, 0, 64, &name), FF_SUCCESS);
    EXPECT_EQ(name, "Amount x");
    // A capacity of 3 truncates "Choice..." to "Cho".
    EXPECT_EQ(Plugin().GetParameterDisplayName(instance, 1, 3, &name), FF_SUCCESS);
    EXPECT_EQ(name, "Cho");
    // An unknown parameter still succeeds, with an empty name.
    EXPECT_EQ(Plugin().GetParameterDisplayName(instance, 9, 64, &name), FF_SUCCESS);
    EXPECT_EQ(name, "");
}

// ---- Null instance and null structure pointers ----

TEST_F(EntryPointGLTest, InstanceCodesFailWithoutAnInstance) {
    // One instance exists but every call passes null, so each code must fail from the missing
    // instance alone.
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();  // one exists, but is not named
    SetParameterStruct set{0, MixedFromFloat(0.2f)};
    HostTexture input;
    // Every input below is a valid structure, so a null instance is the only fault left in each
    // call.
    ASSERT_TRUE(input.Create(Picture(8, 8, {1, 2, 3, 4}))) << input.Error();
    FFGLTextureStruct texture = input.Info();
    FFGLTextureStruct* inputs[] = {&texture};
    ProcessOpenGLStruct frame{1, inputs, host.Output().Framebuffer()};
    double seconds = 1.0;
    FFGLViewportStruct viewport{0, 0, 8, 8};
    SetParameterElementValueStruct element{1, 0, MixedFromFloat(1.0f)};
    SetBeatinfoStruct beat{120.0f, 0.5f};
    SetHostinfoStruct hostInfo{"host", "1"};
    GetParamEventsStruct events{4, nullptr};
    char buffer[8] = {};
    GetStringStruct name{0, buffer, 8};
    const struct {
        FFUInt32 code;
        FFMixed input;
    } cases[] = {
        {FF_GET_PARAMETER_DISPLAY, MixedFromUInt(0)}, {FF_SET_PARAMETER, MixedFromPointer(&set)},
        {FF_GET_PARAMETER, MixedFromUInt(0)},         {FF_GET_INPUT_STATUS, MixedFromUInt(0)},
        {FF_PROCESS_OPENGL, MixedFromPointer(&frame)}, {FF_DEINSTANTIATE_GL, MixedFromUInt(0)},
        {FF_SET_TIME, MixedFromPointer(&seconds)},    {FF_CONNECT, MixedFromUInt(0)},
        {FF_DISCONNECT, MixedFromUInt(0)},            {FF_RESIZE, MixedFromPointer(&viewport)},
        {FF_SET_PARAMETER_ELEMENT_VALUE, MixedFromPointer(&element)},
        {FF_SET_BEATINFO, MixedFromPointer(&beat)},   {FF_SET_HOSTINFO, MixedFromPointer(&hostInfo)},
        {FF_SET_SAMPLERATE, MixedFromUInt(44100)},    {FF_GET_PARAMETER_EVENTS, MixedFromPointer(&events)},
        {FF_GET_PARAMETER_DISPLAY_NAME, MixedFromPointer(&name)},
    };
    for (const auto& c : cases) {
        // Called before every direct call to the plug-in, as in the other tests that go around the
        // host's own helpers.
        host.PrepareHostState();
        EXPECT_EQ(MixedBits(Call(c.code, c.input, nullptr)), FF_FAIL) << FunctionCodeName(c.code);
    }
    // The unnamed instance is untouched.
    EXPECT_EQ(FloatFromMixed(Plugin().GetParameter(host.Instance(), 0)), 0.5f);
}

// needsInstance gives each code the real instance when it works per instance, so only the null
// structure pointer can cause its failure.
TEST_F(EntryPointGLTest, StructureCodesFailForANullPointer) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    const struct {
        FFUInt32 code;
        bool needsInstance;
    } cases[] = {
        {FF_SET_PARAMETER, true},
        {FF_PROCESS_OPENGL, true},
        {FF_INSTANTIATE_GL, false},
        {FF_SET_TIME, true},
        {FF_RESIZE, true},
        {FF_GET_PARAMETER_ELEMENT_NAME, false},
        {FF_GET_PARAMETER_ELEMENT_NAME, true},
        {FF_GET_PARAMETER_ELEMENT_DEFAULT, false},
        {FF_GET_PARAMETER_ELEMENT_DEFAULT, true},
        {FF_SET_PARAMETER_ELEMENT_VALUE, true},
        {FF_SET_BEATINFO, true},
        {FF_SET_HOSTINFO, true},
        {FF_GET_RANGE, false},
        {FF_GET_THUMBNAIL, false},
        {FF_GET_FILE_PARAMETER_EXTENSION, false},
        {FF_GET_PARAMETER_EVENTS, true},
        {FF_GET_SEPARATOR_ELEMENT_INDEX, false},
        {FF_GET_PARAMETER_GROUP, false},
        {FF_GET_PARAMETER_DISPLAY_NAME, true},
    };
    for (const auto& c : cases) {
        host.PrepareHostState();
        EXPECT_EQ(MixedBits(Call(c.code, MixedFromPointer(nullptr), c.needsInstance ? host.Instance() : nullptr)),
                  FF_FAIL)
            << FunctionCodeName(c.code) << (c.needsInstance ? " on the instance" : "");
    }
    // The instance still works.
    EXPECT_TRUE(host.ProcessFrame(Picture(8, 8, {5, 6, 7, 8}))) << host.Error();
}

// ---- Frames ----

TEST_F(EntryPointGLTest, FramesWithoutAUsableInputFail) {
    Start("CopyPlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    HostTexture texture;
    ASSERT_TRUE(texture.Create(Picture(8, 8, {10, 20, 30, 40}))) << texture.Error();
    const FFGLTextureStruct good = texture.Info();
    // gone's scope ends before any frame, so the handle saved here belongs to a HostTexture that
    // no longer exists.
    FFGLTextureStruct deleted;
    {
        HostTexture gone;
        ASSERT_TRUE(gone.Create(Picture(8, 8))) << gone.Error();
        deleted = gone.Info();
    }
    const struct {
        const char* what;
        FFGLTextureStruct texture;
    } textures[] = {
        {"zero width", {0, good.Height, good.HardwareWidth, good.HardwareHeight, good.Handle}},
        {"zero height", {good.Width, 0, good.HardwareWidth, good.HardwareHeight, good.Handle}},
        {"zero hardware width", {good.Width, good.Height, 0, good.HardwareHeight, good.Handle}},
        {"zero hardware height", {good.Width, good.Height, good.HardwareWidth, 0, good.Handle}},
        {"texture name 0", {good.Width, good.Height, good.HardwareWidth, good.HardwareHeight, 0}},
        {"a name that is no texture", {good.Width, good.Height, good.HardwareWidth, good.HardwareHeight, 123456}},
        {"a deleted texture", {good.Width, good.Height, good.HardwareWidth, good.HardwareHeight, deleted.Handle}},
    };
    for (const auto& c : textures)
        EXPECT_EQ(host.ProcessTexture(c.texture), FF_FAIL) << c.what;

    // A copy, because the input array holds non-const pointers and good is const.
    FFGLTextureStruct goodCopy = good;
    FFGLTextureStruct* nullEntry[] = {nullptr};
    FFGLTextureStruct* goodEntry[] = {&goodCopy};
    const struct {
        const char* what;
        ProcessOpenGLStruct frame;
    } frames[] = {
        {"no inputs", {0, goodEntry, host.Output().Framebuffer()}},
        {"null input array", {1, nullptr, host.Output().Framebuffer()}},
        {"null input entry", {1, nullEntry, host.Output().Framebuffer()}},
    };
    for (const auto& c : frames) {
        host.PrepareHostState();
        EXPECT_EQ(Plugin().ProcessOpenGL(host.Instance(), c.frame), FF_FAIL) << c.what;
    }
    // The good texture still works after all the refusals, and the copy fixture's corner pixels
    // equal the input colour.
    EXPECT_EQ(host.ProcessTexture(good), FF_SUCCESS);
    const Picture output = host.ReadOutput();
    EXPECT_EQ(output.At(0, 0), (Rgba{10, 20, 30, 40}));
    EXPECT_EQ(output.At(7, 7), (Rgba{10, 20, 30, 40}));
}

TEST_F(EntryPointGLTest, NullViewportInstantiatesNothing) {
    Start("CopyPlugin");
    host.PrepareHostState();
    // A null viewport fails instantiation before any instance exists.
    EXPECT_EQ(MixedBits(Call(FF_INSTANTIATE_GL, MixedFromPointer(nullptr))), FF_FAIL);
    // A good viewport afterwards still instantiates.
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
}

// ---- Connected state, seen through the probe's Connect and Disconnect traces ----

namespace {

// The probe's Connect enables blending and its Disconnect enables depth testing, and the state
// check reports exactly these changes; finding them in leaks is how the tests see each call
// happen.
const char* const kConnectTrace = "blend disabled -> enabled";
const char* const kDisconnectTrace = "depth test disabled -> enabled";

// True when any report contains the trace text; false for an empty list.
bool AnyContains(const std::vector<std::string>& reports, const char* part) {
    for (const std::string& report : reports)
        if (Contains(report, part))
            return true;
    return false;
}

}  // namespace

TEST_F(EntryPointGLTest, FirstFrameConnectsAndDeinstantiateDisconnects) {
    StartCollecting("EntryProbePlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    ASSERT_TRUE(leaks.empty());

    {
        // The probe's Connect leaves one OpenGL error; this object gathers it while in scope, so
        // it is counted here rather than failing the test.
        hostkit::ExpectedGLErrors connectError;  // the probe's Connect leaves one
        ASSERT_TRUE(host.ProcessFrame(Picture(8, 8, {1, 1, 1, 1}))) << host.Error();
        EXPECT_EQ(connectError.Messages().size(), 1u);
    }
    EXPECT_TRUE(AnyContains(leaks, kConnectTrace)) << "the first frame did not connect";
    leaks.clear();
    ASSERT_TRUE(host.ProcessFrame(Picture(8, 8, {1, 1, 1, 1}))) << host.Error();
    // The message, and so leaks.front(), is built only on failure, when leaks is not empty.
    EXPECT_TRUE(leaks.empty()) << "a later frame connected again: " << leaks.front();

    ASSERT_TRUE(host.Deinstantiate()) << host.Error();
    // Deinstantiating a connected instance must disconnect it first.
    EXPECT_TRUE(AnyContains(leaks, kDisconnectTrace)) << "deinstantiating a connected instance did not disconnect";
}

TEST_F(EntryPointGLTest, ExplicitConnectAndDisconnectDecideWhatLaterCodesDo) {
    StartCollecting("EntryProbePlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();

    // Connect is called straight on the plug-in, so the host state is prepared here by hand.
    host.PrepareHostState();
    {
        hostkit::ExpectedGLErrors connectError;
        EXPECT_EQ(Plugin().Connect(host.Instance()), FF_SUCCESS);
        EXPECT_EQ(connectError.Messages().size(), 1u);
    }
    EXPECT_TRUE(AnyContains(leaks, kConnectTrace));
    leaks.clear();
    ASSERT_TRUE(host.ProcessFrame(Picture(8, 8, {1, 1, 1, 1}))) << host.Error();
    // After an explicit Connect, the first frame must not connect again.
    EXPECT_FALSE(AnyContains(leaks, kConnectTrace)) << "a connected instance connected again";

    host.PrepareHostState();
    EXPECT_EQ(Plugin().Disconnect(host.Instance()), FF_SUCCESS);
    EXPECT_TRUE(AnyContains(leaks, kDisconnectTrace));
    leaks.clear();
    ASSERT_TRUE(host.Deinstantiate()) << host.Error();
    // An instance already disconnected is not disconnected again when deinstantiated.
    EXPECT_FALSE(AnyContains(leaks, kDisconnectTrace)) << "a disconnected instance disconnected again";
}

TEST_F(EntryPointGLTest, NeverConnectedInstanceIsNotDisconnected) {
    StartCollecting("EntryProbePlugin");
    ASSERT_TRUE(host.Instantiate(8, 8)) << host.Error();
    ASSERT_TRUE(host.Deinstantiate()) << host.Error();
    // Neither trace appears; leaks.front() is read only when a report exists.
    EXPECT_TRUE(leaks.empty()) << leaks.front();
}

// An exception inside instantiation or de-instantiation (allocation failure, mutex error): the
// host gets FF_FAIL, the instance is gone, and so is every OpenGL object it had made.
TEST_F(EntryPointGLTest, ExceptionsInInstanceLifeCycleLeakNothing) {
    // THROW_PROBE_AT names the stage at which this fixture throws.
    Start("ThrowProbePlugin");
    const FFGLViewportStruct viewport{0, 0, 32, 16};
    ASSERT_TRUE(host.Instantiate(32, 16)) << host.Error();  // the host's own objects exist
    // The probe's parameter 0 display text carries its count of live instances; -1 stands for no
    // display text.
    auto liveInstances = [this](FFInstanceID instance) {
        const auto text = Plugin().GetParameterDisplay(instance, 0);
        return text ? std::stoi(*text) : -1;
    };
    const int liveBefore = liveInstances(host.Instance());  // the prototype and the host's instance
    // Taken after the host's own instance exists, so only objects the probe makes or frees change
    // the census.
    const GLObjectCensus before = GLObjectCensus::Take();

    // A throw during initialisation: the host gets a null instance, no OpenGL object is left, and
    // the count is unchanged.
    setenv("THROW_PROBE_AT", "init", 1);
    EXPECT_EQ(Plugin().Instantiate(viewport), nullptr);
    EXPECT_EQ(GLObjectCensus::Take(), before) << GLObjectCensus::Take().Describe() << " vs " << before.Describe();
    EXPECT_EQ(liveInstances(host.Instance()), liveBefore);

    // A throw during clean-up: instantiation succeeds and adds one to the count.
    setenv("THROW_PROBE_AT", "clean", 1);
    FFInstanceID second = Plugin().Instantiate(viewport);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(liveInstances(host.Instance()), liveBefore + 1);
    // Deinstantiation reports FF_FAIL, yet the instance is gone and the count is back to its value
    // before.
    EXPECT_EQ(Plugin().Deinstantiate(second), FF_FAIL);
    EXPECT_EQ(liveInstances(host.Instance()), liveBefore);
    // Unset so that no later instantiation in this process throws.
    unsetenv("THROW_PROBE_AT");
    EXPECT_EQ(GLObjectCensus::Take(), before) << GLObjectCensus::Take().Describe() << " vs " << before.Describe();
}
