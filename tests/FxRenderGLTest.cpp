// The fxrender command run as a user runs it: a child process with arguments, in a fresh
// folder, checked by its exit status, its messages and the files it leaves.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The system's stb library, as fxrender uses it (its JPEG writer shifts negative values left,
// which a copy compiled here under UndefinedBehaviorSanitizer would report).
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "tools/fxrender/DemoClip.h"
#include "tools/fxrender/Image.h"
#include "tools/hostkit/PluginLibrary.h"

#include "tests/FxRenderFixture.h"

namespace {

using namespace fxrender_test;

// "  12  Name  Display  type  default  range": the cells of one parameter row of `info`
// (cells are separated by two or more spaces; labels and display names hold single ones).
std::map<int, std::vector<std::string>> ParameterRows(const std::string& info) {
    std::map<int, std::vector<std::string>> rows;
    const std::regex row("^ +([0-9]+)  +(.*)$");
    for (const std::string& line : Lines(info)) {
        std::smatch match;
        if (!std::regex_match(line, match, row))
            continue;
        std::vector<std::string> cells;
        const std::string rest = match[2];
        const std::regex separator("  +");
        std::sregex_token_iterator cell(rest.begin(), rest.end(), separator, -1), end;
        for (; cell != end; ++cell)
            cells.push_back(*cell);
        rows[std::stoi(match[1])] = cells;
    }
    return rows;
}

TEST_F(FxRenderGLTest, InfoListsEveryParameterAsTheHostKitReadsIt) {
    const Outcome run = Fxrender({"info"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Vyri Kavlet (ID KQ37)"), std::string::npos) << run.out;

    hostkit::PluginLibrary library;
    ASSERT_TRUE(library.Load(kProduct)) << library.Error();
    const FFUInt32 count = library.GetNumParameters();
    EXPECT_EQ(count, 22u);
    EXPECT_NE(run.out.find(std::to_string(count) + " parameters:"), std::string::npos) << run.out;
    const auto rows = ParameterRows(run.out);
    ASSERT_EQ(rows.size(), count) << run.out;
    for (FFUInt32 i = 0; i < count; ++i) {
        const std::vector<std::string>& cells = rows.at(static_cast<int>(i));
        ASSERT_GE(cells.size(), 5u) << "row " << i;
        EXPECT_EQ(cells[0], library.GetParameterName(i)) << "row " << i;
        if (library.GetParameterType(i) == FF_TYPE_OPTION) {
            std::string labels;
            for (FFUInt32 e = 0; e < library.GetNumParameterElements(nullptr, i); ++e)
                labels += (e ? ", " : "") + std::to_string(e) + ": " + library.GetParameterElementName(nullptr, i, e);
            EXPECT_EQ(cells.back(), labels) << "row " << i;
        }
    }
    // Display names come from an instance: underscores shown as spaces.
    EXPECT_EQ(rows.at(0)[0], "Grain");
    EXPECT_EQ(rows.at(9)[1], "Motion Sens");
    EXPECT_EQ(rows.at(18)[0], "Scope");
    EXPECT_EQ(rows.at(18)[3], "Full Frame");
    EXPECT_EQ(rows.at(18)[4], "0: Full Frame, 1: Person");
}

TEST_F(FxRenderGLTest, InfoShowsTypesDefaultsRangesAndDisplayNames) {
    const Outcome run = Fxrender({"info", kCopyPlugin});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = ParameterRows(run.out);
    ASSERT_EQ(rows.size(), 4u) << run.out;
    // The copy fixture's text parameter renames the first two when an instance sets it.
    EXPECT_EQ(rows.at(0), (std::vector<std::string>{"Amount", "Amount copy", "standard", "0.5", "0 .. 1"}));
    EXPECT_EQ(rows.at(1),
              (std::vector<std::string>{"Choice", "Choice copy", "option", "Second", "0: First, 1: Second, 2: Third"}));
    EXPECT_EQ(rows.at(2), (std::vector<std::string>{"Label", "Label", "text", "\"copy\"", "text"}));
    EXPECT_EQ(rows.at(3), (std::vector<std::string>{"Wide_Range", "Wide_Range", "standard", "1.5", "0 .. 2"}));
}

// The copy plug-in hands its input back: the PNG written must be the input premultiplied
// (as a host uploads it) and un-premultiplied again (PNG keeps straight alpha).
TEST_F(FxRenderGLTest, RenderOfAPictureThroughTheCopyGivesItsPixelsBack) {
    const int width = 7, height = 5;
    std::vector<unsigned char> input;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int alphas[] = {255, 0, 128, 10, 200, 64, 1};
            input.insert(input.end(), {static_cast<unsigned char>(30 * x + 20), static_cast<unsigned char>(250 - 40 * y),
                                       static_cast<unsigned char>((x * y * 37) % 256),
                                       static_cast<unsigned char>(alphas[(x + y) % 7])});
        }
    WritePng("in.png", width, height, input);

    const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "in.png", "--output", "out.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("1 frame, 7x5"), std::string::npos) << run.out;

    int w = 0, h = 0, channels = 0;
    unsigned char* output = stbi_load(Path("out.png").c_str(), &w, &h, &channels, 4);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    for (int i = 0; i < width * height; ++i) {
        const int alpha = input[i * 4 + 3];
        ASSERT_EQ(output[i * 4 + 3], alpha) << "pixel " << i;
        for (int c = 0; c < 3; ++c) {
            const double premultiplied = std::round(input[i * 4 + c] * alpha / 255.0);
            const double expected = alpha ? std::min(255.0, std::round(premultiplied * 255.0 / alpha)) : 0.0;
            EXPECT_NEAR(output[i * 4 + c], expected, 1.0) << "pixel " << i << " channel " << c;
        }
    }
    stbi_image_free(output);
}

// The built-in clip reaches the plug-in as a host would hand over its straight frames: through
// the copy each output is the frame at its time, premultiplied and back (within 1 of 255).
TEST_F(FxRenderGLTest, RenderOfTheBuiltInClipThroughTheCopyGivesItsFramesBack) {
    const std::uint32_t width = 96, height = 54;
    const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "demo:", "--size", "96x54", "--fps", "4",
                                  "--frames", "4", "--output", "out%d.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fxrender::DemoClip clip(width, height);
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const fxrender::Image expected = fxrender::FromHostPicture(
            fxrender::ToHostPicture(clip.Frame(frame / 4.0)), fxrender::AlphaOutput::Straight);
        int w = 0, h = 0, channels = 0;
        unsigned char* output = stbi_load(Path("out" + std::to_string(frame) + ".png").c_str(), &w, &h, &channels, 4);
        ASSERT_NE(output, nullptr);
        ASSERT_EQ(w, static_cast<int>(width));
        ASSERT_EQ(h, static_cast<int>(height));
        int far = 0;
        for (std::size_t i = 0; i < expected.rgba.size(); ++i)
            far += std::abs(output[i] - expected.rgba[i]) > 1;
        EXPECT_EQ(far, 0) << "of " << expected.rgba.size() << " bytes";
        stbi_image_free(output);
    }
}

// A render never depends on how fast the machine compiles: with the material and the lighting
// switching on the way (programs compiled mid-clip), two runs give the same bytes.
TEST_F(FxRenderGLTest, TwoRendersWithSwitchesOnTheWayGiveTheSameBytes) {
    constexpr int kFrames = 10;
    for (const char* run : {"a", "b"}) {
        const Outcome outcome = Fxrender({"render", "--input", "demo:", "--size", "96x54", "--frames",
                                          std::to_string(kFrames), "--set", "Scope=Person", "--set", "Debris=1", "--set",
                                          "Material=2..7", "--set", "Studio_3D=0..1", "--output",
                                          std::string(run) + "%d.png"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::string a = ReadFile(Path("a" + std::to_string(frame) + ".png"));
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == ReadFile(Path("b" + std::to_string(frame) + ".png"))) << "frame " << frame;
    }
}

TEST_F(FxRenderGLTest, RampSendsAValueOnEveryFrameFromFirstToLast) {
    const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--size", "16x8", "--frames", "5", "--output",
                              "last.png", "--set", "Amount=0..1", "--set", "Wide_Range=2..1", "--print-params"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {
        "frame 0: Amount=0.000000 Wide_Range=2.000000", "frame 1: Amount=0.250000 Wide_Range=1.750000",
        "frame 2: Amount=0.500000 Wide_Range=1.500000", "frame 3: Amount=0.750000 Wide_Range=1.250000",
        "frame 4: Amount=1.000000 Wide_Range=1.000000"};
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), expected.size()) << run.out;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), expected);
}

