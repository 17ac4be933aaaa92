// fxrender with clips as people bring them: sound that must come through, variable and
// rational frame rates, sections and stills cut from them, inputs that must never be
// overwritten, sequences with gaps, and the ways a run is stopped or mistyped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/FxRenderFixture.h"

namespace {

using namespace fxrender_test;

class FxRenderClipsGLTest : public FxRenderGLTest {
protected:
    // What ffprobe says of one stream ("a:0", "v:0") of a file: "name=value" lines as a map.
    std::map<std::string, std::string> Stream(const std::string& file, const std::string& stream,
                                              const std::string& entries) {
        const Outcome probe = Run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                   "stream=" + entries, "-of", "default=noprint_wrappers=1", file});
        std::map<std::string, std::string> fields;
        for (const std::string& line : Lines(probe.out))
            if (line.find('=') != std::string::npos)
                fields[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return fields;
    }

    // The sound of a file decoded: its length in seconds and mean level in dB (ffmpeg's
    // volumedetect, which counts the samples of every channel).
    struct Level {
        double seconds = -1.0;
        double meanDb = 0.0;
    };
    Level Measure(const std::string& file) {
        const Outcome run =
            Run({"ffmpeg", "-hide_banner", "-nostdin", "-i", file, "-map", "0:a:0", "-af", "volumedetect", "-f", "null", "-"});
        std::smatch samples, mean;
        const auto info = Stream(file, "a:0", "sample_rate,channels");
        Level level;
        if (std::regex_search(run.err, samples, std::regex("n_samples: ([0-9]+)")) &&
            std::regex_search(run.err, mean, std::regex("mean_volume: (-?[0-9.]+) dB")) && !info.empty()) {
            level.seconds = std::stod(samples[1]) / std::stod(info.at("channels")) / std::stod(info.at("sample_rate"));
            level.meanDb = std::stod(mean[1]);
        }
        return level;
    }

    // Every file of the folder with its bytes, to prove a refused run changed nothing.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> contents;
        for (const std::string& name : Files()) {
            struct stat status {};
            lstat(Path(name).c_str(), &status);
            contents[name] = ReadFile(Path(name)) + "@" + std::to_string(status.st_mtim.tv_sec) + "." +
                             std::to_string(status.st_mtim.tv_nsec) + "/" + std::to_string(status.st_ino);
        }
        return contents;
    }

    // A variable-rate clip: 70 frames in 3 s, 30 fps for a second, 10 for one, 30 again; frame
    // n is grey 3n. Its frames' starts in seconds (none when ffmpeg failed).
    std::vector<double> MakeVariableRateClip(const std::string& name) {
        const Outcome made = Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                  "color=black:s=16x16:r=30,format=rgb24,geq=r='3*N':g='3*N':b='3*N',trim=end_frame=70,"
                                  "setpts='if(lt(N,30),N/30,if(lt(N,40),1+(N-30)/10,2+(N-40)/30))/TB'",
                                  "-fps_mode", "passthrough", "-c:v", "png", "-video_track_timescale", "30000", name});
        std::vector<double> starts;
        for (int n = 0; n < 70 && made.status == 0; ++n)
            starts.push_back(n < 30 ? n / 30.0 : n < 40 ? 1.0 + (n - 30) / 10.0 : 2.0 + (n - 40) / 30.0);
        return starts;
    }
    // The input frame shown at `seconds`: the last to start by then.
    static int ShownAt(const std::vector<double>& starts, double seconds) {
        int frame = 0;
        while (frame + 1 < static_cast<int>(starts.size()) && starts[frame + 1] <= seconds + 1e-9)
            ++frame;
        return frame;
    }

    // How far apart two pictures of one size are: the mean difference of their channels (in
    // 1/255) and the share of channels more than 3/255 apart. Different sizes are far apart.
    struct Difference {
        double mean = 255.0;
        double beyond = 1.0;
    };
    static Difference Compare(const Pixels& a, const Pixels& b) {
        Difference difference;
        if (a.width == 0 || a.width != b.width || a.height != b.height)
            return difference;
        double sum = 0.0;
        std::size_t beyond = 0;
        for (std::size_t i = 0; i < a.rgba.size(); ++i) {
            const int apart = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
            sum += apart;
            beyond += apart > 3;
        }
        difference.mean = sum / double(a.rgba.size());
        difference.beyond = double(beyond) / double(a.rgba.size());
        return difference;
    }

    // 2 s of flat grey at 25 fps with a 440 Hz tone, its sound in `codec`.
    void MakeToneClip(const std::string& name, const std::vector<std::string>& codec) {
        std::vector<std::string> arguments = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=gray:s=32x32:r=25:d=2",
                                              "-f", "lavfi", "-i", "sine=f=440:d=2:sample_rate=48000", "-c:v",
                                              "libx264", "-pix_fmt", "yuv420p", "-shortest"};
        arguments.insert(arguments.end(), codec.begin(), codec.end());
        arguments.push_back(name);
        ASSERT_EQ(Run(arguments).status, 0) << name;
    }
};

