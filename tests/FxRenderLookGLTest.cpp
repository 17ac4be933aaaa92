// Look files: a set of control values as text, read by render, sweep, play and bench, printed
// as a starting file by info --look, and a few shipped in looks/.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>

#include <fstream>
#include <string>
#include <vector>

#include "tests/FxRenderFixture.h"

namespace {

using namespace fxrender_test;

class FxRenderLookGLTest : public FxRenderGLTest {
protected:
    void WriteText(const std::string& name, const std::string& text) { std::ofstream(Path(name)) << text; }

    // The first and last "frame N: ..." lines of a --print-params render of `frames` frames.
    std::vector<std::string> PrintedParameters(const std::vector<std::string>& extra, int frames = 3) {
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--size", "8x8", "--frames",
                                              std::to_string(frames), "--output", "out.png", "--print-params"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const Outcome run = Fxrender(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        unlink(Path("out.png").c_str());
        const std::vector<std::string> lines = Lines(run.out);
        if (lines.size() < 2)
            return lines;
        return {lines.at(0), lines.at(lines.size() - 2)};  // the summary line comes last
    }
};

// The look's values reach the plug-in by name, display name, label and ramp, comments and
// blank lines aside; --set overrides a value of the look, whichever comes first on the line.
TEST_F(FxRenderLookGLTest, ALookSetsControlsAndSetOverridesIt) {
    WriteText("mine.look",
              "# my look\n"
              "\n"
              "  Amount copy = 0.25   # by its display name\n"
              "choice=Third\n"
              "Wide_Range = 0..2\n"
              "Label = a#b\n");
    EXPECT_EQ(PrintedParameters({"--look", "mine.look"}),
              (std::vector<std::string>{"frame 0: Amount=0.250000 Choice=Third Label=a#b Wide_Range=0.000000",
                                        "frame 2: Amount=0.250000 Choice=Third Label=a#b Wide_Range=2.000000"}));
    EXPECT_EQ(PrintedParameters({"--set", "Amount=0.75", "--look", "mine.look", "--set", "Wide_Range=1"}),
              (std::vector<std::string>{"frame 0: Amount=0.750000 Choice=Third Label=a#b Wide_Range=1.000000",
                                        "frame 2: Amount=0.750000 Choice=Third Label=a#b Wide_Range=1.000000"}));
}

// A bad line names the file, the line and what is wrong, in one line, and nothing is written;
// the same in every command that takes a look.
TEST_F(FxRenderLookGLTest, ABadLineNamesTheFileAndTheLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"Amount = 0.5\nChoice Third\n", "bad.look:2: a look line is Name = value, not \"Choice Third\""},
        {"# nothing\nAmount =\n", "bad.look:2: a look line is Name = value, not \"Amount =\""},
        {"Amount = 0.5\n\nAmont = 0.5\n",
         "bad.look:3: unknown parameter \"Amont\"; valid: Amount, Choice, Label, Wide_Range (or a number 0..3)"},
        {"Choice = Fourth\n", "bad.look:1: unknown option \"Fourth\" for Choice; valid: First, Second, Third (or an index 0..2)"},
        {"Wide_Range = 0..3\n", "bad.look:1: value 3 for Wide_Range is outside its range 0 .. 2"},
        {"Amount = 0.1\nChoice = First\namount = 0.2\n", "bad.look:3: amount is set again (first on line 1)"},
    };
    for (const Case& c : cases) {
        WriteText("bad.look", c.text);
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"render", "--output", "out.png", "--size", "8x8"},
                                                   {"sweep", "--param", "Amount", "--output", "s.png", "--size", "8x8"},
                                                   {"bench", "--size", "8x8", "--frames", "1", "--warmup", "0"}}) {
            std::vector<std::string> arguments = command;
            arguments.insert(arguments.end(), {"--plugin", kCopyPlugin, "--look", "bad.look"});
            const Outcome run = Fxrender(arguments);
            EXPECT_EQ(run.status, 1) << command[0] << ": " << c.message;
            EXPECT_EQ(run.err, "fxrender: error: " + c.message + "\n") << command[0];
            EXPECT_EQ(Files(), (std::set<std::string>{"bad.look"})) << command[0];
        }
    }
    const Outcome missing = Fxrender({"render", "--plugin", kCopyPlugin, "--look", "none.look", "--output", "out.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "fxrender: error: cannot read the look none.look: No such file or directory\n");
}

// info --look prints every control at its default as a look that reads back as those very
// values, for the fixture and for the product (whose option labels hold spaces, brackets and %).
TEST_F(FxRenderLookGLTest, InfoLookPrintsTheDefaultsAsALookThatReadsBack) {
    const Outcome copy = Fxrender({"info", kCopyPlugin, "--look"});
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(copy.out.rfind("# Copy Fixture: every control at its default.", 0), 0u) << copy.out;
    WriteText("defaults.look", copy.out);
    EXPECT_EQ(PrintedParameters({"--look", "defaults.look"}, 1).at(0),
              "frame 0: Amount=0.500000 Choice=Second Label=copy Wide_Range=1.500000");

    const Outcome product = Fxrender({"info", "--look"});
    ASSERT_EQ(product.status, 0) << product.err;
    EXPECT_NE(product.out.find("\nRender_Scale = Auto "), std::string::npos) << product.out;
    WriteText("product.look", product.out);
    const Outcome listed = Fxrender({"render", "--look", "product.look", "--size", "32x18", "--frames", "1",
                                     "--output", "out.png", "--print-params"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Every control printed as the plug-in reports it, each equal to its default.
    const Outcome defaults = Fxrender({"render", "--size", "32x18", "--frames", "1", "--output", "out.png",
                                       "--print-params"});
    ASSERT_EQ(defaults.status, 0) << defaults.err;
    EXPECT_EQ(Lines(listed.out).at(0), Lines(defaults.out).at(0));
}

// In play, s saves the values away from their defaults as a look (to --save-look, else the
// first free look-N.look, named on standard output), and leaving prints them as a look and as
// --set flags; the saved look renders those values again.
TEST_F(FxRenderLookGLTest, PlaySavesTheValuesAsALookAndPrintsThemOnLeaving) {
    ASSERT_EQ(Run({"sh", "-c", "command -v xvfb-run"}).status, 0) << "xvfb-run is missing (scripts/install-deps)";
    // Amount up a step (to 0.55), then Choice (the next control) up to Third; Label is text.
    const Outcome run = Run({"xvfb-run", "-a", "-s", "-screen 0 640x480x24", kCommand, "play", "--plugin", kCopyPlugin,
                             "--size", "16x9", "--frames", "6", "--set", "Label=two words", "--script",
                             "right down right s none s", "--save-look", "saved.look"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string look = "Amount = 0.55\nChoice = Third\nLabel = two words\n";
    EXPECT_EQ(ReadFile(Path("saved.look")), "# Saved by fxrender play: the controls away from their defaults.\n" + look);
    EXPECT_NE(run.out.find("fxrender play: saved the look to saved.look\n"), std::string::npos) << run.out;
    const std::string leaving = "fxrender play: the values as a look:\n" + look +
                                "fxrender play: as --set flags: --set Amount=0.55 --set Choice=Third "
                                "--set 'Label=two words'\n";
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), leaving.size())), leaving) << run.out;
    EXPECT_EQ(PrintedParameters({"--look", "saved.look"}, 1).at(0),
              "frame 0: Amount=0.550000 Choice=Third Label=two words");

    // Without --save-look the name is the first free one.
    std::ofstream(Path("look-1.look")) << "taken";
    const Outcome unnamed = Run({"xvfb-run", "-a", "-s", "-screen 0 640x480x24", kCommand, "play", "--plugin",
                                 kCopyPlugin, "--size", "16x9", "--frames", "2", "--script", "s"});
    ASSERT_EQ(unnamed.status, 0) << unnamed.err;
    EXPECT_NE(unnamed.out.find("fxrender play: saved the look to look-2.look\n"), std::string::npos) << unnamed.out;
    EXPECT_NE(unnamed.out.find("fxrender play: every control at its default\n"), std::string::npos) << unnamed.out;
    EXPECT_EQ(ReadFile(Path("look-1.look")), "taken");
}

// The looks that ship in looks/ read without a fault against the product and render.
TEST_F(FxRenderLookGLTest, ShippedLooksRender) {
    const std::string folder = std::string(FX_SOURCE_DIR) + "/looks";
    std::vector<std::string> looks;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name).size() > 5 &&
                std::string(entry->d_name).rfind(".look") == std::string(entry->d_name).size() - 5)
                looks.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    ASSERT_GE(looks.size(), 3u);
    for (const std::string& look : looks) {
        const Outcome run = Fxrender({"render", "--look", look, "--size", "64x36", "--frames", "2", "--output", "out.png"});
        EXPECT_EQ(run.status, 0) << look << ": " << run.err;
        EXPECT_EQ(run.err, "") << look;
        unlink(Path("out.png").c_str());
    }
}

}  // namespace