// Names, display names, numbers and option labels all reach the parameter they mean; the
// plug-in's own report of the value (display text, code 7) shows what arrived.
TEST_F(FxRenderGLTest, SettingsResolveByNameDisplayNameNumberAndLabel) {
    struct Case {
        std::string plugin;
        std::string request;
        std::string reported;
    };
    const std::vector<Case> cases = {
        {kCopyPlugin, "Amount=0.25", "Amount=0.250000"},
        {kCopyPlugin, "Amount copy=0.75", "Amount=0.750000"},
        {kCopyPlugin, "0=0.5", "Amount=0.500000"},
        {kCopyPlugin, "amount=1", "Amount=1.000000"},
        {kCopyPlugin, "Choice=Third", "Choice=Third"},
        {kCopyPlugin, "Choice copy=first", "Choice=First"},
        {kCopyPlugin, "Choice=1", "Choice=Second"},
        {kCopyPlugin, "Choice=First..Third", "Choice=First"},
        {kCopyPlugin, "Label=film night", "Label=film night"},
        {kCopyPlugin, "3=1.8", "Wide_Range=1.800000"},
        {kProduct, "Scope=Person", "Scope=Person"},
        {kProduct, "Material=Sand Dust", "Material=Sand Dust"},
        {kProduct, "Motion Sens=0.3", "Motion_Sens=0.300000"},
    };
    for (const Case& c : cases) {
        const Outcome run = Fxrender({"render", "--plugin", c.plugin, "--size", "32x18", "--frames", "1", "--output",
                                      "out.png", "--set", c.request, "--print-params"});
        EXPECT_EQ(run.status, 0) << c.request << ": " << run.err;
        EXPECT_EQ(Lines(run.out).at(0), "frame 0: " + c.reported) << c.request;
    }
    // Without --set, every control is reported (it used to print nothing after "frame 0:").
    const Outcome all = Fxrender({"render", "--plugin", kCopyPlugin, "--size", "32x18", "--frames", "1", "--output",
                                  "out.png", "--print-params"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(Lines(all.out).at(0), "frame 0: Amount=0.500000 Choice=Second Label=copy Wide_Range=1.500000");
}

TEST_F(FxRenderGLTest, PictureSequenceKeepsFrameCountAndSize) {
    for (int frame = 1; frame <= 3; ++frame)
        WritePng("in" + std::to_string(frame) + ".png", 12, 10, std::vector<unsigned char>(12 * 10 * 4, 60 * frame));
    const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "in%d.png", "--output", "out%03d.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"out000.png", "out001.png", "out002.png"}) {
        int w = 0, h = 0, channels = 0;
        ASSERT_TRUE(stbi_info(Path(name).c_str(), &w, &h, &channels)) << name;
        EXPECT_EQ(w, 12);
        EXPECT_EQ(h, 10);
    }
    EXPECT_EQ(Files().count("out003.png"), 0u);
    int w = 0, h = 0, channels = 0;
    unsigned char* last = stbi_load(Path("out002.png").c_str(), &w, &h, &channels, 4);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[0], 180);  // the third input frame, in order
    stbi_image_free(last);
}

// Decoding, drawing, read-back and encoding overlap: every frame still comes out as its own
// input, in order, and an input that fails half way leaves nothing behind.
TEST_F(FxRenderGLTest, OverlappedFramesComeOutInOrderAndADecodingFailureWritesNothing) {
    constexpr int kFrames = 7;
    for (int frame = 0; frame < kFrames; ++frame) {
        std::vector<unsigned char> grey(9 * 6 * 4, 255);  // opaque
        for (std::size_t i = 0; i < grey.size(); ++i)
            if (i % 4 != 3)
                grey[i] = static_cast<unsigned char>(30 * frame + 10);
        WritePng("in" + std::to_string(frame) + ".png", 9, 6, grey);
    }
    const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "in%d.png", "--output", "out%d.png",
                                  "--sheet", "sheet.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int frame = 0; frame < kFrames; ++frame) {
        int w = 0, h = 0, channels = 0;
        unsigned char* out = stbi_load(Path("out" + std::to_string(frame) + ".png").c_str(), &w, &h, &channels, 4);
        ASSERT_NE(out, nullptr) << frame;
        EXPECT_EQ(out[0], 30 * frame + 10) << "frame " << frame;
        EXPECT_EQ(out[(w * h - 1) * 4 + 2], 30 * frame + 10) << "frame " << frame;
        stbi_image_free(out);
    }

    for (int frame = 0; frame < kFrames; ++frame)
        unlink(Path("out" + std::to_string(frame) + ".png").c_str());
    unlink(Path("sheet.png").c_str());
    std::ofstream(Path("in4.png"), std::ios::trunc) << "not a picture any more";
    const Outcome broken = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "in%d.png", "--output",
                                     "out%d.png", "--sheet", "sheet.png"});
    EXPECT_NE(broken.status, 0);
    EXPECT_EQ(Lines(broken.err).size(), 1u) << broken.err;
    for (const std::string& name : Files())
        EXPECT_EQ(name.rfind("in", 0), 0u) << name << " left behind";
}

// Written by ffmpeg, read back by ffmpeg: the frame count, the size and the picture (the right
// way up, composited over black) survive each format and preset. The input is opaque red above
// and half-transparent blue below; colours are read away from the edge, where 4:2:0 chroma
// and the palette leave them within a few steps (tolerance 12 of 255).
TEST_F(FxRenderGLTest, VideoRoundTripKeepsFrameCountSizeAndPicture) {
    constexpr int kW = 48, kH = 32;
    std::vector<unsigned char> input;
    for (int y = 0; y < kH; ++y)  // rows top-down
        for (int x = 0; x < kW; ++x)
            for (const int c : y < kH / 2 ? std::vector<int>{200, 40, 40, 255} : std::vector<int>{40, 40, 200, 128})
                input.push_back(static_cast<unsigned char>(c));
    WritePng("in.png", kW, kH, input);
    const std::vector<int> top = {200, 40, 40}, bottom = {20, 20, 100};  // blue at alpha 0.5 over black
    struct Case {
        std::string format;
        std::string preset;
    };
    for (const Case& c : std::vector<Case>{{"mp4", "fast"}, {"mp4", "small"}, {"webm", "fast"}, {"webm", "small"},
                                           {"gif", "fast"}}) {
        SCOPED_TRACE(c.format + " " + c.preset);
        const std::string clip = "clip." + c.format;
        const Outcome written = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "in.png", "--frames", "4",
                                          "--fps", "12", "--preset", c.preset, "--output", clip, "--sheet", "sheet.png"});
        ASSERT_EQ(written.status, 0) << written.err;
        const Outcome reread = Fxrender({"render", "--plugin", kCopyPlugin, "--input", clip, "--output", "frame%02d.png"});
        ASSERT_EQ(reread.status, 0) << reread.err;
        EXPECT_NE(reread.out.find("4 frames, 48x32"), std::string::npos) << reread.out;
        EXPECT_EQ(Files().count("frame03.png"), 1u);
        EXPECT_EQ(Files().count("frame04.png"), 0u);
        int w = 0, h = 0, channels = 0;
        unsigned char* frame = stbi_load(Path("frame03.png").c_str(), &w, &h, &channels, 4);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(frame[(4 * kW + kW / 2) * 4 + c], top[c], 12) << "top, channel " << c;
            EXPECT_NEAR(frame[((kH - 5) * kW + kW / 2) * 4 + c], bottom[c], 12) << "bottom, channel " << c;
        }
        EXPECT_EQ(frame[3], 255);
        stbi_image_free(frame);
        ASSERT_TRUE(stbi_info(Path("sheet.png").c_str(), &w, &h, &channels));
        EXPECT_GT(h, 2 * kH);  // two rows of cells: input above output
    }
}