// A clip's sound comes into every video output that can hold it, cut to the frames rendered
// whatever the output's rate: its length is the video's within one frame, it starts with the
// first frame (within one), and its level is the input's (within 0.5 dB). It is copied where
// the container takes the codec and encoded where not; the line before rendering says which.
// In late.mkv the picture starts 0.5 s into the sound, which is silent until then: cut from
// the first frame, the output's sound is all tone (from 0 it would be 3 dB quieter).
TEST_F(FxRenderClipsGLTest, SoundComesThroughCutToTheFramesRendered) {
    MakeToneClip("tone.mp4", {"-c:a", "aac"});
    MakeToneClip("tone.mov", {"-c:a", "pcm_s16le"});
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-itsoffset", "0.5", "-f", "lavfi", "-i", "color=gray:s=32x32:r=25:d=2",
                   "-f", "lavfi", "-i", "sine=f=440:d=2.5:sample_rate=48000,volume=enable='lt(t,0.5)':volume=0",
                   "-fps_mode", "passthrough", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "late.mkv"})
                  .status, 0);
    const Level source = Measure("tone.mp4");
    ASSERT_NEAR(source.seconds, 2.0, 0.05);
    struct Case {
        std::string input, output;
        std::vector<std::string> length;
        double videoSeconds;
        std::string codec, said;
    };
    const std::vector<Case> cases = {
        {"tone.mp4", "out.mp4", {"--frames", "30", "--fps", "30"}, 1.0, "aac", "sound copied (aac)"},
        {"tone.mp4", "out.webm", {"--duration", "1.5"}, 1.5, "opus", "sound encoded to Opus (from aac)"},
        {"tone.mov", "out.mp4", {"--frames", "20"}, 0.8, "aac", "sound encoded to AAC (from pcm_s16le)"},
        {"tone.mp4", "out.mkv", {"--frames", "24", "--fps", "24000/1001"}, 24 * 1001 / 24000.0, "aac",
         "sound copied (aac)"},
        {"tone.mov", "out.mov", {"--frames", "10", "--fps", "12"}, 10 / 12.0, "pcm_s16le",
         "sound copied (pcm_s16le)"},
        {"late.mkv", "out.mp4", {"--frames", "25"}, 1.0, "aac", "sound copied (aac)"},
        {"late.mkv", "out.webm", {"--frames", "25"}, 1.0, "opus", "sound encoded to Opus (from aac)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output + " " + c.length[1]);
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--input", c.input, "--output", c.output};
        arguments.insert(arguments.end(), c.length.begin(), c.length.end());
        const Outcome run = Fxrender(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find("; " + c.said + "\n"), std::string::npos) << run.out;
        const auto video = Stream(c.output, "v:0", "start_time,r_frame_rate");
        const auto sound = Stream(c.output, "a:0", "codec_name,start_time");
        EXPECT_EQ(sound.count("codec_name") ? sound.at("codec_name") : "none", c.codec);
        const double frame = c.videoSeconds / std::stod(c.length[1]);
        const Level level = Measure(c.output);
        EXPECT_NEAR(level.seconds, c.videoSeconds, frame);
        EXPECT_NEAR(level.meanDb, source.meanDb, 0.5);
        EXPECT_NEAR(std::stod(sound.at("start_time")), std::stod(video.at("start_time")), frame);
        unlink(Path(c.output).c_str());
    }

    // Outputs without sound, and inputs without it: said (or not) and no warning.
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=gray:s=32x32:r=25:d=1", "-c:v", "png", "mute.mov"})
                  .status, 0);
    struct Silent {
        std::vector<std::string> arguments;
        std::string said;  // empty: no word of sound
    };
    const std::vector<Silent> silent = {
        {{"--input", "tone.mp4", "--output", "out.mp4", "--no-audio"}, "; sound left out (--no-audio)\n"},
        {{"--input", "tone.mp4", "--output", "out.gif"}, "; sound not kept: a GIF holds no sound\n"},
        {{"--input", "tone.mp4", "--output", "out%d.png"}, "; sound not kept: a PNG sequence holds no sound\n"},
        {{"--input", "mute.mov", "--output", "out.mp4"}, ""},
        {{"--output", "out.mp4", "--size", "32x18"}, ""},
    };
    for (const Silent& c : silent) {
        SCOPED_TRACE(c.arguments[1] + " -> " + c.arguments[3]);
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--frames", "5"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = Fxrender(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (c.said.empty()) {
            EXPECT_EQ(run.out.find("sound"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        }
        if (c.arguments[3] == "out.mp4") {
            EXPECT_TRUE(Stream("out.mp4", "a", "codec_name").empty());
        }
        for (const std::string& name : Files())
            if (name.rfind("out", 0) == 0)
                unlink(Path(name).c_str());
    }
}

