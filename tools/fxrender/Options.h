#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fxrender/FrameRate.h"
#include "tools/fxrender/FrameSink.h"
#include "tools/fxrender/Placement.h"

namespace fxrender {

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct InfoOptions {
    std::string plugin;  // empty: the product plug-in next to the command
    bool look = false;   // print the defaults as a look file instead
};

struct RenderOptions {
    std::string input = "demo:";
    std::vector<std::string> batch;  // several inputs after the options, each to its own output
    std::string clip;                // "2/5" while one of a batch renders
    std::string output;
    std::string plugin;
    std::string sheet;
    std::string look;  // a look file, applied before the --set settings
    std::vector<std::string> settings;
    FrameSize size;         // 0 x 0: the input's size
    FitMode fit = FitMode::Fit;
    FrameRate fps;          // unset: the input's own rate, else 24
    std::uint64_t frames = 0;
    double duration = 0.0;  // frames and duration 0: the input's length
    double start = 0.0;
    // A section: from `from` (seconds into the input) to `to` (< 0: as long as --frames,
    // --duration or the input says), or the still at `at` (< 0: none).
    double from = 0.0;
    double to = -1.0;
    double at = -1.0;
    double lead = 0.5;           // seconds drawn but not written before a section, for the effect's memories
    std::uint64_t quality = 90;  // JPEG output
    double bpm = 0.0;  // 0: no beat information sent
    bool printParameters = false;
    bool noAudio = false;  // a video's sound left out of a video output
    VideoEncoding video;   // --codec, --crf, --preset, --alpha, --bits
};

struct BenchOptions {
    std::vector<FrameSize> sizes;
    std::string scenario = "film";  // "film", "debris" or "switch"
    std::string input;              // empty: the scenario's own (see kUsage)
    std::uint64_t frames = 30;
    std::uint64_t warmUp = 5;
    std::string look;
    std::vector<std::string> settings;
    std::string plugin;
    std::string baseline;
    bool json = false;
};

struct SweepOptions {
    std::string parameter;
    std::vector<std::string> values;  // empty: every label of an option, else --steps values
    std::uint64_t steps = 0;          // 0: 5 for a number control
    std::string input = "demo:";
    std::string output;
    std::string plugin;
    std::string look;
    std::vector<std::string> settings;
    FrameSize size;  // of one frame; 0 x 0: 320 wide in the input's shape
    FitMode fit = FitMode::Fit;
    double at = -1.0;    // the moment shown, seconds into the input; < 0: 1 s, or the last frame before
    double lead = 0.5;   // seconds played before it, so moving things move
    FrameRate fps;       // unset: the input's own rate, else 24
    std::uint64_t strip = 0;    // frames shown per value; 0: 3 when debris is on, else 1
    std::uint64_t columns = 0;  // values per row; 0: as fits about 1000 pixels
    std::uint64_t quality = 85;  // JPEG output
};

struct PlayOptions {
    std::string input = "demo:";
    std::string plugin;
    std::string look;
    std::vector<std::string> settings;
    FrameSize size;  // 0 x 0: the input's size (the demo clip: 640 x 360)
    FitMode fit = FitMode::Fit;
    FrameRate fps;               // unset: the input's own rate, else 24
    std::string script;          // key names, one per frame from the first
    std::uint64_t frames = 0;    // 0: until Escape; else this many frames, 1/fps apart
    std::string screenshot;      // the last frame drawn, as a PNG
    std::string saveLook;        // where the s key saves the values; empty: a free name look-N.look
    bool sideBySide = false;
};

enum class Parsed { Run, Help, Error };

// OUT with {name} replaced by IN's file name without its folder and extension ("demo" for demo:).
std::string OutputFor(const std::string& pattern, const std::string& input);

// Each parser reads the arguments after the command word; on Error, *error says why.
Parsed ParseInfoOptions(const std::vector<std::string>& arguments, InfoOptions* options, std::string* error);
Parsed ParseRenderOptions(const std::vector<std::string>& arguments, RenderOptions* options, std::string* error);
Parsed ParseSweepOptions(const std::vector<std::string>& arguments, SweepOptions* options, std::string* error);
Parsed ParsePlayOptions(const std::vector<std::string>& arguments, PlayOptions* options, std::string* error);
Parsed ParseBenchOptions(const std::vector<std::string>& arguments, BenchOptions* options, std::string* error);

extern const char* const kUsage;
// The part of kUsage about one command (its --help); all of it for an unknown command.
std::string UsageOf(const std::string& command);

}  // namespace fxrender