// A 40x30 picture with a 2-pixel red border, green counting rows and blue counting columns,
// laid through the copy plug-in into outputs of other shapes. Fit and fill move pixels
// without resampling, so they come back exactly; stretch is the texture's linear filter.
TEST_F(FxRenderGLTest, FitFillAndStretchPlaceAPictureWithKnownBorders) {
    const int inWidth = 40, inHeight = 30;
    const auto inputAt = [&](int x, int y) {
        const bool border = x < 2 || y < 2 || x >= inWidth - 2 || y >= inHeight - 2;
        return std::vector<double>{border ? 255.0 : 0.0, 8.0 * y, 6.0 * x, 255.0};
    };
    std::vector<unsigned char> input;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            for (const double c : inputAt(x, y))
                input.push_back(static_cast<unsigned char>(c));
    WritePng("in.png", inWidth, inHeight, input);
    const std::vector<double> transparent = {0.0, 0.0, 0.0, 0.0};
    const auto linear = [&](double u, double v) {  // u, v in input pixels; texel centres at .5
        const double x = std::clamp(u - 0.5, 0.0, inWidth - 1.0), y = std::clamp(v - 0.5, 0.0, inHeight - 1.0);
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const int x1 = std::min(x0 + 1, inWidth - 1), y1 = std::min(y0 + 1, inHeight - 1);
        const double fx = x - x0, fy = y - y0;
        std::vector<double> mixed(4);
        for (int c = 0; c < 4; ++c)
            mixed[c] = (inputAt(x0, y0)[c] * (1 - fx) + inputAt(x1, y0)[c] * fx) * (1 - fy) +
                       (inputAt(x0, y1)[c] * (1 - fx) + inputAt(x1, y1)[c] * fx) * fy;
        return mixed;
    };
    struct Case {
        std::string fit;
        int width, height;
        std::function<std::vector<double>(int x, int y)> expected;  // rows top-down
    };
    const std::vector<Case> cases = {
        // Wider output: bars of 20 columns either side; taller: 15 rows above and below.
        {"fit", 80, 30, [&](int x, int y) { return x >= 20 && x < 60 ? inputAt(x - 20, y) : transparent; }},
        {"fit", 40, 60, [&](int x, int y) { return y >= 15 && y < 45 ? inputAt(x, y - 15) : transparent; }},
        // An odd bar pixel goes to the right: 41 columns leave 0 on the left, 1 on the right.
        {"fit", 41, 30, [&](int x, int y) { return x < 40 ? inputAt(x, y) : transparent; }},
        // Fill crops centred: the middle 15 rows (8 to 22; the odd row off the top) or 20 columns.
        {"fill", 40, 15, [&](int x, int y) { return inputAt(x, y + 8); }},
        {"fill", 20, 30, [&](int x, int y) { return inputAt(x + 10, y); }},
        {"stretch", 80, 30, [&](int x, int y) { return linear((x + 0.5) / 2.0, y + 0.5); }},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "in.png", "--size", size, "--fit",
                                      c.fit, "--output", "out.png"});
        ASSERT_EQ(run.status, 0) << c.fit << " " << size << ": " << run.err;
        int w = 0, h = 0, channels = 0;
        unsigned char* output = stbi_load(Path("out.png").c_str(), &w, &h, &channels, 4);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        int wrong = 0;
        for (int y = 0; y < std::min(h, c.height); ++y)
            for (int x = 0; x < std::min(w, c.width); ++x) {
                const std::vector<double> expected = c.expected(x, y);
                for (int k = 0; k < 4; ++k)
                    if (std::abs(output[(y * w + x) * 4 + k] - expected[k]) > 2.0 && wrong++ < 5)
                        ADD_FAILURE() << c.fit << " " << size << " pixel " << x << "," << y << " channel " << k
                                      << ": " << int(output[(y * w + x) * 4 + k]) << ", expected " << expected[k];
            }
        EXPECT_EQ(wrong, 0) << c.fit << " " << size;
        stbi_image_free(output);
    }
}