// Ten channels of PCM: MP4's AAC takes at most eight, so the sound is left out with a warning
// saying why and the video is still written; MKV copies all ten.
TEST_F(FxRenderClipsGLTest, SoundThatCannotBeCarriedIsWarnedAndTheVideoKept) {
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=gray:s=32x32:r=25:d=1", "-f", "lavfi", "-i",
                   "sine=f=440:d=1", "-filter_complex",
                   "[1:a]asplit=10[a0][a1][a2][a3][a4][a5][a6][a7][a8][a9];"
                   "[a0][a1][a2][a3][a4][a5][a6][a7][a8][a9]amerge=inputs=10[a]",
                   "-map", "0:v", "-map", "[a]", "-c:v", "png", "-c:a", "pcm_s16le", "many.mov"})
                  .status, 0);
    const Outcome mp4 = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "many.mov", "--output", "out.mp4"});
    ASSERT_EQ(mp4.status, 0) << mp4.err;
    EXPECT_EQ(mp4.err, "fxrender: warning: the sound of many.mov is not kept: it has 10 channels, and AAC in MP4/MOV "
                       "takes at most 8 (write .mkv to keep them)\n");
    EXPECT_EQ(Stream("out.mp4", "v:0", "nb_frames").at("nb_frames"), "25");
    EXPECT_TRUE(Stream("out.mp4", "a", "codec_name").empty());
    const Outcome mkv = Fxrender({"render", "--plugin", kCopyPlugin, "--input", "many.mov", "--output", "out.mkv"});
    ASSERT_EQ(mkv.status, 0) << mkv.err;
    EXPECT_EQ(mkv.err, "");
    EXPECT_EQ(Stream("out.mkv", "a:0", "channels").at("channels"), "10");
}

// A variable-rate clip as phones write them: 70 frames over 3 s, 30 fps for a second, then
// 10, then 30 again, frame n grey 3n. Each output frame, at any constant rate, shows the
// input frame that had started by its time (the default rate is the average, 70/3).
TEST_F(FxRenderClipsGLTest, AVariableRateClipShowsTheFrameOfEachTime) {
    const std::vector<double> starts = MakeVariableRateClip("vfr.mov");
    ASSERT_EQ(starts.size(), 70u);
    struct Case {
        std::vector<std::string> rate;
        double fps;
        int frames;
    };
    for (const Case& c : std::vector<Case>{
             {{}, 70.0 / 3.0, 70}, {{"--fps", "30"}, 30.0, 90}, {{"--fps", "10"}, 10.0, 30}, {{"--fps", "50"}, 50.0, 150}}) {
        SCOPED_TRACE(c.fps);
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--input", "vfr.mov", "--output",
                                              "out%d.png"};
        arguments.insert(arguments.end(), c.rate.begin(), c.rate.end());
        const Outcome run = Fxrender(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("fxrender: vfr.mov: 70 frames in 3 s at a variable rate (23.33 fps on average)"),
                  std::string::npos)
            << run.out;
        const std::vector<Pixels> frames = LoadSequence("out");
        ASSERT_EQ(static_cast<int>(frames.size()), c.frames);
        int wrong = 0;
        for (int k = 0; k < c.frames; ++k)
            wrong += std::abs(frames[k].At(8, 8)[0] - 3 * ShownAt(starts, k / c.fps)) > 1;
        EXPECT_EQ(wrong, 0);
        RemoveSequence("out");
    }
}