// A sweep of Mix on a coloured picture: the input tile first, then one tile per value in
// order. Mix 0 hands the input back; Mix 1 is the black-and-white look (grey pixels).
TEST_F(FxRenderGLTest, SweepLaysOutOneLabelledTilePerValueInOrder) {
    const int width = 64, height = 36;
    std::vector<unsigned char> input;
    for (int i = 0; i < width * height; ++i)
        input.insert(input.end(), {200, 60, 30, 255});
    WritePng("in.png", width, height, input);
    const Outcome run = Fxrender({"sweep", "--param", "Mix", "--values", "0,1", "--input", "in.png", "--size",
                                  "64x36", "--lead", "0.1", "--output", "sheet.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Mix swept over 2 values, 64x36, 1 frame each -> sheet.png"), std::string::npos) << run.out;
    int w = 0, h = 0, channels = 0;
    unsigned char* sheet = stbi_load(Path("sheet.png").c_str(), &w, &h, &channels, 4);
    ASSERT_NE(sheet, nullptr);
    // Margins of 10, tiles 14 apart in one row, a 46-pixel title block, 26-pixel labels.
    const int left[] = {10, 10 + 64 + 14, 10 + 2 * (64 + 14)}, top = 10 + 46 + 26;
    ASSERT_GE(w, left[2] + width + 10);
    ASSERT_EQ(h, top + height + 10);
    const auto centre = [&](int tile) {
        const unsigned char* p = sheet + ((top + height / 2) * w + left[tile] + width / 2) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(centre(0), (std::vector<int>{200, 60, 30}));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(centre(1)[c], input[c], 3) << "Mix 0, channel " << c;
    const std::vector<int> grey = centre(2);
    EXPECT_LE(std::max({grey[0], grey[1], grey[2]}) - std::min({grey[0], grey[1], grey[2]}), 3) << "Mix 1";
    stbi_image_free(sheet);

    // Options sweep every label by default; the copy plug-in shows three.
    const Outcome options = Fxrender({"sweep", "--plugin", kCopyPlugin, "--param", "Choice", "--size", "32x18",
                                      "--output", "choice.jpg"});
    ASSERT_EQ(options.status, 0) << options.err;
    EXPECT_NE(options.out.find("Choice swept over 3 values"), std::string::npos) << options.out;
    EXPECT_TRUE(stbi_info(Path("choice.jpg").c_str(), &w, &h, &channels));
}

// Every command that draws sends a control the same way: an option's label and its index give
// the same frame. Motion_Mode "Motion" keeps the look only where the picture moves, so a still
// picture comes out as itself, where the default "No Motion" turns it grey.
TEST_F(FxRenderGLTest, EveryCommandSendsAnOptionByLabelOrIndexAlike) {
    ASSERT_EQ(Run({"sh", "-c", "command -v xvfb-run"}).status, 0) << "xvfb-run is missing (scripts/install-deps)";
    const int width = 64, height = 36;
    const unsigned char colour[] = {200, 60, 30};
    std::vector<unsigned char> solid;
    for (int i = 0; i < width * height; ++i)
        solid.insert(solid.end(), {colour[0], colour[1], colour[2], 255});
    WritePng("in.png", width, height, solid);
    const auto checked = [](const Outcome& run) {
        EXPECT_EQ(run.status, 0) << run.err;
        return run.status == 0;
    };
    // Each command's frame for a Motion_Mode value, as the picture it writes shows it.
    const auto render = [&](const std::string& value) {
        return checked(Fxrender({"render", "--input", "in.png", "--frames", "3", "--set", "Motion_Mode=" + value,
                                 "--output", "out.png"}))
                   ? LoadPng("out.png")
                   : Pixels();
    };
    const auto sweep = [&](const std::string& value) {
        Pixels tile;
        if (!checked(Fxrender({"sweep", "--param", "Motion_Mode", "--values", value, "--input", "in.png", "--size",
                               "64x36", "--lead", "0.1", "--output", "sheet.png"})))
            return tile;
        // The value's tile is the second of the one row, 14 pixels after the input's, with
        // margins of 10 (the height of its label depends on the label's width).
        const Pixels sheet = LoadPng("sheet.png");
        const int left = 10 + width + 14, top = sheet.height - 10 - height;
        if (sheet.width < left + width || top < 0)
            return tile;
        tile.width = width;
        tile.height = height;
        for (int y = 0; y < height; ++y)
            tile.rgba.insert(tile.rgba.end(), sheet.At(left, top + y), sheet.At(left, top + y) + width * 4);
        return tile;
    };
    const auto play = [&](const std::string& value) {
        return checked(Run({"xvfb-run", "-a", "-s", "-screen 0 640x480x24", kCommand, "play", "--input", "in.png",
                            "--frames", "3", "--set", "Motion_Mode=" + value, "--screenshot", "shot.png"}))
                   ? LoadPng("shot.png")
                   : Pixels();
    };
    const std::vector<std::pair<std::string, std::function<Pixels(const std::string&)>>> commands = {
        {"render", render}, {"sweep", sweep}, {"play", play}};
    for (const auto& [command, frame] : commands) {
        const Pixels byLabel = frame("Motion"), byIndex = frame("1"), byDefault = frame("No Motion");
        ASSERT_EQ(byLabel.width, width) << command;
        ASSERT_EQ(byLabel.height, height) << command;
        EXPECT_TRUE(byLabel.rgba == byIndex.rgba) << command;
        ASSERT_EQ(byDefault.rgba.size(), byLabel.rgba.size()) << command;
        const unsigned char* kept = byLabel.At(width / 2, height / 2);
        const unsigned char* grey = byDefault.At(width / 2, height / 2);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(kept[c], colour[c], 3) << command << ", channel " << c;
        EXPECT_LE(std::max({grey[0], grey[1], grey[2]}) - std::min({grey[0], grey[1], grey[2]}), 3) << command;
    }
}

// fxrender play in a virtual X display: the plug-in draws into the window's own framebuffer,
// and the screenshot of the last frame shows what it drew. Scripted keys reach the controls.
TEST_F(FxRenderGLTest, PlayDrawsIntoItsWindowAndKeysChangeControls) {
    ASSERT_EQ(Run({"sh", "-c", "command -v xvfb-run"}).status, 0) << "xvfb-run is missing (scripts/install-deps)";
    const auto play = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"xvfb-run", "-a", "-s", "-screen 0 640x480x24", kCommand, "play"});
        return Run(arguments);
    };
    const int width = 64, height = 36;
    std::vector<unsigned char> pattern, solid;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            pattern.insert(pattern.end(), {static_cast<unsigned char>(4 * x), static_cast<unsigned char>(7 * y),
                                           static_cast<unsigned char>(255 - 3 * x), 255});
            solid.insert(solid.end(), {200, 60, 30, 255});
        }
    WritePng("pattern.png", width, height, pattern);
    WritePng("solid.png", width, height, solid);
    const auto load = [&](int expectedWidth) {
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(Path("shot.png").c_str(), &w, &h, &channels, 4);
        std::vector<unsigned char> shot;
        if (pixels)
            shot.assign(pixels, pixels + w * h * 4);
        stbi_image_free(pixels);
        EXPECT_EQ(w, expectedWidth);
        EXPECT_EQ(h, height);
        return w == expectedWidth && h == height ? shot : std::vector<unsigned char>();
    };
    // The copy hands its input back: the window shows the picture; with "i" the input
    // (drawn by the host) on the left and the plug-in's copy on the right.
    for (const int halves : {1, 2}) {
        const Outcome run = play({"--plugin", kCopyPlugin, "--input", "pattern.png", "--frames", "3", "--script",
                                  halves == 2 ? "i" : "none", "--screenshot", "shot.png"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<unsigned char> shot = load(halves * width);
        ASSERT_FALSE(shot.empty());
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < halves * width; ++x)
                for (int c = 0; c < 4; ++c)
                    wrong += std::abs(shot[(y * halves * width + x) * 4 + c] - pattern[(y * width + x % width) * 4 + c]) > 1;
        EXPECT_EQ(wrong, 0) << halves << " half(s)";
    }
    // The product on a coloured picture: Mix 1 is grey; six downs pick Mix (the seventh
    // control) and twenty lefts take it to 0, the input itself, as the plug-in reports.
    const auto centre = [&](const std::vector<unsigned char>& shot) {
        const unsigned char* p = &shot[((height / 2) * width + width / 2) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const Outcome grey = play({"--input", "solid.png", "--frames", "2", "--screenshot", "shot.png"});
    ASSERT_EQ(grey.status, 0) << grey.err;
    std::vector<int> pixel = centre(load(width));
    EXPECT_LE(std::max({pixel[0], pixel[1], pixel[2]}) - std::min({pixel[0], pixel[1], pixel[2]}), 3);
    std::string keys = "down down down down down down";
    for (int i = 0; i < 20; ++i)
        keys += " left";
    const Outcome mixed = play({"--input", "solid.png", "--frames", "31", "--script", keys, "--screenshot", "shot.png"});
    ASSERT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_NE(mixed.out.find("Mix 0.000000 (7/22)"), std::string::npos) << mixed.out;
    // The plug-in's pass times (a line every 30 frames) reach play's report, not standard error.
    EXPECT_NE(mixed.out.find("fxrender play: 31 frames, "), std::string::npos) << mixed.out;
    EXPECT_NE(mixed.out.find("; passes ms: stab "), std::string::npos) << mixed.out;
    EXPECT_EQ(mixed.err.find("passes ms"), std::string::npos) << mixed.err;
    pixel = centre(load(width));
    EXPECT_NEAR(pixel[0], 200, 3);
    EXPECT_NEAR(pixel[1], 60, 3);
    EXPECT_NEAR(pixel[2], 30, 3);

    const Outcome wrongKey = play({"--plugin", kCopyPlugin, "--frames", "1", "--script", "left jump"});
    EXPECT_EQ(wrongKey.status, 1);
    EXPECT_NE(wrongKey.err.find("fxrender: error: unknown key \"jump\" in --script"), std::string::npos) << wrongKey.err;
}

// Every failure is one line on standard error, a non-zero exit, and nothing left in the
// output folder: neither the output nor a temporary file.
TEST_F(FxRenderGLTest, ErrorsAreOneClearLineAndLeaveNoOutput) {
    std::ofstream(Path("not-a-plugin.so")) << "plain text";
    std::ofstream(Path("not-a-picture.png")) << "plain text";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        Environment environment;
    };
    const std::vector<Case> cases = {
        {{"--plugin", "missing.so"}, "plug-in file not found", {}},
        {{"--plugin", "not-a-plugin.so"}, "cannot load", {}},
        {{"--plugin", kBuild + "/BrokenShaderPlugin.so"},
         "failed to instantiate at 32x18 (FF_INSTANTIATE_GL answered FF_FAIL for viewport 0,0 32x18); it printed: "
         "Fragment Shader error", {}},
        {{"--input", "missing.png"}, "input not found: missing.png", {}},
        {{"--input", "missing%04d.png"}, "input sequence missing%04d.png not found", {}},
        {{"--input", "not-a-picture.png"}, "cannot decode not-a-picture.png", {}},
        {{"--input", "demo:other"}, "unknown built-in clip demo:other", {}},
        {{"--input", "not-a-picture.png", "--output", "out.mp4"}, "cannot decode not-a-picture.png", {}},
        {{"--output", "out.mp4"}, "needs ffmpeg, not found on PATH", {{"PATH", "/nonexistent"}}},
        {{"--input", "clip.mp4"}, "input not found: clip.mp4", {}},
        {{"--output", "no-such-folder/out.png"}, "cannot write no-such-folder/out.png", {}},
        {{"--output", "out.txt"}, "cannot tell what to write for out.txt", {}},
        {{"--set", "Nope=1"}, "unknown parameter \"Nope\"; valid: Amount, Choice, Label, Wide_Range (or a number 0..3)", {}},
        {{"--set", "Choice=Fourth"}, "unknown option \"Fourth\" for Choice; valid: First, Second, Third", {}},
        {{"--set", "Amount=2"}, "value 2 for Amount is outside its range 0 .. 1", {}},
        {{"--set", "Amount=0..x"}, "value \"x\" for Amount is not a number", {}},
        {{"--sheet", "sheet.jpg"}, "needs the .png extension", {}},
        {{"--sheet", "./out.png"}, "--sheet ./out.png is the --output file", {}},
    };
    const std::set<std::string> before = Files();
    for (const Case& c : cases) {
        const Outcome run = Fxrender(
            CommandLine("render", {{"--plugin", kCopyPlugin}, {"--size", "32x18"}, {"--output", "out.png"}}, c.arguments),
            c.environment);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.err.rfind("fxrender: error: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot: " << run.err;
        EXPECT_EQ(Files(), before) << c.message;
    }
}

TEST_F(FxRenderGLTest, SweepErrorsAreOneClearLineAndLeaveNoSheet) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--param", "Nope"}, "unknown parameter \"Nope\"; valid: Amount, Choice, Label, Wide_Range"},
        {{"--param", "Choice", "--values", "First,Fourth"}, "unknown option \"Fourth\" for Choice"},
        {{"--param", "Amount", "--values", "0..1"}, "--values takes single values, not the ramp \"0..1\""},
        {{"--param", "Label"}, "Label is a text parameter"},
        {{"--param", "Amount", "--output", "sheet.gif"}, "a sweep sheet is a .png or a .jpg"},
        {{"--param", "Amount", "--input", "missing.png"}, "input not found: missing.png"},
        {{"--param", "Amount", "--input", "seq%d.png", "--at", "5"},
         "--at 5 s is past the end of seq%d.png (2 frames at 24 fps)"},
    };
    for (int frame = 0; frame < 2; ++frame)
        WritePng("seq" + std::to_string(frame) + ".png", 8, 8, std::vector<unsigned char>(8 * 8 * 4, 90));
    const std::set<std::string> before = Files();
    for (const auto& [extra, message] : cases) {
        const Outcome run =
            Fxrender(CommandLine("sweep", {{"--plugin", kCopyPlugin}, {"--size", "32x18"}, {"--output", "s.png"}}, extra));
        EXPECT_EQ(run.status, 1) << message;
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find("fxrender: error: " + message), std::string::npos) << "expected: " << message
                                                                                   << "\ngot: " << run.err;
        EXPECT_EQ(Files(), before) << message;
    }
}

TEST_F(FxRenderGLTest, UsageMistakesExitWithStatusTwo) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"render"}, {"render", "--output", "a.png", "--size", "0x10"}, {"render", "--output", "a.png", "--fps", "nan"},
             {"render", "--output", "a.png", "--frames", "3", "--duration", "1"}, {"render", "--colour"}, {"render", "--output", "a.png", "--fit", "crop"},
             {"render", "--output", "a.mp4", "--preset", "tiny"},
             {"sweep", "--output", "a.png"}, {"sweep", "--param", "Grain", "--output", "a.png", "--steps", "3",
             "--values", "0,1"}, {"sweep", "--param", "Grain", "--output", "a.png", "--values", "0,,1"}, {"paint"}}) {
        const Outcome run = Fxrender(arguments);
        EXPECT_EQ(run.status, 2) << arguments.back();
        EXPECT_EQ(run.err.rfind("fxrender: error: ", 0), 0u) << run.err;
        EXPECT_TRUE(Files().empty());
    }
    // A number out of range is told its own limits, not another option's.
    for (const char* quality : {"0", "500"}) {
        const Outcome run = Fxrender({"sweep", "--param", "Grain", "--output", "a.jpg", "--quality", quality});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "fxrender: error: --quality needs a whole number from 1 to 100, not \"" + std::string(quality) +
                               "\" (fxrender help lists the options)\n");
    }
}