// Rates as video files declare them stay exact: a 29.97 clip renders at 30000/1001, and
// --fps takes 24000/1001 (and 29.97, which is 2997/100).
TEST_F(FxRenderClipsGLTest, RationalRatesComeOutExactly) {
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=32x32:r=30000/1001:d=1", "-c:v", "libx264",
                   "-pix_fmt", "yuv420p", "ntsc.mp4"})
                  .status, 0);
    struct Case {
        std::vector<std::string> rate;
        std::string written;
        std::string frames;
    };
    for (const Case& c : std::vector<Case>{{{}, "30000/1001", "30"},
                                           {{"--fps", "24000/1001"}, "24000/1001", "24"},
                                           {{"--fps", "29.97"}, "2997/100", "30"}}) {
        SCOPED_TRACE(c.written);
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--input", "ntsc.mp4", "--output",
                                              "out.mp4"};
        arguments.insert(arguments.end(), c.rate.begin(), c.rate.end());
        const Outcome run = Fxrender(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto video = Stream("out.mp4", "v:0", "r_frame_rate,avg_frame_rate,nb_frames");
        EXPECT_EQ(video.at("r_frame_rate"), c.written);
        EXPECT_EQ(video.at("avg_frame_rate"), c.written);
        EXPECT_EQ(video.at("nb_frames"), c.frames);
        unlink(Path("out.mp4").c_str());
    }
}

// An output that would replace a file of the input is refused before anything is written,
// whatever path or link names it: the folder is byte for byte and time for time as it was.
TEST_F(FxRenderClipsGLTest, AnOutputThatIsTheInputIsRefusedAndNothingChanges) {
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=gray:s=16x16:r=10:d=1", "-c:v", "png", "same.mov"})
                  .status, 0);
    ASSERT_EQ(symlink("same.mov", Path("link.mov").c_str()), 0);
    ASSERT_EQ(link(Path("same.mov").c_str(), Path("hard.mov").c_str()), 0);
    ASSERT_EQ(mkdir(Path("seq").c_str(), 0755), 0);
    for (int frame = 0; frame < 12; ++frame)
        WritePng("seq/img" + std::string(frame < 10 ? "00" : "0") + std::to_string(frame) + ".png", 4, 4,
                 std::vector<unsigned char>(4 * 4 * 4, static_cast<unsigned char>(20 * frame)));
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string again = "; name another output (nothing was written)";
    const std::vector<Case> cases = {
        {{"--input", "same.mov", "--output", "same.mov"}, "--output same.mov is the input same.mov (the same file)" + again},
        {{"--input", "same.mov", "--output", "./seq/../same.mov"},
         "--output ./seq/../same.mov is the input same.mov (the same file)" + again},
        {{"--input", "same.mov", "--output", "link.mov"}, "--output link.mov is the input same.mov (the same file)" + again},
        {{"--input", "link.mov", "--output", "hard.mov"}, "--output hard.mov is the input link.mov (the same file)" + again},
        {{"--input", "same.mov", "--output", "out.png", "--sheet", "hard.mov"},
         "--sheet hard.mov is the input same.mov (the same file); name another sheet (nothing was written)"},
        {{"--input", "seq/img%03d.png", "--output", "seq/img007.png"},
         "--output seq/img007.png is a frame of the input seq/img%03d.png" + again},
        {{"--input", "seq/img%03d.png", "--output", "seq/img%03d.png", "--frames", "10"},
         "--output seq/img%03d.png names seq/img000.png, a frame of the input seq/img%03d.png" + again},
        // Frames 0 to 9 are new names (img00.png ...), but img010.png, a frame of the input,
        // follows them as if left by an earlier render.
        {{"--input", "seq/img%03d.png", "--output", "seq/img0%d.png", "--frames", "10"},
         "--output seq/img0%d.png names seq/img010.png, a frame of the input seq/img%03d.png" + again},
    };
    const auto before = Snapshot();
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome run = Fxrender(arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, "fxrender: error: " + c.message + "\n");
        EXPECT_EQ(Snapshot(), before) << c.message;
    }
    // A sweep's sheet is refused the same way.
    const Outcome sweep = Fxrender({"sweep", "--plugin", kCopyPlugin, "--param", "Amount", "--input",
                                    "seq/img%03d.png", "--output", "seq/img001.png"});
    EXPECT_EQ(sweep.status, 1);
    EXPECT_EQ(sweep.err, "fxrender: error: --output seq/img001.png is a frame of the input seq/img%03d.png; "
                         "name another sheet (nothing was written)\n");
    EXPECT_EQ(Snapshot(), before);
    for (int frame = 0; frame < 12; ++frame)
        unlink(Path("seq/img" + std::string(frame < 10 ? "00" : "0") + std::to_string(frame) + ".png").c_str());
    rmdir(Path("seq").c_str());
}