TEST_F(FxRenderGLTest, BenchReportsBothPluginsPerSizeAsJson) {
    const Outcome run = Fxrender({"bench", "--size", "64x36,32x18", "--frames", "3", "--warmup", "1", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::regex size(
        R"(\{"width": (\d+), "height": (\d+), "plugin_ms": \{"median": [0-9.]+, "p95": [0-9.]+\}, )"
        R"("copy_ms": \{"median": [0-9.]+, "p95": [0-9.]+\}, "ratio": [0-9.]+\})");
    std::vector<std::string> sizes;
    for (std::sregex_iterator match(run.out.begin(), run.out.end(), size), end; match != end; ++match)
        sizes.push_back((*match)[1].str() + "x" + (*match)[2].str());
    EXPECT_EQ(sizes, (std::vector<std::string>{"64x36", "32x18"})) << run.out;
    EXPECT_NE(run.out.find("\"peak_rss_mb\": "), std::string::npos) << run.out;
    EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
}

TEST_F(FxRenderGLTest, BenchDebrisScenarioTimesTheSectionsAndTheFramesWithoutDebris) {
    // 30 timed frames make one whole window of the pass timers; the moving clip keeps pieces
    // alive, so the debris section has work the reference frames do not.
    const Outcome run = Fxrender({"bench", "--scenario", "debris", "--size", "64x36", "--frames", "30", "--warmup",
                                  "1", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"scenario\": \"debris\", \"input\": \"demo:\""), std::string::npos) << run.out;
    const std::regex details(
        R"("details": \[\{"width": 64, "height": 36, "instantiate_ms": \{"alone": ([0-9.]+), "with_one_alive": )"
        R"(([0-9.]+)\}, "gpu_bytes": (\d+), "without_debris_ms": \{"median": ([0-9.]+), "p95": [0-9.]+\}, )"
        R"("debris_ratio": ([0-9.]+), "gpu_bytes_without_debris": (\d+), )"
        R"("sections_ms": \{"stab": [0-9.]+, "fields": ([0-9.]+), "hist": [0-9.]+, "pre": [0-9.]+, )"
        R"("state": [0-9.]+, "main": ([0-9.]+), "blit": [0-9.]+, "debris": ([0-9.]+)\}, )"
        R"("passes_ms": \{"fields/mask": ([0-9.]+), "fields/blur": ([0-9.]+), "fields/physics": ([0-9.]+), )"
        R"("fields/inertia": [0-9.]+, "debris/simulate": ([0-9.]+), "debris/atlas": ([0-9.]+), )"
        R"("debris/bin": ([0-9.]+), "debris/frame": ([0-9.]+), "debris/accumulate": ([0-9.]+), )"
        R"("debris/composite": ([0-9.]+)\}\}\])");
    std::smatch numbers;
    ASSERT_TRUE(std::regex_search(run.out, numbers, details)) << run.out;
    for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 18})
        EXPECT_GT(std::stod(numbers[i]), 0.0) << "figure " << i << " in " << run.out;
    // The named passes are part of their section's time.
    EXPECT_LE(std::stod(numbers[10]) + std::stod(numbers[11]) + std::stod(numbers[12]), std::stod(numbers[7]) + 0.01)
        << run.out;
    double debrisPasses = 0.0;
    for (int i = 13; i <= 18; ++i)
        debrisPasses += std::stod(numbers[i]);
    EXPECT_LE(debrisPasses, std::stod(numbers[9]) + 0.01) << run.out;
    // Each instance's own textures and buffers: debris adds its targets to the same effect's.
    EXPECT_GT(std::stod(numbers[3]), std::stod(numbers[6])) << run.out;

    const Outcome film = Fxrender({"bench", "--size", "32x18", "--frames", "2", "--warmup", "0"});
    ASSERT_EQ(film.status, 0) << film.err;
    EXPECT_NE(film.out.find("sections ms: none"), std::string::npos) << "fewer frames than a window: " << film.out;
    EXPECT_NE(film.out.find("instantiation: "), std::string::npos) << film.out;
    EXPECT_NE(film.out.find("GPU memory of the instance: "), std::string::npos) << film.out;

    const Outcome wrong = Fxrender({"bench", "--scenario", "fireworks"});
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("--scenario needs film, debris or switch"), std::string::npos) << wrong.err;
}

// The switch scenario times every frame of an instance from its instantiation on, with the
// driver's parallel compile and, where there is one, serially (compiler threads 0).
TEST_F(FxRenderGLTest, BenchSwitchScenarioSetsTheLongestFrameAgainstTheMedian) {
    const Outcome run = Fxrender({"bench", "--scenario", "switch", "--size", "64x36"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::regex show(
        R"(64x36, (parallel compile|compiler threads 0 \(serial\)|no parallel compile offered): +instantiation )"
        R"([0-9.]+ ms; median frame ([0-9.]+) ms, longest ([0-9.]+) ms \(([0-9.]+)x\) at frame (\d+) \(([^)]+)\)\n)"
        R"( +switching frames: first frame [0-9.]+ ms \([0-9.]+x\), Studio_3D=1 [0-9.]+ ms \([0-9.]+x\), )"
        R"(Motion_Mode=Motion [0-9.]+ ms \([0-9.]+x\), Material=Sparks [0-9.]+ ms \([0-9.]+x\), )"
        R"(Studio_3D=0 [0-9.]+ ms \([0-9.]+x\), Motion_Mode=No Motion [0-9.]+ ms \([0-9.]+x\)\n)");
    std::vector<std::string> modes;
    for (std::sregex_iterator match(run.out.begin(), run.out.end(), show), end; match != end; ++match) {
        modes.push_back((*match)[1].str());
        EXPECT_GE(std::stod((*match)[3].str()), std::stod((*match)[2].str())) << run.out;
        EXPECT_LT(std::stoi((*match)[5].str()), 60) << run.out;
    }
    const std::vector<std::string> withParallel{"parallel compile", "compiler threads 0 (serial)"};
    const std::vector<std::string> without{"no parallel compile offered"};
    EXPECT_EQ(modes, modes.size() == 2 ? withParallel : without) << run.out;

    const Outcome json = Fxrender({"bench", "--scenario", "switch", "--size", "32x18", "--json"});
    EXPECT_NE(json.status, 0);
    EXPECT_NE(json.err.find("no --json"), std::string::npos) << json.err;
}

// A full disk, made here by a file-size limit of 4 KB (the shell's 512-byte blocks) on
// fxrender alone: every picture it writes fails with the system's reason, whatever writes it,
// and no file is left, neither under its name nor under a temporary one.
TEST_F(FxRenderGLTest, PictureWritesThatFailSayWhyAndLeaveNothing) {
    std::vector<unsigned char> noise;
    std::uint32_t random = 1;
    for (int i = 0; i < 64 * 64 * 4; ++i) {
        random = random * 1664525u + 1013904223u;
        noise.push_back(i % 4 == 3 ? 255 : static_cast<unsigned char>(random >> 24));
    }
    WritePng("noise.png", 64, 64, noise);
    const auto sweepTo = [&](const std::string& sheet) {
        return std::vector<std::string>{"sweep", "--plugin", kCopyPlugin, "--param", "Amount", "--values", "0,1",
                                        "--input", "noise.png", "--size", "64x64", "--output", sheet};
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"render", "--plugin", kCopyPlugin, "--input", "noise.png", "--output", "out.png"}, "cannot write PNG out.png"},
        {{"render", "--plugin", kCopyPlugin, "--input", "noise.png", "--frames", "2", "--output", "out%d.png"},
         "cannot write PNG out0.png"},
        {sweepTo("sheet.png"), "cannot write PNG sheet.png"},
        {sweepTo("sheet.jpg"), "cannot write JPEG sheet.jpg"},
    };
    const std::set<std::string> before = Files();
    for (const Case& c : cases) {
        std::vector<std::string> command = {"sh", "-c", "ulimit -f 8; trap '' XFSZ; exec \"$0\" \"$@\"", kCommand};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = Run(command);
        EXPECT_EQ(run.status, 1) << c.message << ": " << run.out;
        EXPECT_EQ(run.err, "fxrender: error: " + c.message + ": File too large\n");
        EXPECT_EQ(Files(), before) << c.message;
    }
}

// The play window's message goes through the reader of the plug-in's pass times; it used to
// be lost when the reader stopped before passing it on.
TEST_F(FxRenderGLTest, PlayWithoutADisplaySaysHowToRunIt) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Outcome run = Fxrender({"play", "--plugin", kCopyPlugin, "--frames", "5"},
                                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("fxrender: error: no display for the play window", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("run it under xvfb-run"), std::string::npos) << run.err;
    }
}

// Players turn a clip by its display matrix and a photo by its EXIF orientation: the plug-in
// gets the picture so turned, and the output takes the turned shape. The input is 32 x 16:
// red top left, green top right, blue bottom left, white bottom right.
TEST_F(FxRenderGLTest, TurnedClipsAndPhotosAreShownTheWayPlayersShowThem) {
    using Colour = std::vector<int>;
    const Colour red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255}, white = {255, 255, 255};
    std::vector<unsigned char> quadrants;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const Colour& c = y < 8 ? (x < 16 ? red : green) : (x < 16 ? blue : white);
            quadrants.insert(quadrants.end(), {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                               static_cast<unsigned char>(c[2]), 255});
        }
    WritePng("quadrants.png", 32, 16, quadrants);
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-i", "quadrants.png", "-c:v", "png", "plain.mov"}).status, 0);
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-i", "plain.mov", "-c", "copy", "-metadata:s:v:0", "rotate=90",
                   "turned.mov"}).status, 0);
    const Outcome probe = Run({"ffprobe", "-v", "error", "-show_entries", "stream_side_data=rotation", "-of",
                               "default=nw=1:nk=1", "turned.mov"});
    ASSERT_EQ(probe.status, 0) << probe.err;
    ASSERT_FALSE(probe.out.empty()) << "no display matrix written";
    const int rotation = std::stoi(probe.out);
    ASSERT_EQ(std::abs(rotation), 90);
    // EXIF orientation 6: turn a quarter clockwise to show. A literal APP1 segment after SOI.
    std::string jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<char*>(data), size);
        },
        &jpeg, 32, 16, 4, quadrants.data(), 95));
    const std::string exif("\xFF\xE1\x00\x22" "Exif\0\0" "II\x2A\x00\x08\x00\x00\x00\x01\x00"
                           "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00", 36);
    std::ofstream(Path("photo.jpg"), std::ios::binary) << jpeg.substr(0, 2) + exif + jpeg.substr(2);

    // Quadrant centres of the 16 x 32 picture shown: top left, top right, bottom left, bottom right.
    const std::vector<Colour> clockwise = {blue, red, white, green}, anticlockwise = {green, white, red, blue};
    struct Case {
        std::string input;
        std::vector<Colour> shown;
    };
    // The display matrix counts its rotation anticlockwise.
    const std::vector<Case> cases = {{"photo.jpg", clockwise}, {"turned.mov", rotation > 0 ? anticlockwise : clockwise}};
    for (const Case& c : cases) {
        const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", c.input, "--output", "out.png"});
        ASSERT_EQ(run.status, 0) << c.input << ": " << run.err;
        const Pixels out = LoadPng("out.png");
        ASSERT_EQ(out.width, 16) << c.input;
        ASSERT_EQ(out.height, 32) << c.input;
        const int centres[4][2] = {{4, 8}, {12, 8}, {4, 24}, {12, 24}};
        for (int q = 0; q < 4; ++q)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out.At(centres[q][0], centres[q][1])[k], c.shown[q][k], 12)
                    << c.input << ", quadrant " << q << ", channel " << k;
    }
}

// An anamorphic clip (45 x 36 pixels of aspect 64:45) is shown 64 x 36, as players show it:
// that is the output's default size, and --fit places it by that shape. The plug-in still gets
// the stored pixels, drawn across the wider viewport by the texture's linear filter.
TEST_F(FxRenderGLTest, AnamorphicPixelsAreShownAtTheirAspect) {
    std::vector<unsigned char> ramp;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 45; ++x)
            ramp.insert(ramp.end(), {200, 100, static_cast<unsigned char>(5 * x), 255});
    WritePng("ramp.png", 45, 36, ramp);
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-i", "ramp.png", "-vf", "setsar=64/45", "-c:v", "png", "wide.mov"}).status,
              0);
    const auto blueAt = [](double shownX) {  // the linear filter across the 45 stored columns
        const double u = std::clamp(shownX * 45.0 / 64.0 - 0.5, 0.0, 44.0);
        return 5.0 * u;
    };
    struct Case {
        std::vector<std::string> size;
        int width, left;  // output width, first column of the picture
    };
    for (const Case& c : std::vector<Case>{{{}, 64, 0}, {{"--size", "128x36"}, 128, 32}}) {
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--input", "wide.mov", "--output",
                                              "out.png"};
        arguments.insert(arguments.end(), c.size.begin(), c.size.end());
        const Outcome run = Fxrender(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const Pixels out = LoadPng("out.png");
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, 36);
        int wrong = 0;
        for (int x = 0; x < c.width; ++x) {
            const bool inside = x >= c.left && x < c.left + 64;
            const unsigned char* p = out.At(x, 18);
            if (!inside)
                wrong += p[3] != 0;
            else
                wrong += p[3] != 255 || std::abs(p[0] - 200) > 1 || std::abs(p[2] - blueAt(x - c.left + 0.5)) > 2.0;
        }
        EXPECT_EQ(wrong, 0) << c.width << " wide";
    }
}

// A clip of one second at 30 fps whose frame n is grey 8n, rendered at other rates: it still
// lasts a second, frames repeated or skipped by their time.
TEST_F(FxRenderGLTest, AnotherFrameRateKeepsTheClipsSpeed) {
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                   "color=black:s=16x16:r=30:d=1,format=rgb24,geq=r='8*N':g='8*N':b='8*N'", "-c:v", "png", "count.mov"})
                  .status, 0);
    struct Case {
        std::vector<std::string> rate;
        int frames;
        std::function<int(int)> sourceFrame;
    };
    const std::vector<Case> cases = {
        {{}, 30, [](int k) { return k; }},
        {{"--fps", "60", "--duration", "1"}, 60, [](int k) { return k / 2; }},
        {{"--fps", "10"}, 10, [](int k) { return 3 * k; }},
        {{"--fps", "24"}, 24, [](int k) { return k * 30 / 24; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.empty() ? "own rate" : c.rate[1] + " fps");
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--input", "count.mov", "--output",
                                              "out%d.png"};
        arguments.insert(arguments.end(), c.rate.begin(), c.rate.end());
        const Outcome run = Fxrender(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Pixels> frames = LoadSequence("out");
        EXPECT_EQ(static_cast<int>(frames.size()), c.frames);
        for (int k = 0; k < static_cast<int>(frames.size()); ++k)
            EXPECT_NEAR(frames[k].At(8, 8)[0], 8 * c.sourceFrame(k), 1) << "frame " << k;
        RemoveSequence("out");
    }
}

// A clip of 10 frames (grey 20n) whose last frame is damaged decodes to 9. Those are kept; the
// run exits 0 when the whole input was asked for (a warning says where it ended) and 1 when
// --frames asked for more than there was, as with an intact clip asked for too many.
TEST_F(FxRenderGLTest, AVideoEndingEarlyKeepsTheFramesRendered) {
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                   "color=black:s=16x16:r=10:d=1,format=rgb24,geq=r='20*N':g='20*N':b='20*N'", "-c:v", "png", "ten.mov"})
                  .status, 0);
    const Outcome packets = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos", "-of",
                                 "csv=p=0", "ten.mov"});
    ASSERT_EQ(Lines(packets.out).size(), 10u) << packets.out;
    {
        std::string bytes = ReadFile(Path("ten.mov"));
        // Zeros over the start of the last frame's compressed pixels.
        const std::size_t pixels = bytes.find("IDAT", std::stoul(Lines(packets.out).back()));
        ASSERT_NE(pixels, std::string::npos);
        bytes.replace(pixels + 4, 8, std::string(8, '\0'));
        std::ofstream(Path("damaged.mov"), std::ios::binary) << bytes;
    }
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;  // standard error, whole
        int frames;
    };
    const std::vector<Case> cases = {
        {{"--input", "damaged.mov"}, 0,
         "fxrender: warning: the video damaged.mov ended at frame 9; 10 frames were asked for (--frames 9 asks for "
         "what is there); the 9 rendered are kept in out%d.png\n", 9},
        {{"--input", "damaged.mov", "--frames", "10"}, 1,
         "fxrender: error: the video damaged.mov ended at frame 9; 10 frames were asked for (--frames 9 asks for "
         "what is there); the 9 rendered are kept in out%d.png\n", 9},
        {{"--input", "ten.mov", "--duration", "1.2"}, 1,
         "fxrender: error: ten.mov has 10 frames at 10 fps; 12 frames were asked for (--frames 10 asks for what is "
         "there); the 10 rendered are kept in out%d.png\n", 10},
        {{"--input", "ten.mov", "--frames", "10"}, 0, "", 10},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--output", "out%d.png"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = Fxrender(arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back();
        EXPECT_EQ(run.err, c.message);
        const std::vector<Pixels> frames = LoadSequence("out");
        EXPECT_EQ(static_cast<int>(frames.size()), c.frames) << c.arguments.back();
        for (int k = 0; k < static_cast<int>(frames.size()); ++k)
            EXPECT_NEAR(frames[k].At(8, 8)[0], 20 * k, 1) << c.arguments.back() << ", frame " << k;
        RemoveSequence("out");
    }
}