// Frames after a shorter render's last are removed only when fxrender wrote them (its PNGs
// carry its mark); a picture of someone else's there stops the removal and is named.
TEST_F(FxRenderClipsGLTest, StaleFramesAreRemovedOnlyWhenFxrenderWroteThem) {
    const auto render = [&](const std::string& frames) {
        return Fxrender({"render", "--plugin", kCopyPlugin, "--size", "16x9", "--frames", frames, "--output", "out%d.png"});
    };
    ASSERT_EQ(render("6").status, 0);
    WritePng("out4.png", 2, 2, std::vector<unsigned char>(2 * 2 * 4, 90));
    const Outcome shorter = render("2");
    ASSERT_EQ(shorter.status, 0) << shorter.err;
    EXPECT_EQ(shorter.err, "fxrender: removed out2.png to out3.png, left from an earlier, longer render\n"
                           "fxrender: warning: out4.png follows the frames written but fxrender did not write it: "
                           "left as it is\n");
    EXPECT_EQ(Files(), (std::set<std::string>{"out0.png", "out1.png", "out4.png", "out5.png"}));
    EXPECT_EQ(LoadPng("out4.png").width, 2);
}

// A sequence with a missing frame ends there, as a damaged video ends early: the frames before
// it are kept, the message names the missing file and the frames rendered, and the run fails
// only when --frames asked for more than there was.
TEST_F(FxRenderClipsGLTest, AGapInASequenceEndsTheInputWithAWarning) {
    for (int frame : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13}) {
        std::vector<unsigned char> grey(4 * 4 * 4, 255);  // opaque
        for (std::size_t i = 0; i < grey.size(); ++i)
            if (i % 4 != 3)
                grey[i] = static_cast<unsigned char>(15 * frame);
        WritePng("in" + std::to_string(frame) + ".png", 4, 4, grey);
    }
    const std::string ended = "the sequence in%d.png ends at the missing in10.png (frames up to in13.png follow it)";
    struct Case {
        std::vector<std::string> length;
        int status;
        std::string message;
        int frames;
    };
    const std::vector<Case> cases = {
        {{}, 0,
         "fxrender: warning: " + ended +
             "; 14 frames were asked for (--frames 10 asks for what is there); the 10 rendered are kept in out%d.png\n",
         10},
        {{"--frames", "12"}, 1,
         "fxrender: error: " + ended +
             "; 12 frames were asked for (--frames 10 asks for what is there); the 10 rendered are kept in out%d.png\n",
         10},
        {{"--frames", "8"}, 0, "", 8},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--input", "in%d.png", "--output",
                                              "out%d.png"};
        arguments.insert(arguments.end(), c.length.begin(), c.length.end());
        const Outcome run = Fxrender(arguments);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_EQ(run.err, c.message);
        const std::vector<Pixels> frames = LoadSequence("out");
        ASSERT_EQ(static_cast<int>(frames.size()), c.frames);
        for (int k = 0; k < c.frames; ++k)
            EXPECT_EQ(frames[k].At(1, 1)[0], 15 * k) << "frame " << k;
        RemoveSequence("out");
    }
}

// An option that takes one value, given twice, is a mistake (which one was meant?), not a
// silent replacement; --set adds up as before.
TEST_F(FxRenderClipsGLTest, AnOptionGivenTwiceIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"render", "--input", "a.mp4", "--output", "x.png", "--input", "b.mp4"},
         "--input is given twice (\"a.mp4\", then \"b.mp4\"); give it once"},
        {{"render", "--output", "x.png", "--output=y.png"}, "--output is given twice (\"x.png\", then \"y.png\"); give it once"},
        {{"render", "--output", "x.png", "--fps", "30", "--fps", "30"}, "--fps is given twice (\"30\", then \"30\"); give it once"},
        {{"sweep", "--param", "Mix", "--output", "s.png", "--param", "Grain"},
         "--param is given twice (\"Mix\", then \"Grain\"); give it once"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin() + 1, {"--plugin", kCopyPlugin});
        const Outcome run = Fxrender(arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err, "fxrender: error: " + c.message + " (fxrender help lists the options)\n");
    }
    EXPECT_TRUE(Files().empty());
}

// What the encoders cannot take is said before rendering. An odd size in H.264 is padded to
// even, with both sizes said; VP9 keeps the odd size, and says nothing. A frame too large for
// ffmpeg is refused with the limit and a size that fits, before anything is drawn.
TEST_F(FxRenderClipsGLTest, SizesTheEncodersCannotTakeAreSaidBeforeRendering) {
    const Outcome mp4 = Fxrender({"render", "--plugin", kCopyPlugin, "--size", "31x17", "--frames", "2", "--output", "out.mp4"});
    ASSERT_EQ(mp4.status, 0) << mp4.err;
    EXPECT_EQ(Lines(mp4.out).at(0),
              "fxrender: out.mp4 is 32x18: H.264 in 4:2:0 takes even sizes, so the 31x17 frames are padded black");
    const auto video = Stream("out.mp4", "v:0", "width,height");
    EXPECT_EQ(video.at("width") + "x" + video.at("height"), "32x18");
    const Outcome webm = Fxrender({"render", "--plugin", kCopyPlugin, "--size", "31x17", "--frames", "2", "--output", "out.webm"});
    ASSERT_EQ(webm.status, 0) << webm.err;
    EXPECT_EQ(Lines(webm.out).size(), 1u) << webm.out;
    unlink(Path("out.mp4").c_str());
    unlink(Path("out.webm").c_str());

    struct Case {
        std::string size, output, fits;
    };
    for (const Case& c : std::vector<Case>{{"16384x16384", "out.mp4", "16384x16128"},
                                           {"16383x16300", "out.webm", "16383x16128"},
                                           {"16384x16300", "out.gif", "16384x16128"}}) {
        const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--size", c.size, "--output", c.output});
        EXPECT_EQ(run.status, 1) << c.output;
        EXPECT_EQ(run.err, "fxrender: error: " + c.output + " cannot be " + c.size +
                               ": ffmpeg takes video frames only while (width + 128) x (height + 128) stays below "
                               "268435456 (" + c.fits + " fits)\n");
        EXPECT_TRUE(Files().empty()) << c.output;
    }
}

}  // namespace

// A section of a moving clip through the product (its clock on host time, so its film grain
// changes every frame) looks as it does inside the whole render: its frames get the host
// times of the whole render, and the lead-in gives the effect's memories (motion, flicker,
// grain) a past. Memories longer than the lead-in leave a trace: measured at 96x54, a mean
// of 0.006/255 over the channels and 0.04% of them more than 3/255 apart on the first frame
// (nothing by the fourth), where the same frame without a lead-in is 0.09/255 and 0.2% apart.
// The test allows 0.03/255 and 0.5%.
// A still at a time is that frame of the render; a JPEG still is it composited over black.
TEST_F(FxRenderClipsGLTest, ASectionLooksAsInsideTheWholeRender) {
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x54:rate=25:duration=3", "-c:v",
                   "libx264", "-g", "30", "-pix_fmt", "yuv420p", "moving.mp4"})
                  .status, 0);
    constexpr int kFirst = 50, kLength = 5;  // 2 s at 25 fps, 0.2 s long
    ASSERT_EQ(Fxrender({"render", "--input", "moving.mp4", "--output", "whole%d.png", "--frames",
                        std::to_string(kFirst + kLength)})
                  .status, 0);
    const std::vector<Pixels> whole = LoadSequence("whole");
    ASSERT_EQ(whole.size(), std::size_t(kFirst + kLength));
    constexpr double kMean = 0.03, kBeyond = 0.005;

    const Outcome section =
        Fxrender({"render", "--input", "moving.mp4", "--output", "part%d.png", "--from", "0:00:02", "--to", "2.2"});
    ASSERT_EQ(section.status, 0) << section.err;
    EXPECT_NE(section.out.find("fxrender: from 2 s (frame 50) to 2.2 s, after 13 frames drawn for the effect's "
                               "memories\n"),
              std::string::npos)
        << section.out;
    const std::vector<Pixels> part = LoadSequence("part");
    ASSERT_EQ(part.size(), std::size_t(kLength));
    for (int k = 0; k < kLength; ++k) {
        const Difference difference = Compare(part[k], whole[kFirst + k]);
        EXPECT_LE(difference.mean, kMean) << "frame " << k;
        EXPECT_LE(difference.beyond, kBeyond) << "frame " << k;
    }
    // The frame before and a section without its lead-in are further apart than that.
    EXPECT_GT(Compare(part[0], whole[kFirst - 1]).mean, kMean);
    RemoveSequence("part");
    ASSERT_EQ(Fxrender({"render", "--input", "moving.mp4", "--output", "part%d.png", "--from", "2", "--frames", "1",
                        "--lead", "0"})
                  .status, 0);
    EXPECT_GT(Compare(LoadPng("part0.png"), whole[kFirst]).mean, kMean);

    const Outcome still = Fxrender({"render", "--input", "moving.mp4", "--output", "still.png", "--at", "0:02.1"});
    ASSERT_EQ(still.status, 0) << still.err;
    const Difference stillDifference = Compare(LoadPng("still.png"), whole[kFirst + 2]);
    EXPECT_LE(stillDifference.mean, kMean);
    EXPECT_LE(stillDifference.beyond, kBeyond);
    // JPEG: the quality asked for, within what its compression moves (measured 1.1/255 at 95).
    ASSERT_EQ(Fxrender({"render", "--input", "moving.mp4", "--output", "still.jpg", "--at", "2.1", "--quality", "95"})
                  .status, 0);
    EXPECT_EQ(ReadFile(Path("still.jpg")).substr(0, 3), "\xFF\xD8\xFF");
    Pixels overBlack = whole[kFirst + 2];
    for (std::size_t i = 0; i < overBlack.rgba.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c)
            overBlack.rgba[i + c] = static_cast<unsigned char>(overBlack.rgba[i + c] * overBlack.rgba[i + 3] / 255);
        overBlack.rgba[i + 3] = 255;
    }
    EXPECT_LE(Compare(LoadPng("still.jpg"), overBlack).mean, 3.0);
}