// A shorter render into the same numbered names removes the frames numbered on from its end
// (up to the first gap), which would otherwise play on after it; other files stay.
TEST_F(FxRenderGLTest, AShorterSequenceRemovesTheOlderFramesAfterIt) {
    const auto render = [&](const std::string& frames) {
        return Fxrender({"render", "--plugin", kCopyPlugin, "--size", "16x9", "--frames", frames, "--output", "out%d.png"});
    };
    ASSERT_EQ(render("5").status, 0);
    std::ofstream(Path("out6.png")) << "after a gap";
    const Outcome shorter = render("3");
    ASSERT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(shorter.err, "fxrender: removed out3.png to out4.png, left from an earlier, longer render\n");
    EXPECT_EQ(Files(), (std::set<std::string>{"out0.png", "out1.png", "out2.png", "out6.png"}));
}

// A name with a percent sign is a numbered pattern only when no file has that very name.
TEST_F(FxRenderGLTest, AnExistingFileWithAPercentSignIsReadAsItself) {
    WritePng("50%off.png", 4, 2, std::vector<unsigned char>(4 * 2 * 4, 200));
    const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "50%off.png", "--output", "out.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Pixels out = LoadPng("out.png");
    ASSERT_EQ(out.width, 4);
    EXPECT_EQ(out.At(3, 1)[0], 200);
}

// Ctrl-C stops a render at the next frame: nothing is left, and the status is 130, as shells
// report a command stopped by SIGINT. SIGTERM (what kill, timeouts and service managers send)
// does the same with 143. The signal is sent once the output's temporary file shows the render
// under way (a background job of sh starts with SIGINT ignored; fxrender catches it itself, so
// a status of 130 from dying by the signal cannot happen here).
TEST_F(FxRenderGLTest, ASignalStopsARenderAndLeavesNothing) {
    struct Case {
        std::string signal, output;
        int status;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{{"INT", "out.png", 130, "fxrender: error: interrupted; nothing written\n"},
                                           {"TERM", "out.mp4", 143, "fxrender: error: terminated; nothing written\n"}}) {
        const Outcome run = Run({"sh", "-c",
                                 "\"$0\" \"$@\" & pid=$!; for i in $(seq 300); do ls -A | grep -q '^\\.out' && break; "
                                 "sleep 0.1; done; kill -" + c.signal + " $pid; wait $pid",
                                 kCommand, "render", "--plugin", kCopyPlugin, "--size", "16x9", "--frames", "10000000",
                                 "--output", c.output});
        EXPECT_EQ(run.status, c.status) << c.signal;
        EXPECT_EQ(run.err, c.message);
        EXPECT_TRUE(Files().empty()) << c.signal;
    }
}

// A size whose memory the process cannot have is refused before anything is drawn, with the
// estimate; here the limit is ulimit -v at 1 GB.
TEST_F(FxRenderGLTest, ASizeThatCannotFitIsRefusedWithTheEstimate) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space at start, which ulimit -v forbids";
#endif
    const Outcome run = Run({"sh", "-c", "ulimit -v 1048576; exec \"$0\" \"$@\"", kCommand, "render", "--plugin",
                             kCopyPlugin, "--size", "8192x8192", "--output", "out.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fxrender: error: --size 8192x8192 needs about 2.5 GB of memory; ulimit -v allows 1.0 GB\n");
    EXPECT_TRUE(Files().empty());
}

}  // namespace

// With standard error not a terminal, progress is a line every FXRENDER_PROGRESS_SECONDS, for
// scripts to read; 0 gives one per frame, so the lines can be checked whatever the speed.
// Without a line in the period (a long period here), nothing is printed: short renders stay quiet.
TEST_F(FxRenderGLTest, ProgressForScriptsIsALineOfFiguresEveryPeriod) {
    const std::vector<std::string> render = {"render", "--plugin", kCopyPlugin, "--size", "32x18", "--frames", "5",
                                             "--output", "out%d.png"};
    const Outcome every = Fxrender(render, {{"FXRENDER_PROGRESS_SECONDS", "0"}});
    ASSERT_EQ(every.status, 0) << every.err;
    const std::regex line(R"(progress: frame=(\d+)/5 (fps=N/A time_left=N/A|fps=[0-9]+\.[0-9] time_left=[0-9]+s))");
    const std::vector<std::string> lines = Lines(every.err);
    ASSERT_EQ(lines.size(), 5u) << every.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, line)) << lines[i];
        EXPECT_EQ(std::stoul(match[1]), i + 1) << lines[i];
        // The rate is measured from the first frame done: unknown until the second.
        EXPECT_EQ(match[2] == "fps=N/A time_left=N/A", i == 0) << lines[i];
    }
    const Outcome quiet = Fxrender(render, {{"FXRENDER_PROGRESS_SECONDS", "1000"}});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    // A period that is not a number takes the default: lines, if the run is long enough, and
    // nothing else.
    const Outcome nonsense = Fxrender(render, {{"FXRENDER_PROGRESS_SECONDS", "nonsense"}});
    ASSERT_EQ(nonsense.status, 0) << nonsense.err;
    for (const std::string& text : Lines(nonsense.err))
        EXPECT_TRUE(std::regex_match(text, line)) << text;
}