// A ramp runs over the whole clip, so a section's frames get the values they have there
// (the demo clip: 96 frames at 24 fps; from 2 s, frames 48 to 50), numbered as there.
TEST_F(FxRenderClipsGLTest, ASectionsFramesTakeTheirRampValuesFromTheWholeClip) {
    const std::vector<std::string> common = {"render", "--plugin", kCopyPlugin, "--size", "32x18", "--output",
                                             "out.png", "--set", "Amount=0..1", "--print-params"};
    const auto printed = [](const std::string& out) {
        std::vector<std::string> frames;
        for (const std::string& line : Lines(out))
            if (line.rfind("frame ", 0) == 0)
                frames.push_back(line);
        return frames;
    };
    std::vector<std::string> arguments = common;
    const Outcome whole = Fxrender(arguments);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> wholeFrames = printed(whole.out);
    ASSERT_EQ(wholeFrames.size(), 96u);
    EXPECT_EQ(wholeFrames[48], "frame 48: Amount=0.505263");
    arguments.insert(arguments.end(), {"--from", "2", "--to", "2.125"});
    const Outcome section = Fxrender(arguments);
    ASSERT_EQ(section.status, 0) << section.err;
    EXPECT_EQ(printed(section.out), std::vector<std::string>(wholeFrames.begin() + 48, wholeFrames.begin() + 51));
}

// A section's sound is cut to its frames from its first frame's time: here the tone starts at
// 1 s, so a section from 1 s is all tone, and one from 0.6 s half silence (3 dB quieter).
TEST_F(FxRenderClipsGLTest, ASectionsSoundIsCutToItsFrames) {
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=gray:s=32x32:r=25:d=2", "-f", "lavfi", "-i",
                   "sine=f=440:d=2:sample_rate=48000,volume=enable='lt(t,1)':volume=0", "-c:v", "libx264", "-pix_fmt",
                   "yuv420p", "-c:a", "aac", "-shortest", "late.mp4"})
                  .status, 0);
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-ss", "1.2", "-i", "late.mp4", "-vn", "-c:a", "pcm_s16le", "tone.wav"})
                  .status, 0);
    const Level tone = Measure("tone.wav");
    struct Case {
        std::vector<std::string> section;
        double seconds;
        double belowTone;  // dB
    };
    const std::vector<Case> cases = {
        {{"--from", "1", "--to", "1.8"}, 0.8, 0.0},
        {{"--from", "1", "--duration", "0.6"}, 0.6, 0.0},
        {{"--from", "0.6", "--frames", "20"}, 0.8, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section[0] + " " + c.section[1] + " " + c.section[2] + " " + c.section[3]);
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--input", "late.mp4", "--output",
                                              "out.mp4"};
        arguments.insert(arguments.end(), c.section.begin(), c.section.end());
        const Outcome run = Fxrender(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto video = Stream("out.mp4", "v:0", "nb_frames");
        EXPECT_EQ(video.at("nb_frames"), std::to_string(std::lround(c.seconds * 25)));
        const Level level = Measure("out.mp4");
        EXPECT_NEAR(level.seconds, c.seconds, 0.04);
        EXPECT_NEAR(level.meanDb, tone.meanDb - c.belowTone, 0.7);
        unlink(Path("out.mp4").c_str());
    }
}

// Times that name no section are refused before anything renders, saying why: as a misuse of
// the options (exit status 2), or once the input's length is known (1).
TEST_F(FxRenderClipsGLTest, BadSectionTimesAreRefused) {
    MakeToneClip("tone.mp4", {"-c:a", "aac"});
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--from", "1.5", "--to", "1"}, "--to 1 s is not after --from 1.5 s; a section ends after it starts"},
        {{"--from", "1", "--to", "0:01"}, "--to 1 s is not after --from 1 s; a section ends after it starts"},
        {{"--from", "2"}, "--from 2 s is past the end of tone.mp4 (50 frames in 2 s at 25 fps)"},
        {{"--from", "1", "--to", "2.5"}, "--to 2.5 s is past the end of tone.mp4 (50 frames in 2 s at 25 fps)"},
        {{"--at", "0:03", "--output", "still.png"}, "--at 3 s is past the end of tone.mp4 (50 frames in 2 s at 25 fps)"},
        {{"--from", "1", "--to", "1.5", "--frames", "5"}, "give --to or --frames, not both"},
        {{"--to", "1.5", "--duration", "1"}, "give --to or --duration, not both"},
        {{"--at", "1", "--output", "still.png", "--frames", "2"},
         "--at renders one still: give it without --from, --to, --frames or --duration"},
        {{"--at", "1"}, "--at renders one still into a .png or .jpg, not out.mp4"},
        {{"--from", "1:75"}, "--from needs a time up to 24:00:00 in seconds (12.5), M:SS or H:MM:SS (1:05.5), not \"1:75\""},
        {{"--from", "1.5:00"},
         "--from needs a time up to 24:00:00 in seconds (12.5), M:SS or H:MM:SS (1:05.5), not \"1.5:00\""},
        {{"--from", "1:00:00:00"},
         "--from needs a time up to 24:00:00 in seconds (12.5), M:SS or H:MM:SS (1:05.5), not \"1:00:00:00\""},
        {{"--to", "1:5"}, "--to needs a time up to 24:00:00 in seconds (12.5), M:SS or H:MM:SS (1:05.5), not \"1:5\""},
        {{"--at", "-1", "--output", "still.png"},
         "--at needs a time up to 24:00:00 in seconds (12.5), M:SS or H:MM:SS (1:05.5), not \"-1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> arguments = {"render", "--plugin", kCopyPlugin, "--input", "tone.mp4"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        if (std::find(c.arguments.begin(), c.arguments.end(), "--output") == c.arguments.end())
            arguments.insert(arguments.end(), {"--output", "out.mp4"});
        const Outcome run = Fxrender(arguments);
        EXPECT_EQ(run.status, c.error.find("past the end") != std::string::npos ? 1 : 2);
        const std::string line = run.err.substr(0, run.err.find('\n'));
        EXPECT_EQ(line.substr(0, line.find(" (fxrender help")), "fxrender: error: " + c.error) << run.err;
        EXPECT_EQ(Files(), std::set<std::string>{"tone.mp4"});
    }
}

// A section starts at exactly its frame however the file is stamped: in a variable-rate clip
// and in one whose time stamps start at 0.5 s (key frames 10 apart, so the decoder seeks to
// one before and decodes on), without a lead-in and with one. Each input frame n is
// grey 3n, so every output frame says which input frame it shows.
TEST_F(FxRenderClipsGLTest, ASectionStartsAtExactlyItsFrame) {
    const std::vector<double> vfr = MakeVariableRateClip("vfr.mov");
    ASSERT_EQ(vfr.size(), 70u);
    ASSERT_EQ(Run({"ffmpeg", "-v", "error", "-itsoffset", "0.5", "-f", "lavfi", "-i",
                   "color=black:s=16x16:r=25,format=rgb24,geq=r='3*N':g='3*N':b='3*N',trim=end_frame=50", "-c:v",
                   "libx264", "-qp", "0", "-g", "10", "-pix_fmt", "yuv444p", "late.mkv"})
                  .status, 0);
    std::vector<double> late;  // each input frame's start from the first's, in seconds
    for (int n = 0; n < 50; ++n)
        late.push_back(n / 25.0);
    struct Case {
        std::string input;
        const std::vector<double>& starts;
        std::string from, lead;
    };
    const std::vector<Case> cases = {
        {"vfr.mov", vfr, "1.05", "0"}, {"vfr.mov", vfr, "1.05", "0.5"}, {"vfr.mov", vfr, "2.5", "0"},
        {"late.mkv", late, "1.3", "0"}, {"late.mkv", late, "1.3", "0.5"}, {"late.mkv", late, "0.2", "0.5"},
    };
    constexpr double kFps = 30.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " from " + c.from + " lead " + c.lead);
        const Outcome run = Fxrender({"render", "--plugin", kCopyPlugin, "--input", c.input, "--output", "out%d.png",
                                      "--fps", "30", "--from", c.from, "--frames", "3", "--lead", c.lead});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Pixels> frames = LoadSequence("out");
        ASSERT_EQ(frames.size(), 3u);
        const int first = static_cast<int>(std::floor(std::stod(c.from) * kFps + 1e-6));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(std::lround(frames[k].At(8, 8)[0] / 3.0), ShownAt(c.starts, (first + k) / kFps))
                << "frame " << k;
        }
        RemoveSequence("out");
    }
}