// bench's help explains every figure it prints, and the run says when its times come from a
// software renderer (as the test machine's llvmpipe is; on a GPU it must not).
TEST_F(FxRenderGLTest, BenchExplainsItsFiguresAndNamesASoftwareRenderer) {
    const Outcome help = Fxrender({"bench", "--help"});
    ASSERT_EQ(help.status, 0);
    for (const char* figure : {"median, p95", "ratio", "sections ms", "stab (", "fields (", "hist", "pre", "state (",
                               "main (", "blit (", "debris (", "instantiation", "GPU memory of the instance",
                               "textures and buffers", "llvmpipe, softpipe or swrast"})
        EXPECT_NE(help.out.find(figure), std::string::npos) << figure;

    const Outcome json = Fxrender({"bench", "--size", "32x18", "--frames", "2", "--warmup", "0", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(json.out, match, std::regex(R"re("renderer": "([^"]*)", "software_renderer": (true|false))re")))
        << json.out;
    const std::string renderer = match[1];
    const bool software = std::regex_search(renderer, std::regex("llvmpipe|softpipe|swrast"));
    EXPECT_EQ(match[2] == "true", software) << renderer;

    const Outcome text = Fxrender({"bench", "--size", "32x18", "--frames", "2", "--warmup", "0"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find("note: " + renderer + " is a software renderer: these times are the CPU's") !=
                  std::string::npos,
              software)
        << text.out;
    EXPECT_NE(text.out.find(" MB of textures and buffers"), std::string::npos) << text.out;
}

// The codec, depth and alpha each choice writes, as ffprobe reads the file back.
TEST_F(FxRenderGLTest, CodecBitsAndAlphaChoicesWriteTheFormatsAskedFor) {
    struct Case {
        std::vector<std::string> arguments;
        std::string stream;  // codec_name|pix_fmt, and alpha_mode for VP9 with alpha
    };
    const std::vector<Case> cases = {
        {{"--output", "a.mp4"}, "h264|yuv420p"},
        {{"--output", "b.mp4", "--codec", "h265"}, "hevc|yuv420p10le"},
        {{"--output", "c.mkv", "--bits", "10", "--crf", "high", "--preset", "veryslow"}, "h264|yuv420p10le"},
        {{"--output", "d.webm", "--bits", "10", "--crf", "low"}, "vp9|yuv420p10le"},
        {{"--output", "e.mov", "--codec", "prores"}, "prores|yuv422p10le"},
        {{"--output", "f.mov", "--alpha"}, "prores|yuva444p12le"},
        {{"--output", "g.webm", "--alpha"}, "vp9|yuv420p|1"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--size", "32x18", "--frames", "2"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = Fxrender(arguments);
        ASSERT_EQ(run.status, 0) << c.arguments[1] << ": " << run.err;
        const Outcome probe = Run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,pix_fmt:stream_tags=alpha_mode",
                                   "-of", "compact=p=0:nk=1", c.arguments[1]});
        EXPECT_EQ(probe.out, c.stream + "\n") << c.arguments[1];
    }
}

// --alpha keeps the plug-in's alpha and its straight colour through ProRes 4444 and VP9, read
// back by ffmpeg (VP9's alpha through libvpx, as ffmpeg's own decoder drops it). Flat 16-pixel
// blocks of known straight colour and alpha through the copy plug-in, read at their centres,
// away from 4:2:0's shared chroma: within 4 of 255 (ProRes) and 6 (VP9) for colour, 3 for alpha.
TEST_F(FxRenderGLTest, AlphaSurvivesProRes4444AndVp9Straight) {
    constexpr int kW = 64, kH = 32;
    const std::vector<std::vector<int>> blocks = {{200, 40, 40, 255}, {40, 200, 40, 160}, {40, 40, 200, 64}, {0, 0, 0, 0}};
    std::vector<unsigned char> input;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (const int c : blocks[x / 16])
                input.push_back(static_cast<unsigned char>(c));
    WritePng("in.png", kW, kH, input);
    struct Case {
        std::string output;
        std::vector<std::string> decoder;
        int colourTolerance;
    };
    for (const Case& c : std::vector<Case>{{"clip.mov", {}, 4}, {"clip.webm", {"-c:v", "libvpx-vp9"}, 6}}) {
        SCOPED_TRACE(c.output);
        const Outcome written = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "in.png", "--frames", "3",
                                          "--alpha", "--output", c.output});
        ASSERT_EQ(written.status, 0) << written.err;
        std::vector<std::string> decode = {"ffmpeg", "-v", "error"};
        decode.insert(decode.end(), c.decoder.begin(), c.decoder.end());
        decode.insert(decode.end(), {"-i", c.output, "-frames:v", "1", "-pix_fmt", "rgba", "back.png"});
        ASSERT_EQ(Run(decode).status, 0);
        const Pixels back = LoadPng("back.png");
        ASSERT_EQ(back.width, kW);
        ASSERT_EQ(back.height, kH);
        for (int b = 0; b < 4; ++b) {
            const unsigned char* pixel = back.At(b * 16 + 8, kH / 2);
            EXPECT_NEAR(pixel[3], blocks[b][3], 3) << "alpha of block " << b;
            for (int channel = 0; blocks[b][3] > 0 && channel < 3; ++channel)
                EXPECT_NEAR(pixel[channel], blocks[b][channel], c.colourTolerance)
                    << "block " << b << ", channel " << channel;
        }
        unlink(Path("back.png").c_str());
    }
}

// Choices that do not fit the output or one another are refused before anything renders.
TEST_F(FxRenderGLTest, VideoChoicesThatDoNotFitAreRefusedWithTheReason) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--output", "a.mp4", "--crf", "52"}, "--crf 52 is outside H.264's 0 to 51"},
        {{"--output", "a.webm", "--crf", "64"}, "--crf 64 is outside VP9's 0 to 63"},
        {{"--output", "a.mp4", "--crf", "best"}, "--crf needs a number (0 to 51 for H.264 and H.265, 0 to 63 for VP9) "
                                                 "or high, medium or low, not \"best\""},
        {{"--output", "a.mp4", "--codec", "av1"}, "--codec needs h264, h265, vp9 or prores, not \"av1\""},
        {{"--output", "a.mp4", "--codec", "vp9"}, "VP9 is not written in .mp4 here"},
        {{"--output", "a.webm", "--codec", "h265"}, "H.265 is not written in .webm here"},
        {{"--output", "a.mp4", "--alpha"}, "--alpha needs a .mov (ProRes 4444) or a .webm (VP9 with alpha), not a.mp4"},
        {{"--output", "a.mov", "--alpha", "--codec", "h264"}, "--alpha: H.264 has no alpha"},
        {{"--output", "a.mov", "--codec", "prores", "--crf", "20"}, "--crf does not apply to ProRes"},
        {{"--output", "a.webm", "--preset", "veryslow"}, "--preset veryslow is x264's; VP9 takes fast or small"},
        {{"--output", "a.mp4", "--preset", "quick"}, "--preset needs fast or small"},
        {{"--output", "a.mp4", "--bits", "12"}, "--bits needs 8 or 10, not \"12\""},
        {{"--output", "a.mov", "--codec", "prores", "--bits", "8"}, "--bits 8: ProRes is 10-bit"},
        {{"--output", "a.webm", "--alpha", "--bits", "10"}, "--bits 10: VP9 keeps alpha in 8 bits only"},
        {{"--output", "a.png", "--alpha"}, "--codec, --crf, --alpha and --bits are for .mp4, .mov, .mkv and .webm video, "
                                           "not a.png"},
        {{"--output", "a.gif", "--crf", "high"}, "--codec, --crf, --alpha and --bits are for .mp4, .mov, .mkv and .webm "
                                                 "video, not a.gif"},
    };
    for (const auto& [extra, message] : cases) {
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const Outcome run = Fxrender(arguments);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find("fxrender: error: " + message), std::string::npos) << "expected: " << message
                                                                                   << "\ngot: " << run.err;
        EXPECT_TRUE(Files().empty()) << message;
    }
}

// A PQ clip (BT.2020, tagged as ffmpeg tags it) is tone-mapped to BT.709 as it is decoded. Two
// flat grey patches, of 100 and 1000 nits (PQ code values 0.5081 and 0.7518, limited-range
// 10-bit), made linear with 100 nits as 1, Hable's curve with a 1000-nit peak, then BT.709's
// display gamma (2.4): 100 nits gives (hable(1) / hable(10))^(1/2.4) = 0.6158, 157 of 255,
// and 1000 nits the peak, 255. Read as standard range they would be about 130 and 192.
TEST_F(FxRenderGLTest, PqInputIsToneMappedToBt709) {
    constexpr int kW = 64, kH = 32;
    std::string yuv;
    const auto put = [&yuv](int value) {
        yuv += static_cast<char>(value & 0xFF);
        yuv += static_cast<char>(value >> 8);
    };
    for (int frame = 0; frame < 2; ++frame) {
        for (int i = 0; i < kW * kH; ++i)
            put(i % kW < kW / 2 ? 509 : 723);
        for (int i = 0; i < kW * kH / 2; ++i)
            put(512);
    }
    std::ofstream(Path("pq.yuv"), std::ios::binary) << yuv;
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p10le", "-s", "64x32", "-framerate",
                   "10", "-i", "pq.yuv", "-c:v", "ffv1", "-color_trc", "smpte2084", "-color_primaries", "bt2020",
                   "-colorspace", "bt2020nc", "-color_range", "tv", "pq.mkv"})
                  .status,
              0);
    const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "pq.mkv", "--output", "out.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "fxrender: pq.mkv is HDR (PQ): tone-mapped to BT.709 standard range\n");
    const Pixels out = LoadPng("out.png");
    ASSERT_EQ(out.width, kW);
    const auto hable = [](double x) {
        const double a = 0.15, b = 0.50, c = 0.10, d = 0.20, e = 0.02, f = 0.30;
        return (x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f) - e / f;
    };
    const int expected100 = static_cast<int>(std::lround(255.0 * std::pow(hable(1.0) / hable(10.0), 1.0 / 2.4)));
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(out.At(kW / 4, kH / 2)[channel], expected100, 3) << "100 nits, channel " << channel;
        EXPECT_NEAR(out.At(3 * kW / 4, kH / 2)[channel], 255, 3) << "1000 nits, channel " << channel;
    }
}

// A batch: each input into the output its {name} makes, the broken clip reported while the
// others are rendered, progress lines tagged with the clip, and exit status 1 for the failure.
TEST_F(FxRenderGLTest, ABatchWithOneBrokenClipRendersTheOthersAndFails) {
    WritePng("red.png", 8, 4, std::vector<unsigned char>(8 * 4 * 4, 200));
    std::ofstream(Path("broken.mp4")) << "not a video";
    WritePng("blue.png", 8, 4, std::vector<unsigned char>(8 * 4 * 4, 90));
    const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--frames", "2", "--output", "{name}-film.png",
                                  "red.png", "broken.mp4", "blue.png"},
                                 {{"FXRENDER_PROGRESS_SECONDS", "0"}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NEAR(LoadPng("red-film.png").At(1, 1)[0], 200, 1);  // through premultiplied alpha and back
    EXPECT_NEAR(LoadPng("blue-film.png").At(1, 1)[0], 90, 1);
    EXPECT_EQ(Files().count("broken-film.png"), 0u);
    EXPECT_NE(run.err.find("fxrender: error: cannot decode broken.mp4"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("fxrender: clip 2/3 (broken.mp4) failed; going on"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("progress: clip=3/3 frame=2/2 "), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("fxrender: batch: 2 of 3 clips rendered; failed: broken.mp4\n"), std::string::npos) << run.out;

    const Outcome good = Fxrender({"render", "--plugin", kCopyPlugin, "--output", "{name}-again.png", "red.png", "blue.png"});
    EXPECT_EQ(good.status, 0) << good.err;
    for (const auto& [arguments, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--output", "out.png", "red.png", "blue.png"}, "several inputs need {name} in --output"},
             {{"--output", "{name}.png", "--input", "red.png", "blue.png"}, "give --input IN for one input, or the inputs"}}) {
        std::vector<std::string> all = {"render", "--plugin", kCopyPlugin};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const Outcome refused = Fxrender(all);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
    }
}
